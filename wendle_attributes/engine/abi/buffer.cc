#include "abi/buffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "abi/codec.h"

namespace wendle::abi {

using codec::checked_count;
using codec::DecodeContext;
using codec::malformed;
using codec::put32;
using codec::put_header;
using codec::Reader;
using codec::Section;
using syntax::Error;
using syntax::Result;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;
using syntax::unicode::is_valid_utf8;

// ---------------------------------------------------------------------------
// Buffer

void Buffer::grow(size_t n) {
  size_t want = cap_ ? cap_ * 2 : 4096;
  while (want - size_ < n) want *= 2;
  void* p = std::realloc(data_, want);
  if (!p) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(p);
  cap_ = want;
}

void Buffer::put_bytes(const void* p, size_t n) {
  if (n) std::memcpy(data_ + size_, p, n);
  size_ += n;
}

// ---------------------------------------------------------------------------
// Encoding

Buffer encode_response(const TokenStream& tokens, Encoding encoding) {
  Buffer b;
  put_header(b, Kind::Tokens);
  codec::put_stream(b, tokens, encoding == Encoding::ByOrigin, Walk::Deep, [](const TokenTree&) {});
  return b;
}

Buffer encode_need(std::span<const Need> needs) {
  Buffer b;
  put_header(b, Kind::Need);
  b.reserve_more(4 + needs.size() * 5);
  put32(b.append(4), checked_count(needs.size()));
  for (const Need& n : needs) {
    put32(b.append(4), n.group);
    b.put_u8(static_cast<uint8_t>(n.walk));
  }
  return b;
}

Buffer encode_error(std::string_view message) {
  Buffer b;
  put_header(b, Kind::Error);
  b.reserve_more(4 + message.size());
  put32(b.append(4), checked_count(message.size()));
  b.put_bytes(message.data(), message.size());
  return b;
}

// ---------------------------------------------------------------------------
// Decoding

namespace codec {

Error malformed(const Reader& r, std::string_view what) {
  return Error("malformed buffer: " + std::string(what) + " at byte " + std::to_string(r.offset()), Span::call_site());
}

Result<Kind> read_header(Reader& r) {
  if (!r.has(kHeaderSize)) return malformed(r, "truncated header");
  if (std::memcmp(r.here(), kMagic, 4) != 0) return malformed(r, "bad magic");
  r.skip(4);
  uint16_t version = r.u8();
  version = static_cast<uint16_t>(version | r.u8() << 8);
  if (version != kVersion)
    return Error("unsupported buffer version " + std::to_string(version) + ", expected " + std::to_string(kVersion),
                 Span::call_site());
  uint8_t kind = r.u8();
  if (!is_kind(kind)) return malformed(r, "bad buffer kind");
  if (r.u8() != 0) return malformed(r, "bad header");
  return static_cast<Kind>(kind);
}

}  // namespace codec

namespace {

// The engine decodes requests; file-local, see `codec::StreamDecoder`.
struct RequestSide {
  static constexpr bool kRequest = true;
};

Result<TokenStream> decode_stream(Reader& r, DecodeContext& ctx, uint32_t origin = syntax::kNoOrigin) {
  return codec::StreamDecoder<RequestSide>(r, ctx).run(origin);
}

// The sections after a request's streams, from `at` to the end, in the
// order written.
Result<std::vector<Section>> find_sections(std::span<const uint8_t> bytes, size_t at) {
  std::vector<Section> out;
  while (at < bytes.size()) {
    Reader r(bytes.subspan(at), at);
    if (!r.has(12)) return malformed(r, "truncated section");
    Section s;
    s.group = r.u32();
    s.first = r.u32();
    s.length = r.u32();
    if (s.group >= s.first) return malformed(r, "section before its group");
    if (!r.has(s.length)) return malformed(r, "truncated section");
    s.offset = at + 12;
    at = s.offset + s.length;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

Result<Request> decode_request(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  WENDLE_TRY(Kind kind, codec::read_header(r));
  if (kind != Kind::Request) return malformed(r, "not a request");
  if (!r.has(8)) return malformed(r, "truncated request");
  DecodeContext ctx;
  ctx.span_count = r.u32();
  uint32_t main_length = r.u32();
  if (!r.has(main_length)) return malformed(r, "truncated request");
  size_t main_at = r.offset();
  WENDLE_TRY(std::vector<Section> sections, find_sections(bytes, main_at + main_length));

  // A section's groups have later sections, so the last is decoded first and
  // each decoded section is there for the ones before it.
  std::vector<Section> sorted = sections;
  std::sort(sorted.begin(), sorted.end(), [](const Section& a, const Section& b) { return a.group < b.group; });
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].group == sorted[i - 1].group) return malformed(r, "two sections for one group");
  ctx.sections = sorted;
  auto sorted_index = [&](uint32_t group) {
    return static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), group,
                                                [](const Section& s, uint32_t g) { return s.group < g; }) -
                               sorted.begin());
  };
  // Input nested deeper than the bound is answered, not rejected: the
  // request then holds the span of a group too deep, and nothing else.
  auto too_deep = [&](Span at) {
    Request req;
    req.span_count = ctx.span_count;
    req.too_deep = at;
    return req;
  };
  for (size_t i = sections.size(); i-- > 0;) {
    Section& s = sorted[sorted_index(sections[i].group)];
    Reader sr(bytes.subspan(s.offset, s.length), s.offset);
    ctx.next_origin = s.first;
    ctx.current = static_cast<ptrdiff_t>(&s - sorted.data());
    ctx.depth = 0;
    auto stream = decode_stream(sr, ctx, s.group);
    if (!stream.ok()) {
      if (ctx.too_deep) return too_deep(*ctx.too_deep);
      return std::move(stream).error();
    }
    s.stream = std::move(stream).value();
    if (sr.left()) return malformed(sr, "trailing bytes in a section");
    s.count = ctx.next_origin - s.first;
    s.depth = ctx.depth;
    s.deepest = ctx.deepest;
    s.decoded = true;
  }

  Reader mr(bytes.subspan(main_at, main_length), main_at);
  ctx.next_origin = 0;
  ctx.current = -1;
  Result<TokenStream> args = decode_stream(mr, ctx);
  Result<TokenStream> item = args.ok() ? decode_stream(mr, ctx) : Result<TokenStream>(TokenStream());
  if (ctx.too_deep) return too_deep(*ctx.too_deep);
  if (!args.ok()) return std::move(args).error();
  if (!item.ok()) return std::move(item).error();
  if (mr.left()) return malformed(mr, "trailing bytes");

  // Every tree has one number: each section starts where the trees before it end.
  uint32_t next = ctx.next_origin;
  for (const Section& written : sections) {
    const Section& s = sorted[sorted_index(written.group)];
    if (s.first != next) return malformed(r, "section numbered out of order");
    if (!s.used) return malformed(r, "section for a tree that is not an opaque group");
    next = s.first + s.count;
  }
  // A section's trees sit as deep as the group they fill: nesting counts
  // across sections as within a stream. Each section's record is in an
  // earlier one, or in the main streams.
  std::vector<size_t> base(sorted.size());
  for (const Section& written : sections) {
    size_t i = sorted_index(written.group);
    const Section& s = sorted[i];
    size_t at = (s.parent < 0 ? 0 : base[static_cast<size_t>(s.parent)]) + s.at_depth;
    if (at + s.depth > kMaxDepth) return too_deep(s.deepest);
    base[i] = at;
  }
  Request req;
  req.span_count = ctx.span_count;
  req.args = std::move(args).value();
  req.item = std::move(item).value();
  req.tree_count = next;
  return req;
}

}  // namespace wendle::abi

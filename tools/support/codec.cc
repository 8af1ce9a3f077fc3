/*
 * Writes the requests that a host sends to the engine and decodes the engine's responses. A
 * request holds a header, the span count and a length-prefixed main part with the argument and
 * item streams. Each tree written is also kept in a list, and its index there becomes its origin.
 * A group sent without its contents can be filled in later by a section that names this index.
 */
#include "tools/support/codec.h"

#include "abi/codec.h"
#include "syntax/unicode.h"

namespace wendle::tools {

using abi::Buffer;
using abi::Kind;
using abi::Need;
using abi::Walk;
using abi::codec::checked_count;
using abi::codec::malformed;
using abi::codec::put32;
using abi::codec::Reader;
using syntax::Result;
using syntax::TokenStream;
using syntax::TokenTree;

RequestWriter::RequestWriter(uint32_t span_count, const TokenStream& args, const TokenStream& item, Walk walk) {
  abi::codec::put_header(buf_, Kind::Request);
  buf_.reserve_more(8);
  put32(buf_.append(4), span_count);
  // The length is filled in last, through an offset because the buffer may move as it grows. It
  // leaves out its own 4 bytes: with the field at 12 and a final size of 40, it is 40 - 12 - 4 =
  // 24.
  size_t main_at = buf_.size();
  buf_.append(4);
  write_stream(args, walk);
  write_stream(item, walk);
  put32(buf_.data() + main_at, checked_count(buf_.size() - main_at - 4));
}

void RequestWriter::write_stream(const TokenStream& s, Walk walk) {
  abi::codec::put_stream(buf_, s, false, walk, [&](const TokenTree& t) {
    inputs_.push_back(t);
    inputs_.back().set_origin(checked_count(inputs_.size() - 1));
    sent_.push_back(walk == Walk::Deep || !t.is_group());
  });
}

// Returns false, writing nothing, for an index out of range or a tree that needs no contents sent,
// so no group is sent twice.
bool RequestWriter::add_section(uint32_t group, Walk walk) {
  if (group >= inputs_.size() || sent_[group]) return false;
  sent_[group] = true;
  // Held in a local because `write_stream` appends to `inputs_`, which may reallocate and move the
  // group.
  TokenStream contents = inputs_[group].stream();
  buf_.reserve_more(12);
  put32(buf_.append(4), group);
  put32(buf_.append(4), checked_count(inputs_.size()));
  size_t length_at = buf_.size();
  buf_.append(4);
  write_stream(contents, walk);
  put32(buf_.data() + length_at, checked_count(buf_.size() - length_at - 4));
  return true;
}

Buffer encode_request(uint32_t span_count, const TokenStream& args, const TokenStream& item) {
  return RequestWriter(span_count, args, item, Walk::Deep).take();
}

namespace {

// A host decodes responses; file-local, see `abi::codec::StreamDecoder`.
struct ResponseSide {
  static constexpr bool kRequest = false;
};

}  // namespace

Result<Response> decode_response(std::span<const uint8_t> bytes, uint32_t span_count,
                                 std::span<const TokenTree> inputs) {
  Reader r(bytes);
  WENDLE_TRY(Kind kind, abi::codec::read_header(r));
  Response resp;
  if (kind == Kind::Error) {
    if (!r.has(4)) return malformed(r, "truncated message");
    uint32_t len = r.u32();
    if (len == 0) return malformed(r, "empty message");
    if (!r.has(len)) return malformed(r, "truncated message");
    // This view points into the caller's bytes; the error keeps a copy, since `run_roundtrip`
    // frees them right after decoding.
    std::string_view text(reinterpret_cast<const char*>(r.here()), len);
    if (!syntax::unicode::is_valid_utf8(text)) return malformed(r, "message is not utf-8");
    r.skip(len);
    resp.error = std::string(text);
  } else if (kind == Kind::Need) {
    if (!r.has(4)) return malformed(r, "truncated need");
    uint32_t count = r.u32();
    if (count == 0) return malformed(r, "empty need");
    // Each need takes 5 bytes, a 4-byte group and a 1-byte walk. Dividing avoids the overflow that
    // `count * 5` could have: 12 bytes left allow 2 needs, so a count of 3 is refused.
    if (r.left() / 5 < count) return malformed(r, "truncated need");
    for (uint32_t i = 0; i < count; ++i) {
      Need n;
      n.group = r.u32();
      uint8_t walk = r.u8();
      if (walk >= abi::kWalkCount) return malformed(r, "bad walk");
      n.walk = static_cast<Walk>(walk);
      resp.needs.push_back(n);
    }
  } else if (kind == Kind::Tokens) {
    abi::codec::DecodeContext ctx;
    ctx.span_count = span_count;
    ctx.inputs = inputs;
    WENDLE_TRY(resp.tokens, abi::codec::StreamDecoder<ResponseSide>(r, ctx).run());
  } else {
    return malformed(r, "not a response");
  }
  if (r.left()) return malformed(r, "trailing bytes");
  return resp;
}

// Numbers the arguments' trees first and then the item's, in one sequence; the order must match
// that of a deep request for the origins to agree.
std::vector<TokenTree> input_trees(const TokenStream& args, const TokenStream& item) {
  std::vector<TokenTree> out;
  auto number = [&](const TokenTree& t) {
    out.push_back(t);
    out.back().set_origin(static_cast<uint32_t>(out.size() - 1));
    return true;
  };
  abi::codec::walk_preorder(args, number);
  abi::codec::walk_preorder(item, number);
  return out;
}

}  // namespace wendle::tools

#include "abi/buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "syntax/unicode.h"

namespace wendle::abi {

using syntax::Delimiter;
using syntax::Error;
using syntax::Result;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenKind;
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
// Validation of texts and characters

namespace {

// The token model's character classes as byte tables, for one pass over a
// text. Bytes of non-ASCII characters are accepted by the identifier tables
// as they come: the text as a whole is checked to be UTF-8, and which
// non-ASCII characters an identifier may hold is for the host to say.
struct CharTable {
  bool punct[256] = {};
  bool ident_start[256] = {};
  bool ident_continue[256] = {};
  constexpr CharTable() {
    for (int c = 0; c < 256; ++c) {
      auto u = static_cast<unsigned char>(c);
      punct[c] = syntax::is_punct_char(static_cast<char>(u));
      ident_start[c] = syntax::unicode::is_ascii_ident_start(u) || u >= 0x80;
      ident_continue[c] = syntax::unicode::is_ascii_ident_continue(u) || u >= 0x80;
    }
  }
};
constexpr CharTable kChars;

// An identifier, raw (`r#name`) or not: ASCII characters must form a Rust
// identifier; other characters are taken as the host gave them.
bool valid_ident(std::string_view t) {
  if (t.size() > 2 && t[0] == 'r' && t[1] == '#') t.remove_prefix(2);
  if (t.empty() || !kChars.ident_start[static_cast<uint8_t>(t[0])]) return false;
  for (char c : t)
    if (!kChars.ident_continue[static_cast<uint8_t>(c)]) return false;
  return true;
}

// A valid identifier (`ident`) or literal text. Most texts are short and
// ASCII: one pass checks both that and the identifier's characters.
inline bool valid_text(std::string_view t, bool ident) {
  if (t.size() <= 32) {
    uint8_t all = 0;
    bool chars_ok = true;
    for (char c : t) {
      auto u = static_cast<uint8_t>(c);
      all |= u;
      chars_ok &= kChars.ident_continue[u];
    }
    if (!(all & 0x80)) {
      if (!ident) return true;
      if (chars_ok) return kChars.ident_start[static_cast<uint8_t>(t[0])];
      return valid_ident(t);  // perhaps raw: `r#...`
    }
  }
  return is_valid_utf8(t) && (!ident || valid_ident(t));
}

bool valid_punct(uint8_t ch) { return kChars.punct[ch]; }

}  // namespace

// ---------------------------------------------------------------------------
// The order of input trees

namespace {

// Visits every tree of `s` in preorder: a tree, then the trees inside it
// (when `visit` returns true for a group), then the trees after it. Without
// recursion.
//
// Input trees are numbered in this order over the argument stream and then
// the item stream, and this walk is the one definition of it on the engine's
// side: the encoder writes a request's records in it, so that the decoder,
// which numbers records as it reads them, numbers the trees in it, and
// `input_trees` lists them in it. The glue numbers the trees it sends in the
// same order (`Request::walk` in wendle_attributes/src/bridge.rs).
template <class Visit>
void walk_preorder(const TokenStream& s, Visit&& visit) {
  struct Range {
    const TokenTree* it;
    const TokenTree* end;
  };
  std::vector<Range> stack;
  stack.reserve(32);
  stack.push_back({s.begin(), s.end()});
  while (!stack.empty()) {
    Range& top = stack.back();
    if (top.it == top.end) {
      stack.pop_back();
      continue;
    }
    const TokenTree& t = *top.it++;
    if (visit(t) && t.is_group()) stack.push_back({t.stream().begin(), t.stream().end()});  // `top` is dead now
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Encoding

namespace {

// Raw little-endian writes into room that the caller has reserved.
inline uint8_t* put32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 4);
  } else {
    p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16), p[3] = static_cast<uint8_t>(v >> 24);
  }
  return p + 4;
}
inline uint8_t* put_span(uint8_t* p, Span s) { return put32(put32(p, s.lo), s.hi); }

void put_header(Buffer& b, Kind kind) {
  b.reserve_more(kHeaderSize);
  b.put_bytes(kMagic, 4);
  b.put_u8(static_cast<uint8_t>(kVersion));
  b.put_u8(static_cast<uint8_t>(kVersion >> 8));
  b.put_u8(static_cast<uint8_t>(kind));
  b.put_u8(0);
}

uint32_t checked_count(size_t n) {
  if (n >= syntax::kNoOrigin) throw std::length_error("token stream too long for the buffer");
  return static_cast<uint32_t>(n);
}

// The most bytes one record (without a group's children) can take.
inline size_t record_bound(const TokenTree& t) { return t.is_ident() || t.is_literal() ? 13 + t.text().size() : 30; }

// Writes `s` in preorder: everything in it, or with `Walk::Shallow` its
// trees with the groups among them as `Opaque` records. `by_origin` writes a
// tree with an origin as `Ref` and a new group around an input stream as
// `GroupWithStreamRef` (responses); `number(t)` sees every tree written as a
// record of its own (requests, which number them).
template <class Number>
void put_stream(Buffer& b, const TokenStream& s, bool by_origin, Walk walk, Number&& number) {
  b.reserve_more(4);
  put32(b.append(4), checked_count(s.size()));
  walk_preorder(s, [&](const TokenTree& t) {
    b.reserve_more(record_bound(t));
    uint8_t* const start = b.data() + b.size();
    uint8_t* p = start;
    bool inside = false;
    if (by_origin && t.origin() != syntax::kNoOrigin) {
      *p++ = static_cast<uint8_t>(Tag::Ref);
      p = put32(p, t.origin());
      b.append(static_cast<size_t>(p - start));
      return false;
    }
    number(t);
    switch (t.kind()) {
      case TokenKind::Ident:
      case TokenKind::Literal: {
        std::string_view text = t.text();
        *p++ = static_cast<uint8_t>(t.is_ident() ? Tag::Ident : Tag::Literal);
        p = put_span(p, t.span());
        p = put32(p, checked_count(text.size()));
        std::memcpy(p, text.data(), text.size());
        p += text.size();
        break;
      }
      case TokenKind::Punct:
        *p++ = static_cast<uint8_t>(Tag::Punct);
        *p++ = static_cast<uint8_t>(t.punct_char());
        *p++ = t.is_joint() ? 1 : 0;
        p = put_span(p, t.span());
        break;
      case TokenKind::Group: {
        // An opaque group has no contents here to write: it goes back by its origin only.
        if (t.is_opaque()) throw std::logic_error("an opaque group lost its origin");
        const TokenStream& inner = t.stream();
        bool stream_ref = by_origin && inner.origin() != syntax::kNoOrigin;
        bool opaque = walk == Walk::Shallow;
        *p++ = static_cast<uint8_t>(stream_ref ? Tag::GroupWithStreamRef : opaque ? Tag::Opaque : Tag::Group);
        *p++ = static_cast<uint8_t>(t.delimiter());
        p = put_span(p, t.span());
        p = put_span(p, t.span_open());
        p = put_span(p, t.span_close());
        if (!opaque) p = put32(p, stream_ref ? inner.origin() : checked_count(inner.size()));
        inside = !stream_ref && !opaque;
        break;
      }
    }
    b.append(static_cast<size_t>(p - start));
    return inside;
  });
}

void put_stream(Buffer& b, const TokenStream& s, bool by_origin) {
  put_stream(b, s, by_origin, Walk::Deep, [](const TokenTree&) {});
}

}  // namespace

RequestWriter::RequestWriter(uint32_t span_count, const TokenStream& args, const TokenStream& item, Walk walk) {
  put_header(buf_, Kind::Request);
  buf_.reserve_more(8);
  put32(buf_.append(4), span_count);
  size_t main_at = buf_.size();
  buf_.append(4);
  write_stream(args, walk);
  write_stream(item, walk);
  put32(buf_.data() + main_at, checked_count(buf_.size() - main_at - 4));
}

void RequestWriter::write_stream(const TokenStream& s, Walk walk) {
  put_stream(buf_, s, false, walk, [&](const TokenTree& t) {
    inputs_.push_back(t);
    inputs_.back().set_origin(checked_count(inputs_.size() - 1));
    sent_.push_back(walk == Walk::Deep || !t.is_group());
  });
}

bool RequestWriter::add_section(uint32_t group, Walk walk) {
  if (group >= inputs_.size() || sent_[group]) return false;
  sent_[group] = true;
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

Buffer encode_response(const TokenStream& tokens, Encoding encoding) {
  Buffer b;
  put_header(b, Kind::Tokens);
  put_stream(b, tokens, encoding == Encoding::ByOrigin);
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

namespace {

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes, size_t base = 0)
      : begin_(bytes.data()), p_(bytes.data()), end_(bytes.data() + bytes.size()), base_(base) {}

  size_t left() const { return static_cast<size_t>(end_ - p_); }
  // Where the reader is in the whole buffer, for messages.
  size_t offset() const { return base_ + static_cast<size_t>(p_ - begin_); }
  bool has(size_t n) const { return left() >= n; }
  const uint8_t* here() const { return p_; }

  // Unchecked reads: the caller has checked `has`.
  uint8_t u8() { return *p_++; }
  uint32_t u32() {
    uint32_t v;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, p_, 4);
    } else {
      v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
    }
    p_ += 4;
    return v;
  }
  Span span() {
    Span s;
    s.lo = u32();
    s.hi = u32();
    return s;
  }
  void skip(size_t n) { p_ += n; }

 private:
  const uint8_t* begin_;
  const uint8_t* p_;
  const uint8_t* end_;
  size_t base_;
};

Error malformed(const Reader& r, const char* what) {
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
  if (kind < 1 || kind > 4) return malformed(r, "bad buffer kind");
  if (r.u8() != 0) return malformed(r, "bad header");
  return static_cast<Kind>(kind);
}

// A section of a request: where it is, and once decoded, its stream.
struct Section {
  uint32_t group = 0;  // the opaque group whose contents it holds
  uint32_t first = 0;  // the number of its first tree
  size_t offset = 0, length = 0;
  uint32_t count = 0;  // trees in it, all levels
  TokenStream stream;
  bool decoded = false;
  bool used = false;  // an `Opaque` record took it
  // Nesting: of its deepest group, within it; and of the `Opaque` record
  // that took it, within the stream that holds the record (the section
  // `parent`, or the main streams when that is -1).
  size_t depth = 0, at_depth = 0;
  ptrdiff_t parent = -1;
  Span deepest;  // the span of its deepest group
};

// What a stream being decoded belongs to, and the rules for its records.
struct DecodeContext {
  uint32_t span_count = 0;
  bool request = true;                // number input trees; no references
  std::span<const TokenTree> inputs;  // the trees a response refers to
  uint32_t next_origin = 0;           // requests: the next input tree number
  std::span<Section> sections;        // requests: by group number
  ptrdiff_t current = -1;             // requests: the section being read, -1 for the main streams
  size_t depth = 0;                   // the deepest nesting of groups read so far
  Span deepest;                       // the span of a group at that depth
  std::optional<Span> too_deep;       // requests: a group nested deeper than `kMaxDepth`
};

// Smallest record sizes, to reject counts the remaining bytes cannot hold.
constexpr size_t kMinRequestRecord = 11;  // a punct
constexpr size_t kMinResponseRecord = 5;  // a ref

class StreamDecoder {
 public:
  StreamDecoder(Reader& r, DecodeContext& ctx) : r_(r), ctx_(ctx) {}

  // The stream, whose own origin is `origin` (a section's group).
  Result<TokenStream> run(uint32_t origin = syntax::kNoOrigin) {
    uint32_t count;
    if (!read_count(count)) return failure();
    stack_.reserve(16);
    stack_.emplace_back(count, Delimiter::None, syntax::kNoOrigin, Span(), Span(), Span());
    for (;;) {
      Frame& top = stack_.back();
      if (top.remaining == 0) {
        if (stack_.size() == 1) return TokenStream(std::move(top.trees), origin);
        TokenTree g =
            TokenTree::group(top.delim, TokenStream(std::move(top.trees), top.origin), top.span, top.open, top.close);
        g.set_origin(top.origin);
        stack_.pop_back();
        stack_.back().trees.push_back(std::move(g));
        continue;
      }
      --top.remaining;
      --pending_;
      if (!record(top.trees)) return failure();
    }
  }

 private:
  // A stream being read: the top level, or the children of a group. (The
  // constructor is user-provided so that making a frame does not first zero it.)
  struct Frame {
    Frame(uint32_t remaining, Delimiter delim, uint32_t origin, Span span, Span open, Span close)
        : remaining(remaining), delim(delim), origin(origin), span(span), open(open), close(close) {
      trees.reserve(remaining);
    }
    std::vector<TokenTree> trees;
    uint32_t remaining;
    Delimiter delim;
    uint32_t origin;
    Span span, open, close;
  };

  // Records what is wrong, where; the decoder then stops.
  bool fail(const char* what) {
    what_ = what;
    at_ = r_.offset();
    return false;
  }
  Error failure() const {
    if (!bad_tag_.empty())
      return Error("malformed buffer: bad tag " + bad_tag_ + " at byte " + std::to_string(at_), Span::call_site());
    return Error("malformed buffer: " + std::string(what_) + " at byte " + std::to_string(at_), Span::call_site());
  }

  // A count must fit in the bytes left together with the trees that the
  // enclosing groups still owe. Checked alone, every nested group could claim
  // the whole rest of the buffer, and the frames' reservations would grow
  // with the nesting depth times the buffer's size.
  bool read_count(uint32_t& count) {
    if (!r_.has(4)) return fail("truncated count");
    count = r_.u32();
    size_t min = ctx_.request ? kMinRequestRecord : kMinResponseRecord;
    if (pending_ + count > r_.left() / min) return fail("count exceeds the buffer");
    pending_ += count;
    return true;
  }

  bool read_span(Span& s) {
    s = r_.span();
    uint32_t n = ctx_.span_count;
    if ((s.lo < n && s.hi < n) || (s.lo == Span::kCallSiteId && s.hi == Span::kCallSiteId)) return true;
    return fail("span id out of range");
  }

  // A request's trees are numbered in the order of their records, which is
  // the order of `walk_preorder`.
  bool take_origin(uint32_t& origin) {
    if (!ctx_.request) {
      origin = syntax::kNoOrigin;
      return true;
    }
    if (ctx_.next_origin == syntax::kNoOrigin) return fail("too many trees");
    origin = ctx_.next_origin++;
    return true;
  }

  bool push(std::vector<TokenTree>& out, TokenTree t) {
    uint32_t origin;
    if (!take_origin(origin)) return false;
    t.set_origin(origin);
    out.push_back(std::move(t));
    return true;
  }

  // Reads one record into `out`, or opens a group frame for its children.
  bool record(std::vector<TokenTree>& out) {
    if (!r_.has(1)) return fail("truncated record");
    uint8_t tag = r_.u8();
    switch (static_cast<Tag>(tag)) {
      case Tag::Ident:
      case Tag::Literal: {
        if (!r_.has(12)) return fail("truncated record");
        Span s;
        if (!read_span(s)) return false;
        uint32_t len = r_.u32();
        if (len == 0) return fail("empty text");
        if (!r_.has(len)) return fail("truncated text");
        std::string_view text(reinterpret_cast<const char*>(r_.here()), len);
        bool ident = static_cast<Tag>(tag) == Tag::Ident;
        if (!valid_text(text, ident)) return fail(is_valid_utf8(text) ? "bad identifier" : "text is not utf-8");
        r_.skip(len);
        return push(out, ident ? TokenTree::ident(text, s) : TokenTree::literal(text, s));
      }
      case Tag::Punct: {
        if (!r_.has(10)) return fail("truncated record");
        uint8_t ch = r_.u8();
        if (!valid_punct(ch)) return fail("bad punctuation character");
        uint8_t spacing = r_.u8();
        if (spacing > 1) return fail("bad spacing");
        Span s;
        if (!read_span(s)) return false;
        return push(out, TokenTree::punct(static_cast<char>(ch), spacing ? Spacing::Joint : Spacing::Alone, s));
      }
      case Tag::Group:
      case Tag::GroupWithStreamRef: {
        if (!r_.has(29)) return fail("truncated record");
        uint8_t delim = r_.u8();
        if (delim > 3) return fail("bad delimiter");
        Span span, open, close;
        if (!read_span(span) || !read_span(open) || !read_span(close)) return false;
        if (static_cast<Tag>(tag) == Tag::GroupWithStreamRef) {
          if (ctx_.request) return fail("reference in a request");
          uint32_t origin = r_.u32();
          if (origin >= ctx_.inputs.size()) return fail("reference out of range");
          const TokenTree& src = ctx_.inputs[origin];
          if (!src.is_group()) return fail("stream reference to a tree that is not a group");
          out.push_back(TokenTree::group(static_cast<Delimiter>(delim), src.stream(), span, open, close));
          return true;
        }
        if (stack_.size() > kMaxDepth) {
          if (ctx_.request) ctx_.too_deep = span;
          return fail("groups nested too deeply");
        }
        uint32_t origin;
        if (!take_origin(origin)) return false;
        uint32_t count;
        if (!read_count(count)) return false;
        stack_.emplace_back(count, static_cast<Delimiter>(delim), origin, span, open, close);  // `out` is dead now
        if (stack_.size() - 1 > ctx_.depth) {
          ctx_.depth = stack_.size() - 1;
          ctx_.deepest = span;
        }
        return true;
      }
      case Tag::Opaque: {
        if (!ctx_.request) return fail("opaque group in a response");
        if (!r_.has(25)) return fail("truncated record");
        uint8_t delim = r_.u8();
        if (delim > 3) return fail("bad delimiter");
        Span span, open, close;
        if (!read_span(span) || !read_span(open) || !read_span(close)) return false;
        uint32_t origin;
        if (!take_origin(origin)) return false;
        // Its contents, when a section (decoded before, being later) holds them.
        Section* section = find_section(origin);
        TokenTree g = section ? TokenTree::group(static_cast<Delimiter>(delim), section->stream, span, open, close)
                              : TokenTree::opaque_group(static_cast<Delimiter>(delim), span, open, close);
        if (section) {
          section->used = true;
          section->at_depth = stack_.size();
          section->parent = ctx_.current;
        }
        g.set_origin(origin);
        out.push_back(std::move(g));
        return true;
      }
      case Tag::Ref: {
        if (ctx_.request) return fail("reference in a request");
        if (!r_.has(4)) return fail("truncated record");
        uint32_t origin = r_.u32();
        if (origin >= ctx_.inputs.size()) return fail("reference out of range");
        out.push_back(ctx_.inputs[origin]);
        return true;
      }
    }
    bad_tag_ = std::to_string(tag);
    return fail("bad tag");
  }

  Section* find_section(uint32_t group) const {
    auto& all = ctx_.sections;
    size_t lo = 0, hi = all.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (all[mid].group < group)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo < all.size() && all[lo].group == group && all[lo].decoded ? &all[lo] : nullptr;
  }

  Reader& r_;
  DecodeContext& ctx_;
  std::vector<Frame> stack_;
  // Trees announced by the open frames and not read yet, each of which needs
  // at least the smallest record.
  size_t pending_ = 0;
  const char* what_ = "";
  std::string bad_tag_;
  size_t at_ = 0;
};

Result<TokenStream> decode_stream(Reader& r, DecodeContext& ctx, uint32_t origin = syntax::kNoOrigin) {
  return StreamDecoder(r, ctx).run(origin);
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
  WENDLE_TRY(Kind kind, read_header(r));
  if (kind != Kind::Request) return malformed(r, "not a request");
  if (!r.has(8)) return malformed(r, "truncated request");
  DecodeContext ctx;
  ctx.span_count = r.u32();
  ctx.request = true;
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

Result<Response> decode_response(std::span<const uint8_t> bytes, uint32_t span_count,
                                 std::span<const TokenTree> inputs) {
  Reader r(bytes);
  WENDLE_TRY(Kind kind, read_header(r));
  Response resp;
  if (kind == Kind::Error) {
    if (!r.has(4)) return malformed(r, "truncated message");
    uint32_t len = r.u32();
    if (len == 0) return malformed(r, "empty message");
    if (!r.has(len)) return malformed(r, "truncated message");
    std::string_view text(reinterpret_cast<const char*>(r.here()), len);
    if (!is_valid_utf8(text)) return malformed(r, "message is not utf-8");
    r.skip(len);
    resp.error = std::string(text);
  } else if (kind == Kind::Need) {
    if (!r.has(4)) return malformed(r, "truncated need");
    uint32_t count = r.u32();
    if (count == 0) return malformed(r, "empty need");
    if (r.left() / 5 < count) return malformed(r, "truncated need");
    for (uint32_t i = 0; i < count; ++i) {
      Need n;
      n.group = r.u32();
      uint8_t walk = r.u8();
      if (walk > 1) return malformed(r, "bad walk");
      n.walk = static_cast<Walk>(walk);
      resp.needs.push_back(n);
    }
  } else if (kind == Kind::Tokens) {
    DecodeContext ctx;
    ctx.span_count = span_count;
    ctx.request = false;
    ctx.inputs = inputs;
    WENDLE_TRY(resp.tokens, decode_stream(r, ctx));
  } else {
    return malformed(r, "not a response");
  }
  if (r.left()) return malformed(r, "trailing bytes");
  return resp;
}

std::vector<TokenTree> input_trees(const TokenStream& args, const TokenStream& item) {
  std::vector<TokenTree> out;
  auto number = [&](const TokenTree& t) {
    out.push_back(t);
    out.back().set_origin(static_cast<uint32_t>(out.size() - 1));
    return true;
  };
  walk_preorder(args, number);
  walk_preorder(item, number);
  return out;
}

}  // namespace wendle::abi

// What both halves of the buffer codec share: the header, the preorder walk
// that numbers input trees, the stream writer, the bounds-checked reader and
// the stream decoder. The engine decodes requests and encodes responses
// (buffer.cc); a host writes requests and decodes responses, as the tools'
// host half does (tools/support/codec.cc). Each instantiates only its own
// direction of the templates here.
//
// The decoder runs without recursion, validates every field as it reads it,
// and gives an error value naming what is wrong and at which byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "abi/buffer.h"
#include "syntax/error.h"
#include "syntax/token.h"
#include "syntax/unicode.h"

namespace wendle::abi::codec {

// ---------------------------------------------------------------------------
// The order of input trees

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
void walk_preorder(const syntax::TokenStream& s, Visit&& visit) {
  struct Range {
    const syntax::TokenTree* it;
    const syntax::TokenTree* end;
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
    const syntax::TokenTree& t = *top.it++;
    if (visit(t) && t.is_group()) stack.push_back({t.stream().begin(), t.stream().end()});  // `top` is dead now
  }
}

// ---------------------------------------------------------------------------
// Encoding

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
inline uint8_t* put_span(uint8_t* p, syntax::Span s) { return put32(put32(p, s.lo), s.hi); }

inline void put_header(Buffer& b, Kind kind) {
  b.reserve_more(kHeaderSize);
  b.put_bytes(kMagic, 4);
  b.put_u8(static_cast<uint8_t>(kVersion));
  b.put_u8(static_cast<uint8_t>(kVersion >> 8));
  b.put_u8(static_cast<uint8_t>(kind));
  b.put_u8(0);
}

inline uint32_t checked_count(size_t n) {
  if (n >= syntax::kNoOrigin) throw std::length_error("token stream too long for the buffer");
  return static_cast<uint32_t>(n);
}

// The most bytes one record (without a group's children) can take.
inline size_t record_bound(const syntax::TokenTree& t) {
  return t.is_ident() || t.is_literal() ? 13 + t.text().size() : 30;
}

// Writes `s` in preorder: everything in it, or with `Walk::Shallow` its
// trees with the groups among them as `Opaque` records. `by_origin` writes a
// tree with an origin as `Ref` and a new group around an input stream as
// `GroupWithStreamRef` (responses); `number(t)` sees every tree written as a
// record of its own (requests, which number them).
template <class Number>
void put_stream(Buffer& b, const syntax::TokenStream& s, bool by_origin, Walk walk, Number&& number) {
  using syntax::TokenKind;
  using syntax::TokenStream;
  using syntax::TokenTree;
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
        *p++ = static_cast<uint8_t>(t.is_joint() ? syntax::Spacing::Joint : syntax::Spacing::Alone);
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

// ---------------------------------------------------------------------------
// Decoding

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
  syntax::Span span() {
    syntax::Span s;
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

// What is wrong with a buffer, at the reader's position.
syntax::Error malformed(const Reader& r, std::string_view what);

// Reads and checks the header; the buffer's kind.
syntax::Result<Kind> read_header(Reader& r);

// ---------------------------------------------------------------------------
// Validation of texts and characters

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
inline constexpr CharTable kChars;

// An identifier, raw (`r#name`) or not: ASCII characters must form a Rust
// identifier; other characters are taken as the host gave them.
inline bool valid_ident(std::string_view t) {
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
  return syntax::unicode::is_valid_utf8(t) && (!ident || valid_ident(t));
}

inline bool valid_punct(uint8_t ch) { return kChars.punct[ch]; }

// ---------------------------------------------------------------------------
// Streams

// A section of a request: where it is, and once decoded, its stream.
struct Section {
  uint32_t group = 0;  // the opaque group whose contents it holds
  uint32_t first = 0;  // the number of its first tree
  size_t offset = 0, length = 0;
  uint32_t count = 0;  // trees in it, all levels
  syntax::TokenStream stream;
  bool decoded = false;
  bool used = false;  // an `Opaque` record took it
  // Nesting: of its deepest group, within it; and of the `Opaque` record
  // that took it, within the stream that holds the record (the section
  // `parent`, or the main streams when that is -1).
  size_t depth = 0, at_depth = 0;
  ptrdiff_t parent = -1;
  syntax::Span deepest;  // the span of its deepest group
};

// What a stream being decoded belongs to.
struct DecodeContext {
  uint32_t span_count = 0;
  std::span<const syntax::TokenTree> inputs;  // responses: the trees they refer to
  uint32_t next_origin = 0;                   // requests: the next input tree number
  std::span<Section> sections;                // requests: by group number
  ptrdiff_t current = -1;                     // requests: the section being read, -1 for the main streams
  size_t depth = 0;                           // the deepest nesting of groups read so far
  syntax::Span deepest;                       // the span of a group at that depth
  std::optional<syntax::Span> too_deep;       // requests: a group nested deeper than `kMaxDepth`
};

// Decodes one stream of a request (which numbers its trees and holds no
// references) or of a response (which refers to `ctx.inputs` and holds no
// opaque groups), as `Side::kRequest` says.
//
// Each file that decodes instantiates this with a `Side` of its own, declared
// in an unnamed namespace, so that the instantiation is file-local as the
// decoder was when one file held it: at -O1 a compiler folds a step called
// from one place into its caller only when the step is file-local. The small
// steps that run for every record are inlined by force, which at -Og is the
// only inlining there is; called, they were a tenth of the decoding's cost.
#if defined(__GNUC__) || defined(__clang__)
#define WENDLE_DECODER_STEP [[gnu::always_inline]] inline
#else
#define WENDLE_DECODER_STEP inline
#endif
template <class Side>
class StreamDecoder {
  static constexpr bool kRequest = Side::kRequest;
  // Smallest record sizes, to reject counts the remaining bytes cannot hold:
  // a punct in a request, a ref in a response.
  static constexpr size_t kMinRecord = kRequest ? 11 : 5;

 public:
  StreamDecoder(Reader& r, DecodeContext& ctx) : r_(r), ctx_(ctx) {}

  // The stream, whose own origin is `origin` (a section's group).
  syntax::Result<syntax::TokenStream> run(uint32_t origin = syntax::kNoOrigin) {
    WENDLE_TRY(uint32_t count, read_count());
    stack_.reserve(16);
    stack_.emplace_back(count, syntax::Delimiter::None, syntax::kNoOrigin, syntax::Span(), syntax::Span(),
                        syntax::Span());
    for (;;) {
      Frame& top = stack_.back();
      if (top.remaining == 0) {
        if (stack_.size() == 1) return syntax::TokenStream(std::move(top.trees), origin);
        syntax::TokenTree g = syntax::TokenTree::group(top.delim, syntax::TokenStream(std::move(top.trees), top.origin),
                                                       top.span, top.open, top.close);
        g.set_origin(top.origin);
        stack_.pop_back();
        stack_.back().trees.push_back(std::move(g));
        continue;
      }
      --top.remaining;
      --pending_;
      WENDLE_RETURN_IF_ERROR(record(top.trees));
    }
  }

 private:
  using Span = syntax::Span;
  using Status = syntax::Status;
  using TokenTree = syntax::TokenTree;

  // A stream being read: the top level, or the children of a group. (The
  // constructor is user-provided so that making a frame does not first zero it.)
  struct Frame {
    Frame(uint32_t remaining, syntax::Delimiter delim, uint32_t origin, Span span, Span open, Span close)
        : remaining(remaining), delim(delim), origin(origin), span(span), open(open), close(close) {
      trees.reserve(remaining);
    }
    std::vector<TokenTree> trees;
    uint32_t remaining;
    syntax::Delimiter delim;
    uint32_t origin;
    Span span, open, close;
  };

  syntax::Error fail(std::string_view what) const { return malformed(r_, what); }

  // A count must fit in the bytes left together with the trees that the
  // enclosing groups still owe. Checked alone, every nested group could claim
  // the whole rest of the buffer, and the frames' reservations would grow
  // with the nesting depth times the buffer's size.
  syntax::Result<uint32_t> read_count() {
    if (!r_.has(4)) return fail("truncated count");
    uint32_t count = r_.u32();
    if (pending_ + count > r_.left() / kMinRecord) return fail("count exceeds the buffer");
    pending_ += count;
    return count;
  }

  // Reads a span; whether its ids name the call site or two spans of the
  // request.
  WENDLE_DECODER_STEP bool read_span(Span& s) {
    s = r_.span();
    uint32_t n = ctx_.span_count;
    return (s.lo < n && s.hi < n) || (s.lo == Span::kCallSiteId && s.hi == Span::kCallSiteId);
  }
  syntax::Error bad_span() const { return fail("span id out of range"); }

  // A request's trees are numbered in the order of their records, which is
  // the order of `walk_preorder`; a response's have no numbers. False when a
  // request has more trees than there are numbers.
  WENDLE_DECODER_STEP bool take_origin(uint32_t& origin) {
    if constexpr (!kRequest) {
      origin = syntax::kNoOrigin;
    } else {
      if (ctx_.next_origin == syntax::kNoOrigin) return false;
      origin = ctx_.next_origin++;
    }
    return true;
  }
  syntax::Error too_many_trees() const { return fail("too many trees"); }

  // Numbers `t` and appends it to `out`.
  WENDLE_DECODER_STEP Status push(std::vector<TokenTree>& out, TokenTree&& t) {
    uint32_t origin;
    if (!take_origin(origin)) return too_many_trees();
    t.set_origin(origin);
    out.push_back(std::move(t));
    return syntax::Ok{};
  }

  // Reads one record into `out`, or opens a group frame for its children.
  Status record(std::vector<TokenTree>& out) {
    if (!r_.has(1)) return fail("truncated record");
    uint8_t tag = r_.u8();
    switch (static_cast<Tag>(tag)) {
      case Tag::Ident:
      case Tag::Literal: {
        if (!r_.has(12)) return fail("truncated record");
        Span s;
        if (!read_span(s)) return bad_span();
        uint32_t len = r_.u32();
        if (len == 0) return fail("empty text");
        if (!r_.has(len)) return fail("truncated text");
        std::string_view text(reinterpret_cast<const char*>(r_.here()), len);
        bool ident = static_cast<Tag>(tag) == Tag::Ident;
        if (!valid_text(text, ident))
          return fail(syntax::unicode::is_valid_utf8(text) ? "bad identifier" : "text is not utf-8");
        r_.skip(len);
        return push(out, ident ? TokenTree::ident(text, s) : TokenTree::literal(text, s));
      }
      case Tag::Punct: {
        if (!r_.has(10)) return fail("truncated record");
        uint8_t ch = r_.u8();
        if (!valid_punct(ch)) return fail("bad punctuation character");
        uint8_t spacing = r_.u8();
        if (spacing >= kSpacingCount) return fail("bad spacing");
        Span s;
        if (!read_span(s)) return bad_span();
        return push(out, TokenTree::punct(static_cast<char>(ch), static_cast<syntax::Spacing>(spacing), s));
      }
      case Tag::Group:
      case Tag::GroupWithStreamRef: {
        if (!r_.has(29)) return fail("truncated record");
        uint8_t delim = r_.u8();
        if (delim >= kDelimiterCount) return fail("bad delimiter");
        Span span, open, close;
        if (!read_span(span) || !read_span(open) || !read_span(close)) return bad_span();
        if (static_cast<Tag>(tag) == Tag::GroupWithStreamRef) {
          if constexpr (kRequest) {
            return fail("reference in a request");
          } else {
            uint32_t origin = r_.u32();
            if (origin >= ctx_.inputs.size()) return fail("reference out of range");
            const TokenTree& src = ctx_.inputs[origin];
            if (!src.is_group()) return fail("stream reference to a tree that is not a group");
            out.push_back(TokenTree::group(static_cast<syntax::Delimiter>(delim), src.stream(), span, open, close));
            return syntax::Ok{};
          }
        }
        if (stack_.size() > kMaxDepth) {
          if constexpr (kRequest) ctx_.too_deep = span;
          return fail("groups nested too deeply");
        }
        uint32_t origin;
        if (!take_origin(origin)) return too_many_trees();
        WENDLE_TRY(uint32_t count, read_count());
        stack_.emplace_back(count, static_cast<syntax::Delimiter>(delim), origin, span, open,
                            close);  // `out` is dead now
        if (stack_.size() - 1 > ctx_.depth) {
          ctx_.depth = stack_.size() - 1;
          ctx_.deepest = span;
        }
        return syntax::Ok{};
      }
      case Tag::Opaque: {
        if constexpr (!kRequest) {
          return fail("opaque group in a response");
        } else {
          if (!r_.has(25)) return fail("truncated record");
          uint8_t delim = r_.u8();
          if (delim >= kDelimiterCount) return fail("bad delimiter");
          Span span, open, close;
          if (!read_span(span) || !read_span(open) || !read_span(close)) return bad_span();
          uint32_t origin;
          if (!take_origin(origin)) return too_many_trees();
          // Its contents, when a section (decoded before, being later) holds them.
          Section* section = find_section(origin);
          auto d = static_cast<syntax::Delimiter>(delim);
          TokenTree g = section ? TokenTree::group(d, section->stream, span, open, close)
                                : TokenTree::opaque_group(d, span, open, close);
          if (section) {
            section->used = true;
            section->at_depth = stack_.size();
            section->parent = ctx_.current;
          }
          g.set_origin(origin);
          out.push_back(std::move(g));
          return syntax::Ok{};
        }
      }
      case Tag::Ref: {
        if constexpr (kRequest) {
          return fail("reference in a request");
        } else {
          if (!r_.has(4)) return fail("truncated record");
          uint32_t origin = r_.u32();
          if (origin >= ctx_.inputs.size()) return fail("reference out of range");
          out.push_back(ctx_.inputs[origin]);
          return syntax::Ok{};
        }
      }
    }
    return fail("bad tag " + std::to_string(tag));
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
};

}  // namespace wendle::abi::codec

#undef WENDLE_DECODER_STEP

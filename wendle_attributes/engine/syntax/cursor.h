// A cursor over a token stream.
//
// A cursor is a cheap, trivially copyable value: the trees of a stream, a
// position, the span that stands for the end of the stream (the call site at
// top level, the closing delimiter inside a group) and the arena the parsed
// nodes go into. Copy it to look ahead or to try an alternative; assign the
// copy back to commit. The top-level stream is kept alive by the arena, and
// a group's contents by the group, so the trees a cursor and the nodes built
// from it point to live as long as the arena. Errors raised "at the current position"
// point at the next token (a group: its opening delimiter), or at the end span
// with the "unexpected end of input, " prefix once the stream is used up.
#pragma once

#include <string>
#include <string_view>

#include "syntax/arena.h"
#include "syntax/error.h"
#include "syntax/token.h"

namespace wendle::syntax {

class Cursor {
 public:
  Cursor() = default;
  // A cursor over `stream`, which the arena keeps alive.
  Cursor(Arena& arena, const TokenStream& stream, Span end_span) : Cursor(arena, &arena.keep(stream), end_span) {}

  bool eof() const { return pos_ >= size_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  const TokenStream& stream() const { return *stream_; }
  Span end_span() const { return end_span_; }
  Arena& arena() const { return *arena_; }
  // A new node of the cursor's arena.
  template <class T>
  T* make() const {
    return arena_->make<T>();
  }

  // The tree `n` places ahead, or null past the end.
  const TokenTree* peek(size_t n = 0) const { return pos_ + n < size_ ? &trees_[pos_ + n] : nullptr; }
  // Consumes and returns the next tree; the caller has checked `!eof()`.
  const TokenTree& bump() { return trees_[pos_++]; }
  void advance(size_t n = 1) { pos_ += n; }

  bool is_ident(size_t n = 0) const {
    auto* t = peek(n);
    return t && t->is_ident();
  }
  bool is_ident(std::string_view text, size_t n = 0) const {
    auto* t = peek(n);
    return t && t->is_ident(text);
  }
  bool is_punct(char ch, size_t n = 0) const {
    auto* t = peek(n);
    return t && t->is_punct(ch);
  }
  bool is_literal(size_t n = 0) const {
    auto* t = peek(n);
    return t && t->is_literal();
  }
  bool is_group(Delimiter d, size_t n = 0) const {
    auto* t = peek(n);
    return t && t->is_group(d);
  }
  // True when the next characters are the operator `op` (joint punctuation,
  // e.g. `::`, `->`, `..=`); the last character may be joint or alone.
  bool is_op(std::string_view op, size_t n = 0) const;

  // The span of the next tree (a group: its opening delimiter), or the end span.
  Span span() const {
    auto* t = peek();
    return t ? (t->is_group() ? t->span_open() : t->span()) : end_span_;
  }
  // The span of the tree just consumed; the end span before the first one.
  Span prev_span() const { return pos_ ? trees_[pos_ - 1].span() : end_span_; }

  // A cursor over the contents of the group at the current position; its end
  // span is the group's closing delimiter. The caller has checked the group.
  Cursor enter() const {
    const TokenTree& g = trees_[pos_];
    Cursor inner(*arena_, &g.stream(), g.span_close());
    inner.depth_ = depth_ + 1;
    inner.opaque_ = g.is_opaque();
    return inner;
  }
  // True inside a group whose contents the host has not sent (an empty
  // stream here). The parsers of expressions, types and patterns take such
  // contents as one verbatim node, so that the trees around the group still
  // parse; what they build goes back to the host as the original group.
  bool opaque() const { return opaque_; }

  // The parser's nesting depth, carried into groups and across copies.
  int depth() const { return depth_; }
  void add_depth(int d) { depth_ += d; }

  // The error `message` at the current position, with the end-of-input
  // prefix when nothing is left.
  Error error(std::string_view message) const;
  // A failed expectation of punctuation (`expected `=``): the next token's
  // span, or the end span, and no end-of-input prefix.
  Error expected_punct(std::string_view op) const;

  // The trees from `from` (a position of this cursor's stream) up to the
  // current position, in place.
  Slice<const TokenTree> range_from(size_t from) const { return {trees_ + from, static_cast<uint32_t>(pos_ - from)}; }
  // The same trees as a stream of their own (a copy).
  TokenStream slice_from(size_t from) const;

 private:
  Cursor(Arena& arena, const TokenStream* stream, Span end_span)
      : arena_(&arena), stream_(stream), trees_(stream->begin()), size_(stream->size()), end_span_(end_span) {}

  Arena* arena_ = nullptr;
  const TokenStream* stream_ = nullptr;
  const TokenTree* trees_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  int depth_ = 0;
  bool opaque_ = false;
  Span end_span_ = Span::call_site();
};
static_assert(std::is_trivially_copyable_v<Cursor>);

inline constexpr std::string_view kEndOfInputPrefix = "unexpected end of input, ";

}  // namespace wendle::syntax

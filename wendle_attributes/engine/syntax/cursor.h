// A cursor over a token stream.
//
// A cursor is a cheap value: a stream handle, a position, and the span that
// stands for the end of the stream (the call site at top level, the closing
// delimiter inside a group). Copy it to look ahead or to try an alternative;
// assign the copy back to commit. Errors raised "at the current position"
// point at the next token (a group: its opening delimiter), or at the end span
// with the "unexpected end of input, " prefix once the stream is used up.
#pragma once

#include <string>
#include <string_view>

#include "syntax/error.h"
#include "syntax/token.h"

namespace wendle::syntax {

class Cursor {
 public:
  Cursor() = default;
  Cursor(TokenStream stream, Span end_span) : stream_(std::move(stream)), end_span_(end_span) {}

  bool eof() const { return pos_ >= stream_.size(); }
  size_t position() const { return pos_; }
  size_t remaining() const { return stream_.size() - pos_; }
  const TokenStream& stream() const { return stream_; }
  Span end_span() const { return end_span_; }

  // The tree `n` places ahead, or null past the end.
  const TokenTree* peek(size_t n = 0) const {
    return pos_ + n < stream_.size() ? &stream_[pos_ + n] : nullptr;
  }
  // Consumes and returns the next tree; the caller has checked `!eof()`.
  const TokenTree& bump() { return stream_[pos_++]; }
  void advance(size_t n = 1) { pos_ += n; }

  bool is_ident(size_t n = 0) const { auto* t = peek(n); return t && t->is_ident(); }
  bool is_ident(std::string_view text, size_t n = 0) const { auto* t = peek(n); return t && t->is_ident(text); }
  bool is_punct(char ch, size_t n = 0) const { auto* t = peek(n); return t && t->is_punct(ch); }
  bool is_literal(size_t n = 0) const { auto* t = peek(n); return t && t->is_literal(); }
  bool is_group(Delimiter d, size_t n = 0) const { auto* t = peek(n); return t && t->is_group(d); }
  // True when the next characters are the operator `op` (joint punctuation,
  // e.g. `::`, `->`, `..=`); the last character may be joint or alone.
  bool is_op(std::string_view op, size_t n = 0) const;

  // The span of the next tree (a group: its opening delimiter), or the end span.
  Span span() const {
    auto* t = peek();
    return t ? (t->is_group() ? t->span_open() : t->span()) : end_span_;
  }
  // The span of the tree just consumed; the end span before the first one.
  Span prev_span() const { return pos_ ? stream_[pos_ - 1].span() : end_span_; }

  // A cursor over the contents of the group at the current position; its end
  // span is the group's closing delimiter. The caller has checked the group.
  Cursor enter() const {
    const TokenTree& g = stream_[pos_];
    Cursor inner(g.stream(), g.span_close());
    inner.depth_ = depth_ + 1;
    return inner;
  }

  // The parser's nesting depth, carried into groups and across copies.
  int depth() const { return depth_; }
  void add_depth(int d) { depth_ += d; }

  // The error `message` at the current position, with the end-of-input
  // prefix when nothing is left.
  Error error(std::string_view message) const;
  // A failed expectation of punctuation (`expected `=``): the next token's
  // span, or the end span, and no end-of-input prefix.
  Error expected_punct(std::string_view op) const;

  // The tokens from `from` (a position of this cursor's stream) up to the
  // current position.
  TokenStream slice_from(size_t from) const;

 private:
  TokenStream stream_;
  size_t pos_ = 0;
  int depth_ = 0;
  Span end_span_ = Span::call_site();
};

inline constexpr std::string_view kEndOfInputPrefix = "unexpected end of input, ";

}  // namespace wendle::syntax

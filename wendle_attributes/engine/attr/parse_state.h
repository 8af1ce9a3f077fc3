// What the argument parsers carry through one parse of `#[instrument(...)]`.
//
// Some grammars stop reading inside a nested group before its end (the
// options group of `err(...)` / `ret(...)` after two options, a braced field
// name after its expression). Their leftover tokens are not an error at once:
// the first such leftover is recorded here and reported only when the whole
// argument stream has been read, so that any error that ends the parse
// earlier wins.
#pragma once

#include "syntax/cursor.h"
#include "syntax/error.h"
#include "syntax/token.h"

namespace wendle::attr {

class ParseState {
 public:
  // Records the first token left at `inside` (a cursor inside a group with
  // delimiter `delim`), unless nothing is left or a leftover is recorded.
  void note_leftover(const syntax::Cursor& inside, syntax::Delimiter delim) {
    if (has_leftover_ || inside.eof()) return;
    has_leftover_ = true;
    leftover_span_ = inside.span();
    leftover_delim_ = delim;
  }
  bool has_leftover() const { return has_leftover_; }
  // "unexpected token, expected `)`" (or `}`) at the first leftover token;
  // only when there is one.
  syntax::Error leftover_error() const {
    return syntax::Error(leftover_delim_ == syntax::Delimiter::Brace ? "unexpected token, expected `}`"
                                                                     : "unexpected token, expected `)`",
                         leftover_span_);
  }

 private:
  bool has_leftover_ = false;
  syntax::Span leftover_span_;
  syntax::Delimiter leftover_delim_ = syntax::Delimiter::Parenthesis;
};

}  // namespace wendle::attr

// What the argument parsers carry through one parse of `#[instrument(...)]`.
//
// Some grammars stop reading inside a nested group before its end (the
// options group of `err(...)` / `ret(...)` after two options, a braced field
// name after its expression). Their leftover tokens are not an error at once:
// the first such leftover is recorded here and reported only when the whole
// argument stream has been read, so that any error that ends the parse
// earlier wins.
#pragma once

#include <optional>

#include "syntax/cursor.h"
#include "syntax/error.h"
#include "syntax/token.h"

namespace wendle::attr {

class ParseState {
 public:
  // Records the first token left at `inside` (a cursor inside a group with
  // delimiter `delim`), unless nothing is left or a leftover is recorded.
  void note_leftover(const syntax::Cursor& inside, syntax::Delimiter delim) {
    if (leftover_ || inside.eof()) return;
    leftover_ = Leftover{inside.span(), delim};
  }
  // "unexpected token, expected `)`" (or `}`) at the first leftover token.
  std::optional<syntax::Error> leftover_error() const {
    if (!leftover_) return std::nullopt;
    return syntax::Error(leftover_->delim == syntax::Delimiter::Brace ? "unexpected token, expected `}`"
                                                                      : "unexpected token, expected `)`",
                         leftover_->span);
  }

 private:
  struct Leftover {
    syntax::Span span;
    syntax::Delimiter delim;
  };
  std::optional<Leftover> leftover_;
};

}  // namespace wendle::attr

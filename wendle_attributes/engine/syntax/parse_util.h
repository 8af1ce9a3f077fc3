// Small helpers shared by the parsers: keywords, punctuation, operators,
// identifiers, groups and the nesting bound.
#pragma once

#include <string_view>

#include "syntax/cursor.h"
#include "syntax/tree.h"

namespace wendle::syntax {

// Rust's strict and reserved keywords (2018+ editions), `_` included.
bool is_rust_keyword(std::string_view text);

// `async`, `await`, `dyn` and `try`: keywords from the 2018 edition on and
// identifiers in 2015. The macro cannot tell an item's edition on stable, and
// rustc parses the item in its own edition before the macro sees it, so
// where one of these can only be an identifier (a binding, a path
// expression), the parsers read it as one.
bool is_2015_identifier(std::string_view text);

// The next tree if it is the punctuation `ch`, consumed; else unset.
Tok eat_punct(Cursor& c, char ch);
// The operator `op` (joint characters) if it is next, consumed; else unset.
Op eat_op(Cursor& c, std::string_view op);
// The identifier `kw` if it is next, consumed; else unset.
Tok eat_keyword(Cursor& c, std::string_view kw);

// "expected `ch`" (no end-of-input prefix) when the punctuation is missing.
Result<Tok> expect_punct(Cursor& c, char ch);
Result<Op> expect_op(Cursor& c, std::string_view op);
// "expected `kw`" at the current position.
Result<Tok> expect_keyword(Cursor& c, std::string_view kw);
// An identifier that is not a Rust keyword: "expected identifier", or
// "expected identifier, found keyword `kw`".
Result<Tok> expect_ident(Cursor& c);
// Any identifier, keywords included: "expected ident".
Result<Tok> expect_any_ident(Cursor& c);
// A group of delimiter `d` at the cursor, consumed; `message` when missing.
Result<Tok> expect_group(Cursor& c, Delimiter d, std::string_view message);

// Counts nesting while a parser recurses; `ok()` is false past kMaxNesting.
// The depth lives in the cursor so that copies made for lookahead agree.
class NestingGuard {
 public:
  explicit NestingGuard(Cursor& c) : c_(c) { c_.add_depth(1); }
  ~NestingGuard() { c_.add_depth(-1); }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool ok() const;
  Error error() const;

 private:
  Cursor& c_;
};

#define WENDLE_NESTING(c)                           \
  ::wendle::syntax::NestingGuard nesting_guard_(c); \
  if (!nesting_guard_.ok()) return nesting_guard_.error()

}  // namespace wendle::syntax

// Small helpers shared by the parsers: keywords, punctuation, operators,
// identifiers, groups and the nesting bound.
#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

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

// After an item of a comma-separated list that runs to the end of `inner`
// (a group's contents): the comma, kept in `seps`, or at the end an unset
// separator; anything else is "expected `,`".
Status parse_list_separator(Cursor& inner, SliceBuilder<Tok>& seps);

// `( Item `,` )* Item?` to the end of `inner`: each item as `parse_one(inner)`
// reads it, each followed by its separator as `parse_list_separator` reads
// it. `parse_one` gives a `Result<T>`, or a `Result<std::optional<T>>` for a
// list with a tail of another kind (a struct's `..rest`, a variadic `...`):
// an empty optional says it read that tail, which ends the list.
template <class T, class F>
Status parse_terminated(Cursor& inner, PunctuatedBuilder<T>& out, F&& parse_one) {
  while (!inner.eof()) {
    auto item = parse_one(inner);
    if (!item.ok()) return std::move(item).take_error();
    if constexpr (std::is_same_v<std::decay_t<decltype(*item)>, std::optional<T>>) {
      if (!*item) return Ok{};
      out.items.push_back(**item);
    } else {
      out.items.push_back(*item);
    }
    WENDLE_RETURN_IF_ERROR(parse_list_separator(inner, out.seps));
  }
  return Ok{};
}

// `( Item `,` )* Item?` up to a `>`, which is left for the caller: each item
// as `parse_one(c)` reads it (a `Result<T>`). "expected `>`" at the end of the
// input, "expected `,` or `>`" where neither follows an item.
template <class T, class F>
Status parse_angle_list(Cursor& c, PunctuatedBuilder<T>& out, F&& parse_one) {
  while (!c.is_punct('>')) {
    if (c.eof()) return c.error("expected `>`");
    WENDLE_TRY(T item, parse_one(c));
    out.items.push_back(item);
    if (c.is_punct(',')) {
      out.seps.push_back(c.bump());
    } else {
      out.seps.emplace_back();
      if (!c.is_punct('>')) return c.error("expected `,` or `>`");
    }
  }
  return Ok{};
}

#define WENDLE_NESTING(c)                           \
  ::wendle::syntax::NestingGuard nesting_guard_(c); \
  if (!nesting_guard_.ok()) return nesting_guard_.error()

}  // namespace wendle::syntax

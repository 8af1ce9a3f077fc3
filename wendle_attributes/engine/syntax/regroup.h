// Invisible groups made explicit where an expression's meaning depends on
// them.
//
// A macro's `$e:expr` fragment reaches the parser as an expression in
// invisible delimiters, and is read as one operand: `$e * 3` with `$e` =
// `1 + 1` is `(1 + 1) * 3`. A host reading a proc macro's output drops
// invisible delimiters that the macro re-emits, and would read `1 + 1 * 3`.
// `parenthesize_grouped_operands` turns every invisible group that stands as
// an operand of an operator binding tighter than the group's contents into a
// parenthesised group (a new group with the same spans, holding the same
// trees). A group that is a whole expression on its own, or one whose
// contents bind at least as tightly as its place needs, is left as it is, so
// no parentheses appear that a reader would call unnecessary.
#pragma once

#include "syntax/arena.h"
#include "syntax/tree.h"

namespace wendle::syntax {

// Rewrites `expr` and everything below it in place; new nodes and tokens go
// into `arena`.
void parenthesize_grouped_operands(Arena& arena, Expr& expr);

}  // namespace wendle::syntax

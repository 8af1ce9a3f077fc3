// Helpers shared by the parsers of paths, types, generics, patterns and
// items: token classes that several grammar areas test, and the small
// productions (`extern "abi"`, const arguments) that appear in more than one.
#pragma once

#include "syntax/cursor.h"
#include "syntax/parse.h"
#include "syntax/tree.h"

namespace wendle::syntax {

// An identifier that may name a path segment: a non-keyword, a raw
// identifier, `self`, `super`, `crate`, `Self`, or `$crate`.
bool is_path_segment_ident(const TokenTree& t);
// A path can start here: a segment identifier or a leading `::`.
bool peek_path_start(const Cursor& c, size_t n = 0);
// A bound can start here: a lifetime, `?`, `~`, `for`, `const`, `async`,
// `use<`, `(`, an invisible group or a path.
bool is_bound_start(const Cursor& c);
// A range-pattern bound or a const generic argument: `-`, a literal,
// `true`/`false`.
bool peek_literal_start(const Cursor& c);

// `extern` followed by an optional ABI string.
Abi* parse_abi(Cursor& c);
// Whether the tree `n` ahead names an ABI: a string literal, or one in
// invisible delimiters (`$abi:literal`).
bool at_abi_name(const Cursor& c, size_t n = 0);
// A const generic argument or const parameter default: a block, a literal,
// a negated literal, a single-segment path, or an invisible group holding an
// expression.
Result<Expr*> parse_const_arg(Cursor& c);
// One generic parameter with its attributes: `'a: 'b`, `T: Bound = Default`,
// `const N: usize = 3`.
Result<GenericParam*> parse_generic_param(Cursor& c);
// What may follow a type path: a macro's `!`, or `+ Bound` making it a bare
// trait object.
Result<Type*> finish_type_path(Cursor& c, const Path& path, bool allow_plus);
// The rest of a bound list after its first bound (`+ B + C`).
Status parse_more_bounds(Cursor& c, PunctuatedBuilder<TypeParamBound*>& bounds);

}  // namespace wendle::syntax

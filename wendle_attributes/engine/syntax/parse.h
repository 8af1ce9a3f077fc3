// Parsers of Rust syntax over a cursor.
//
// Each parser reads one node at the cursor's position, advances the cursor
// past it, and returns the node (in the cursor's arena) or an error (the cursor's position is then
// unspecified; copy the cursor first to try an alternative). A parser never
// requires the stream to end after its node; `parse_all` does.
//
// Nesting is bounded: input nested deeper than `kMaxNesting` (groups,
// expressions, types, patterns, blocks together) is an error, never a stack
// overflow.
#pragma once

#include "syntax/cursor.h"
#include "syntax/tree.h"

// Keeps a parse function out of its callers. The grammar's alternatives are
// each called from one place, and a compiler that inlines them all gives the
// dispatching function one frame as large as all of them together; on the
// recursion path that multiplies into the stack every nesting level costs.
#if defined(__GNUC__) || defined(__clang__)
#define WENDLE_NOINLINE [[gnu::noinline]]
#else
#define WENDLE_NOINLINE
#endif

namespace wendle::syntax {

// Counted in groups entered, recursive productions and chain links, so a
// nesting level of real code costs two to four: well above what rustc itself
// parses (1,188 nested parentheses in an expression, 2,420 nested patterns,
// 10,585 nested parenthesised types, sums of 5,337 terms). Recursion this
// deep needs far more stack than a compiler thread has: the macro's glue
// runs deep requests on a thread with the stack the engine asks for.
inline constexpr int kMaxNesting = 65536;

// How a path is written: in a type (`Vec<T>`), or in an expression or
// pattern, where generic arguments need the turbofish (`Vec::<T>`), or in a
// `use`/visibility (`a::b`, no generic arguments).
enum class PathStyle : uint8_t { Type, Expr, Mod };

Result<Attributes> parse_outer_attrs(Cursor& c);
Result<Attributes> parse_inner_attrs(Cursor& c);
Result<Visibility> parse_visibility(Cursor& c);  // none is accepted
Result<Path> parse_path(Cursor& c, PathStyle style);
Result<Type*> parse_type(Cursor& c);
Result<Generics> parse_generics(Cursor& c);  // none is accepted
Result<WhereClause*> parse_where_clause(Cursor& c);
Result<Pat*> parse_pat(Cursor& c);  // a top-level pattern, or-patterns included
// A full expression (assignments included); it ends before a top-level `,`.
Result<Expr*> parse_expr(Cursor& c);
// A block: a brace group at the cursor, its inner attributes and statements.
Result<Block*> parse_block(Cursor& c);
Result<Stmt*> parse_stmt(Cursor& c);
Result<Signature> parse_signature(Cursor& c);
// Outer attributes, visibility, signature, then a brace-delimited body.
Result<ItemFn*> parse_item_fn(Cursor& c);
// Any item that can stand in a block or a module.
Result<Item*> parse_item(Cursor& c);

// Finer entry points, for parsers of one grammar area that need a piece of
// another.
//
// A type where `+` may not follow (`&T`, `x as T`, `fn() -> T`): `A + B` is
// left for the caller.
Result<Type*> parse_type_no_plus(Cursor& c);
// A pattern without a top-level `|` (closure and function parameters).
Result<Pat*> parse_pat_no_top_alt(Cursor& c);
// `'a`: a `'` joined to an identifier (two trees), or those two in
// invisible delimiters (one tree, a macro's `$l:lifetime`).
bool peek_lifetime(const Cursor& c, size_t n = 0);
Result<Lifetime> parse_lifetime(Cursor& c);
// A path that may start with a qualified self: `<T as Trait>::x`, or a plain
// path; `qself` is left empty for a plain path.
Status parse_qpath(Cursor& c, PathStyle style, QSelf*& qself, Path& path);
// `<A, B>` generic arguments, with a leading `::` when `turbofish` is set.
Result<AngleArgs*> parse_angle_args(Cursor& c, bool turbofish);
// `for<'a, 'b>`
Result<BoundLifetimes*> parse_bound_lifetimes(Cursor& c);
// `Bound + Bound + ...`; a trailing `+` is kept.
Result<Bounds> parse_bounds(Cursor& c, bool allow_plus = true);
// `-> Type`, or nothing; `allow_plus` as for the type that follows.
Result<ReturnType> parse_return_type(Cursor& c, bool allow_plus);
// The `! group` after a macro path: `path! (...)`, `path! [...]`, `path! {...}`.
Result<Macro> parse_macro_rest(Cursor& c, const Path& path);
// True when the tokens at `c` start an item (after outer attributes and
// visibility): `fn`, `struct`, `impl`, `use`, `const X`, `macro_rules!`, ...
// A macro invocation other than `macro_rules!` is not counted: in a block it
// is a statement of its own.
bool is_item_start(const Cursor& c);

// Runs `parse` over the whole of `c`: tokens left after the node are an
// "unexpected token" error at the first of them.
template <class F>
auto parse_all(Cursor& c, F&& parse) -> decltype(parse(c)) {
  auto r = parse(c);
  if (r.ok() && !c.eof()) return c.error("unexpected token");
  return r;
}

}  // namespace wendle::syntax

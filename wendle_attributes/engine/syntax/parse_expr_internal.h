// Pieces of the expression grammar shared by the expression and statement
// parsers (not part of the public parser interface).
//
// Binary operators are parsed by precedence climbing over the levels below,
// from loosest to tightest; `as` sits above all binary operators, then the
// unary prefixes, then the postfix forms (`.f`, `.m()`, `()`, `[]`, `?`,
// `.await`). Comparisons and ranges do not chain: `a == b == c` is an error,
// and a range ends the operator sequence it stands in.
//
// `Restrictions::no_struct` holds in the heads of `if`, `while`, `match` and
// `for` (and everything reached from there without a new bracket): there
// `S {` is a path followed by a block, not a struct literal.
#pragma once

#include "syntax/parse.h"

namespace wendle::syntax::expr_detail {

struct Restrictions {
  bool no_struct = false;
};

enum Prec : int {
  kPrecAssign = 1,  // `=` and compound assignment, right associative
  kPrecRange,       // `..` `..=`
  kPrecOr,          // `||`
  kPrecAnd,         // `&&`
  kPrecCompare,     // `==` `!=` `<` `>` `<=` `>=`
  kPrecBitOr,       // `|`
  kPrecBitXor,      // `^`
  kPrecBitAnd,      // `&`
  kPrecShift,       // `<<` `>>`
  kPrecSum,         // `+` `-`
  kPrecProduct,     // `*` `/` `%`
  kPrecCast,        // `as`
};

// Expressions are arena nodes, passed by pointer.
using P = Expr*;

// A whole expression, assignment included.
Result<P> parse_expr_res(Cursor& c, Restrictions r);
inline Result<P> parse_expr_p(Cursor& c) { return parse_expr_res(c, {}); }
// Operators of precedence `min_prec` and tighter; `attrs` go to the first operand.
Result<P> parse_assoc(Cursor& c, int min_prec, Restrictions r, Attributes attrs = {});
// Continues after an operand already parsed.
Result<P> parse_assoc_rest(Cursor& c, int min_prec, P lhs, Restrictions r);
// Prefix operators, then a primary with its postfix forms.
Result<P> parse_unary(Cursor& c, Restrictions r, Attributes attrs = {});
// Postfix forms after `e`. With `stmt_head` set, `e` is a block-like
// expression that begins a statement: only `.` and `?` may continue it.
Result<P> parse_postfix(Cursor& c, P e, bool stmt_head = false);
Result<P> parse_primary(Cursor& c, Restrictions r);

// The block-like expressions that begin with a keyword, a label or a brace:
// blocks, `unsafe`/`const` blocks, `if`, `match`, loops. `attrs` are theirs.
bool starts_block_like(const Cursor& c);
Result<P> parse_block_like(Cursor& c, Attributes attrs);
Result<P> parse_if(Cursor& c);
Result<P> parse_match(Cursor& c);
// `while`, `for`, `loop` and labeled blocks, after an optional label.
Result<P> parse_labeled(Cursor& c);
// A label `'a:` (its lifetime possibly in invisible delimiters) starts here.
bool at_label(const Cursor& c);
// A block, in the cursor's arena.
Result<Block*> parse_block_p(Cursor& c);
// A block, or a block in invisible delimiters (a macro's `$b:block`), which
// may stand as the body of `if`, `else`, `while`, `for`, `loop`, of a
// `const` or `async` block and of `let ... else` (not after `unsafe`, a
// label or a closure's return type).
bool at_block_or_group(const Cursor& c, size_t n = 0);
Result<Block*> parse_block_or_group_p(Cursor& c);
// The number of trees the lifetime at the cursor takes: two, or one when it
// came in invisible delimiters.
inline size_t lifetime_width(const Cursor& c) { return c.is_group(Delimiter::None) ? 1 : 2; }

// An expression in statement position (a statement or a match arm body): a
// block-like expression ends it unless `.` or `?` follows.
Result<P> parse_expr_stmt(Cursor& c, Attributes attrs);
// True for the expressions that end a statement without `;`.
bool is_block_like(const Expr& e);

// `try!(...)`: in code of the 2015 edition `try` is a name, and a macro of
// that name is common there. `path` is set to the one-segment path `try`.
bool at_try_macro(const Cursor& c);
Path take_try_path(Cursor& c);

// Whether the next token can begin an expression.
bool can_begin_expr(const Cursor& c);

// Comma-separated expressions filling the whole of `inner`.
Result<Punctuated<Expr*>> parse_comma_exprs(Cursor inner);
// The same, appended to `out` (a list whose first elements are read).
Status append_comma_exprs(Cursor& inner, PunctuatedBuilder<Expr*>& out);

// `:` alone, not the start of `::`.
bool at_single_colon(const Cursor& c);
// `pat` with an optional `: Type` after it, as `let` and closure parameters
// write it; a typed pattern becomes a `PatType`.
Result<Pat*> parse_pat_type_tail(Cursor& c, Pat* pat);

// The precedence level of the operator of an `ExprBinary`; 0 for none.
int binary_precedence(const Op& op);

// "nesting too deep" at the cursor, as the nesting guard reports it.
Error nesting_error(const Cursor& c);

// Each link of an operator or postfix chain (`a + b + c`, `x.f().g()`)
// deepens the tree by one, although the parser loops rather than recurses;
// links count towards the nesting bound so that printing and walking the
// tree stay bounded too. The cursor must not be reassigned from a copy taken
// before a link while this is live.
class ChainDepth {
 public:
  explicit ChainDepth(Cursor& c) : c_(c) {}
  ~ChainDepth() { c_.add_depth(-links_); }
  ChainDepth(const ChainDepth&) = delete;
  ChainDepth& operator=(const ChainDepth&) = delete;
  // Counts one more link; false past the bound.
  bool add() {
    c_.add_depth(1);
    ++links_;
    return c_.depth() <= kMaxNesting;
  }

 private:
  Cursor& c_;
  int links_ = 0;
};

// A new expression node of the cursor's arena, with `attrs`.
template <class T>
T* make_expr(Cursor& c, Attributes attrs = {}) {
  T* e = c.make<T>();
  e->attrs = attrs;
  return e;
}

}  // namespace wendle::syntax::expr_detail

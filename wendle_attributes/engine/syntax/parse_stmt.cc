// Blocks and statements: `let`, item statements, macro statements,
// expression statements (a block-like expression ends a statement without
// `;` unless `.` or `?` continues it), and empty statements.
//
// A macro hands its fragments over in invisible groups, and a statement may
// start with one: a whole statement (`$s:stmt`: a `let`, an item, a macro
// call, an expression, or `;`), which needs no `;` after it; an item
// (`$i:item`); or an expression (`$e:expr`, `$b:block`, ...) that the
// tokens after the group may continue like any operand.

#include "syntax/parse_expr_internal.h"
#include "syntax/parse_util.h"

namespace wendle::syntax {
namespace {

using expr_detail::is_block_like;
using expr_detail::P;

using expr_detail::at_single_colon;
using expr_detail::parse_pat_type_tail;
bool at_single_eq(const Cursor& c) { return c.is_punct('=') && !c.is_op("==") && !c.is_op("=>"); }
bool at_single_dot(const Cursor& c) { return c.is_punct('.') && !c.is_op(".."); }

// Whether a macro invocation `a::b! (...)` starts here: a path of plain
// segments, `!` (not `!=`), and a delimited group.
bool at_macro_stmt(const Cursor& c) {
  size_t n = 0;
  if (c.is_op("::")) n = 2;
  for (;;) {
    const TokenTree* t = c.peek(n);
    if (!t || !t->is_ident()) return false;
    if (is_rust_keyword(t->text()) && t->text() != "self" && t->text() != "super" && t->text() != "crate") return false;
    ++n;
    if (!c.is_op("::", n)) break;
    n += 2;
  }
  if (!c.is_punct('!', n) || c.is_op("!=", n)) return false;
  const TokenTree* g = c.peek(n + 1);
  return g && g->is_group() && g->delimiter() != Delimiter::None;
}

// let: attrs `let` pat (`:` type)? (`=` expr (`else` block)?)? `;`
// A `let` that fills an invisible group (`in_group`) may end without `;`.
WENDLE_NOINLINE Result<Stmt*> parse_local(Cursor& c, Attributes attrs, bool in_group) {
  auto* l = c.make<Local>();
  l->attrs = attrs;
  l->let_kw = c.bump();
  WENDLE_TRY(Pat* pat, parse_pat(c));
  WENDLE_TRY(l->pat, parse_pat_type_tail(c, pat));
  if (at_single_eq(c)) {
    l->eq = c.bump();
    WENDLE_TRY(l->init, expr_detail::parse_expr_p(c));
    if (c.is_ident("else")) {
      l->else_kw = c.bump();
      if (!expr_detail::at_block_or_group(c)) return c.error("expected curly braces");
      WENDLE_TRY(l->diverge, expr_detail::parse_block_or_group_p(c));
    }
  }
  if (in_group && c.eof()) {
    l->no_semi = true;
  } else {
    if (!c.is_punct(';')) return c.expected_punct(";");
    l->semi = c.bump();
  }
  return l;
}

// Ends an expression statement: `;`, or nothing after a block-like
// expression, after an expression that is one invisible group (a macro's
// `$s:stmt` is a whole statement), or before the end of the block.
Result<Stmt*> finish_expr_stmt(Cursor& c, P e) {
  bool block_like = is_block_like(*e) || (is<ExprGroup>(*e) && e->attrs.empty());
  auto* s = c.make<StmtExpr>();
  s->expr = e;
  if (c.is_punct(';')) {
    s->semi = c.bump();
  } else if (!block_like && !c.eof()) {
    return c.expected_punct(";");
  }
  return s;
}

// mac_stmt: attrs path `!` group `;`? — a braced invocation ends the
// statement by itself; any other continues as an expression unless `;`
// follows (`m!(..).x + 1;`).
WENDLE_NOINLINE Result<Stmt*> parse_macro_stmt(Cursor& c, Attributes attrs) {
  Path path;
  if (expr_detail::at_try_macro(c)) {
    path = expr_detail::take_try_path(c);
  } else {
    WENDLE_TRY(path, parse_path(c, PathStyle::Expr));
  }
  WENDLE_TRY(Macro mac, parse_macro_rest(c, path));
  bool braced = mac.group->delimiter() == Delimiter::Brace;
  if (c.is_punct(';') || (braced && !at_single_dot(c) && !c.is_punct('?'))) {
    auto* m = c.make<StmtMacro>();
    m->attrs = attrs;
    m->mac = mac;
    if (c.is_punct(';')) m->semi = c.bump();
    return m;
  }
  auto* e = expr_detail::make_expr<ExprMacro>(c, attrs);
  e->mac = mac;
  WENDLE_TRY(P post, expr_detail::parse_postfix(c, e));
  WENDLE_TRY(P full, expr_detail::parse_assoc_rest(c, 0, post, {}));
  return finish_expr_stmt(c, full);
}

// An invisible group whose contents are an item (a macro's `$i:item`).
bool at_grouped_item(const Cursor& c) {
  if (!c.is_group(Delimiter::None)) return false;
  Cursor inner = c.enter();
  auto attrs = parse_outer_attrs(inner);
  return attrs.ok() && is_item_start(inner);
}

// An invisible group whose contents are a `let` (without its `;`) or a lone
// `;`: a macro's `$s:stmt`.
bool at_grouped_local_or_empty(const Cursor& c) {
  if (!c.is_group(Delimiter::None)) return false;
  Cursor inner = c.enter();
  if (inner.is_punct(';')) return inner.remaining() == 1;
  auto attrs = parse_outer_attrs(inner);
  return attrs.ok() && inner.is_ident("let");
}

// grouped_stmt: invisible( attrs let_without_semi | `;` )
WENDLE_NOINLINE Result<Stmt*> parse_grouped_local_or_empty(Cursor& c) {
  Cursor inner = c.enter();
  Tok group = c.bump();
  Stmt* s = nullptr;
  if (inner.is_punct(';')) {
    auto* empty = c.make<StmtEmpty>();
    empty->semi = inner.bump();
    s = empty;
  } else {
    WENDLE_TRY(Attributes attrs, parse_outer_attrs(inner));
    WENDLE_TRY(s, parse_local(inner, attrs, true));
  }
  if (!inner.eof()) return inner.error("unexpected token");
  s->group = group;
  return s;
}

}  // namespace

namespace expr_detail {

// expr_stmt: block_like ((`.` | `?`) postfix* assoc_rest)? | expr
// An invisible group holding a block-like expression (`$b:block`, or an
// `if` or a loop as `$e:expr` or `$s:stmt`) counts as block-like itself.
Result<P> parse_expr_stmt(Cursor& c, Attributes attrs) {
  P e;
  if (starts_block_like(c)) {
    WENDLE_TRY(e, parse_block_like(c, attrs));
  } else if (c.is_group(Delimiter::None)) {
    WENDLE_TRY(e, parse_primary(c, {}));
    if (!is_block_like(*e)) {
      WENDLE_TRY(P post, parse_postfix(c, e));
      post->attrs = c.arena().concat(attrs, post->attrs);
      return parse_assoc_rest(c, 0, post, {});
    }
    e->attrs = attrs;
  } else {
    return parse_assoc(c, 0, {}, attrs);
  }
  if (!at_single_dot(c) && !c.is_punct('?')) return e;
  WENDLE_TRY(P post, parse_postfix(c, e, true));
  return parse_assoc_rest(c, 0, post, {});
}

// block: `{` inner_attrs stmt* `}`
Result<Block*> parse_block_p(Cursor& c) {
  WENDLE_NESTING(c);
  if (!c.is_group(Delimiter::Brace)) return c.error("expected curly braces");
  Cursor inner = c.enter();
  auto* b = c.make<Block>();
  b->brace = c.bump();
  WENDLE_TRY(b->inner_attrs, parse_inner_attrs(inner));
  SliceBuilder<Stmt*> stmts;
  while (!inner.eof()) {
    WENDLE_TRY(Stmt* s, parse_stmt(inner));
    stmts.push_back(s);
  }
  b->stmts = c.arena().slice(stmts);
  return b;
}

bool at_block_or_group(const Cursor& c, size_t n) {
  const TokenTree* t = c.peek(n);
  if (!t || !t->is_group()) return false;
  if (t->delimiter() == Delimiter::Brace) return true;
  return t->delimiter() == Delimiter::None && t->stream().size() == 1 && t->stream()[0].is_group(Delimiter::Brace);
}

// block_or_group: block | invisible( block )
Result<Block*> parse_block_or_group_p(Cursor& c) {
  if (!c.is_group(Delimiter::None)) return parse_block_p(c);
  if (!at_block_or_group(c)) return c.error("expected curly braces");
  Cursor inner = c.enter();
  Tok group = c.bump();
  WENDLE_TRY(Block* b, parse_block_p(inner));
  b->group = group;
  return b;
}

}  // namespace expr_detail

// block: `{` InnerAttribute* stmt* `}`
Result<Block*> parse_block(Cursor& c) { return expr_detail::parse_block_p(c); }

// stmt: `;` | let | item | mac_stmt | expr_stmt
Result<Stmt*> parse_stmt(Cursor& c) {
  WENDLE_NESTING(c);
  if (c.is_punct(';')) {
    auto* s = c.make<StmtEmpty>();
    s->semi = c.bump();
    return s;
  }
  if (at_grouped_local_or_empty(c)) return parse_grouped_local_or_empty(c);
  Cursor start = c;
  WENDLE_TRY(Attributes attrs, parse_outer_attrs(c));
  if (at_grouped_item(c)) {
    c.advance();
    auto* item = c.make<ItemVerbatim>();
    item->tokens = c.range_from(start.position());
    auto* s = c.make<StmtItem>();
    s->item = item;
    return s;
  }
  if (c.is_ident("let")) return parse_local(c, attrs, false);
  if (is_item_start(c)) {
    c = start;
    auto* s = c.make<StmtItem>();
    WENDLE_TRY(s->item, parse_item(c));
    return s;
  }
  if (at_macro_stmt(c) || expr_detail::at_try_macro(c)) return parse_macro_stmt(c, attrs);
  WENDLE_TRY(P e, expr_detail::parse_expr_stmt(c, attrs));
  return finish_expr_stmt(c, e);
}

}  // namespace wendle::syntax

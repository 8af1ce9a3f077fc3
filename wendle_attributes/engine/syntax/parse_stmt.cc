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
    const Tok* t = c.peek(n);
    if (!t || !t->is_ident()) return false;
    if (is_rust_keyword(t->text()) && t->text() != "self" && t->text() != "super" && t->text() != "crate")
      return false;
    ++n;
    if (!c.is_op("::", n)) break;
    n += 2;
  }
  if (!c.is_punct('!', n) || c.is_op("!=", n)) return false;
  const Tok* g = c.peek(n + 1);
  return g && g->is_group() && g->delimiter() != Delimiter::None;
}

// let: attrs `let` pat (`:` type)? (`=` expr (`else` block)?)? `;`
// A `let` that fills an invisible group (`in_group`) may end without `;`.
WENDLE_NOINLINE Result<Stmt> parse_local(Cursor& c, Attributes attrs, bool in_group) {
  Local l;
  l.attrs = std::move(attrs);
  l.let_kw = c.bump();
  WENDLE_TRY(Pat pat, parse_pat(c));
  WENDLE_TRY(l.pat, parse_pat_type_tail(c, std::move(pat)));
  if (at_single_eq(c)) {
    l.eq = c.bump();
    WENDLE_TRY(l.init, expr_detail::parse_expr_p(c));
    if (c.is_ident("else")) {
      l.else_kw = c.bump();
      if (!expr_detail::at_block_or_group(c)) return c.error("expected curly braces");
      WENDLE_TRY(l.diverge, expr_detail::parse_block_or_group_p(c));
    }
  }
  if (in_group && c.eof()) {
    l.no_semi = true;
  } else {
    if (!c.is_punct(';')) return c.expected_punct(";");
    l.semi = c.bump();
  }
  Stmt s;
  s.kind = Stmt::Kind::Local;
  s.local = std::move(l);
  return s;
}

// Ends an expression statement: `;`, or nothing after a block-like
// expression, after an expression that is one invisible group (a macro's
// `$s:stmt` is a whole statement), or before the end of the block.
Result<Stmt> finish_expr_stmt(Cursor& c, P e) {
  Stmt s;
  s.kind = Stmt::Kind::Expr;
  bool block_like = is_block_like(*e) || (std::holds_alternative<ExprGroup>(e->v) && e->attrs.empty());
  s.expr = std::move(e);
  if (c.is_punct(';')) {
    s.semi = c.bump();
  } else if (!block_like && !c.eof()) {
    return c.expected_punct(";");
  }
  return s;
}

// mac_stmt: attrs path `!` group `;`? — a braced invocation ends the
// statement by itself; any other continues as an expression unless `;`
// follows (`m!(..).x + 1;`).
WENDLE_NOINLINE Result<Stmt> parse_macro_stmt(Cursor& c, Attributes attrs) {
  Path path;
  if (expr_detail::at_try_macro(c)) {
    path = expr_detail::take_try_path(c);
  } else {
    WENDLE_TRY(path, parse_path(c, PathStyle::Expr));
  }
  WENDLE_TRY(Macro mac, parse_macro_rest(c, std::move(path)));
  bool braced = mac.group.delimiter() == Delimiter::Brace;
  if (c.is_punct(';') || (braced && !at_single_dot(c) && !c.is_punct('?'))) {
    StmtMacro m{std::move(attrs), std::move(mac), std::nullopt};
    if (c.is_punct(';')) m.semi = c.bump();
    Stmt s;
    s.kind = Stmt::Kind::Macro;
    s.mac = std::move(m);
    return s;
  }
  P e = expr_detail::make_expr(ExprMacro{std::move(mac)}, std::move(attrs));
  WENDLE_TRY(P post, expr_detail::parse_postfix(c, std::move(e)));
  WENDLE_TRY(P full, expr_detail::parse_assoc_rest(c, 0, std::move(post), {}));
  return finish_expr_stmt(c, std::move(full));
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
WENDLE_NOINLINE Result<Stmt> parse_grouped_local_or_empty(Cursor& c) {
  Cursor inner = c.enter();
  Tok group = c.bump();
  Stmt s;
  if (inner.is_punct(';')) {
    s.kind = Stmt::Kind::Empty;
    s.semi = inner.bump();
  } else {
    WENDLE_TRY(Attributes attrs, parse_outer_attrs(inner));
    WENDLE_TRY(s, parse_local(inner, std::move(attrs), true));
  }
  if (!inner.eof()) return Error("unexpected token", inner.span());
  s.group = std::move(group);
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
    WENDLE_TRY(e, parse_block_like(c, std::move(attrs)));
  } else if (c.is_group(Delimiter::None)) {
    WENDLE_TRY(e, parse_primary(c, {}));
    if (!is_block_like(*e)) {
      WENDLE_TRY(P post, parse_postfix(c, std::move(e)));
      for (Attribute& a : post->attrs) attrs.push_back(std::move(a));
      post->attrs = std::move(attrs);
      return parse_assoc_rest(c, 0, std::move(post), {});
    }
    e->attrs = std::move(attrs);
  } else {
    return parse_assoc(c, 0, {}, std::move(attrs));
  }
  if (!at_single_dot(c) && !c.is_punct('?')) return e;
  WENDLE_TRY(P post, parse_postfix(c, std::move(e), true));
  return parse_assoc_rest(c, 0, std::move(post), {});
}

// block: `{` inner_attrs stmt* `}`
Result<Box<Block>> parse_block_p(Cursor& c) {
  WENDLE_NESTING(c);
  if (!c.is_group(Delimiter::Brace)) return c.error("expected curly braces");
  Cursor inner = c.enter();
  Box<Block> b{Block{}};
  b->brace = c.bump();
  WENDLE_TRY(b->inner_attrs, parse_inner_attrs(inner));
  while (!inner.eof()) {
    WENDLE_TRY(Stmt s, parse_stmt(inner));
    b->stmts.push_back(std::move(s));
  }
  return b;
}

bool at_block_or_group(const Cursor& c, size_t n) {
  const Tok* t = c.peek(n);
  if (!t || !t->is_group()) return false;
  if (t->delimiter() == Delimiter::Brace) return true;
  return t->delimiter() == Delimiter::None && t->stream().size() == 1 && t->stream()[0].is_group(Delimiter::Brace);
}

// block_or_group: block | invisible( block )
Result<Box<Block>> parse_block_or_group_p(Cursor& c) {
  if (!c.is_group(Delimiter::None)) return parse_block_p(c);
  if (!at_block_or_group(c)) return c.error("expected curly braces");
  Cursor inner = c.enter();
  Tok group = c.bump();
  WENDLE_TRY(Box<Block> b, parse_block_p(inner));
  b->group = std::move(group);
  return b;
}

}  // namespace expr_detail

Result<Block> parse_block(Cursor& c) {
  WENDLE_TRY(Box<Block> b, expr_detail::parse_block_p(c));
  return std::move(*b);
}

// stmt: `;` | let | item | mac_stmt | expr_stmt
Result<Stmt> parse_stmt(Cursor& c) {
  WENDLE_NESTING(c);
  if (c.is_punct(';')) {
    Stmt s;
    s.kind = Stmt::Kind::Empty;
    s.semi = c.bump();
    return s;
  }
  if (at_grouped_local_or_empty(c)) return parse_grouped_local_or_empty(c);
  Cursor start = c;
  WENDLE_TRY(Attributes attrs, parse_outer_attrs(c));
  if (at_grouped_item(c)) {
    c.advance();
    Stmt s;
    s.kind = Stmt::Kind::Item;
    Item item;
    item.tokens = c.slice_from(start.position());
    s.item = std::move(item);
    return s;
  }
  if (c.is_ident("let")) return parse_local(c, std::move(attrs), false);
  if (is_item_start(c)) {
    c = start;
    WENDLE_TRY(Item item, parse_item(c));
    Stmt s;
    s.kind = Stmt::Kind::Item;
    s.item = std::move(item);
    return s;
  }
  if (at_macro_stmt(c) || expr_detail::at_try_macro(c)) return parse_macro_stmt(c, std::move(attrs));
  WENDLE_TRY(P e, expr_detail::parse_expr_stmt(c, std::move(attrs)));
  return finish_expr_stmt(c, std::move(e));
}

}  // namespace wendle::syntax

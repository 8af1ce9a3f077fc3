// Expressions: the postfix forms `?`, `.await`, field access, tuple index,
// method calls, calls and indexing.

#include "syntax/parse_expr_internal.h"
#include "syntax/parse_util.h"

namespace wendle::syntax::expr_detail {
namespace {

// Wraps an already parsed operand in nodes for its suffixes, so `a.b(1)?` becomes a try around a
// method call on `a`. parse_postfix loops, each turn making the current expression the child of a
// new node and moving the cursor past the suffix; parse_dot_member takes over after a dot that is
// not followed by `await`. Argument lists go through parse_comma_exprs on a cursor inside the
// brackets, so the outer cursor has to be bumped past the group separately.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

// `base.member`.
ExprField* make_field(Cursor& c, P base, Tok dot, Tok member) {
  auto* f = make_expr<ExprField>(c);
  f->base = base;
  f->dot = dot;
  f->member = member;
  return f;
}

// field_rest: `.` (ident | INTEGER | FLOAT) after `base`; a float `0.1` is
// two tuple indices.
WENDLE_NOINLINE Result<P> parse_dot_member(Cursor& c, P base, Tok dot) {
  const TokenTree* t = c.peek();
  if (t && t->is_literal()) {
    std::string_view text = t->text();
    if (all_digits(text)) return make_field(c, base, dot, c.bump());
    // `t.0.1` can arrive with `0.1` as one float. Here point is 1, and the halves `0` and `1` give
    // field `1` of field `0` of `t`. Both halves must be non-empty digits, so `0.` and `1.5f32`
    // are errors.
    size_t point = text.find('.');
    if (point != std::string::npos && all_digits(text.substr(0, point)) && all_digits(text.substr(point + 1))) {
      const TokenTree& lit = c.bump();
      Span s = lit.span();
      Arena& arena = c.arena();
      // The made-up tokens share the literal's span, so each still maps back to the number in the
      // source.
      P inner = make_field(c, base, dot, arena.token(TokenTree::literal(text.substr(0, point), s)));
      ExprField* outer = make_field(c, inner, arena.token(TokenTree::punct('.', Spacing::Alone, s)),
                                    arena.token(TokenTree::literal(text.substr(point + 1), s)));
      outer->float_literal = lit;
      return outer;
    }
    return c.error("unexpected token");
  }
  WENDLE_TRY(Tok name, expect_ident(c));
  // A `::` after the name commits to a method call: `x.f::<T>` without parentheses is an error,
  // not a field.
  if (c.is_op("::") || c.is_group(Delimiter::Parenthesis)) {
    auto* call = make_expr<ExprMethodCall>(c);
    call->receiver = base;
    call->dot = dot;
    call->method = name;
    if (c.is_op("::")) {
      WENDLE_TRY(call->turbofish, parse_angle_args(c, true));
    }
    if (!c.is_group(Delimiter::Parenthesis)) return c.error("expected `(`");
    WENDLE_TRY(call->args, parse_comma_exprs(c.enter()));
    call->paren = c.bump();
    return call;
  }
  return make_field(c, base, dot, name);
}

}  // namespace

Status append_comma_exprs(Cursor& inner, PunctuatedBuilder<Expr*>& out) {
  return parse_terminated(inner, out, parse_expr_p);
}

// comma_exprs: ( expr `,` )* expr?  (the whole of `inner`)
Result<Punctuated<Expr*>> parse_comma_exprs(Cursor inner) {
  PunctuatedBuilder<Expr*> out;
  WENDLE_RETURN_IF_ERROR(append_comma_exprs(inner, out));
  return out.build(inner.arena());
}

// postfix: expr (`?` | `.` `await` | `.` member | `.` method turbofish? `(` args `)`
//         | `(` args `)` | `[` expr `]`)*
Result<P> parse_postfix(Cursor& c, P e, bool stmt_head) {
  // Its destructor takes the links back on each way out, including the error returns.
  ChainDepth depth(c);
  for (;;) {
    const TokenTree* t = c.peek();
    if (!t) break;
    if (t->is_punct('?')) {
      if (!depth.add()) return nesting_error(c);
      auto* try_expr = make_expr<ExprTry>(c);
      try_expr->expr = e;
      try_expr->question = c.bump();
      e = try_expr;
      continue;
    }
    // `a..b` leaves its dots for the range operator.
    if (t->is_punct('.') && !c.is_op("..")) {
      if (!depth.add()) return nesting_error(c);
      Tok dot = c.bump();
      if (c.is_ident("await")) {
        auto* await = make_expr<ExprAwait>(c);
        await->base = e;
        await->dot = dot;
        await->await_kw = c.bump();
        e = await;
        continue;
      }
      WENDLE_TRY(e, parse_dot_member(c, e, dot));
      continue;
    }
    // Tested anew each turn on the current node. In `if a {} (b)` the parentheses are left for the
    // next statement, but after `match x {}.f()` the node is a method call, so a following `(1)`
    // is a call.
    if (stmt_head && is_block_like(*e)) break;
    if (t->is_group(Delimiter::Parenthesis)) {
      if (!depth.add()) return nesting_error(c);
      auto* call = make_expr<ExprCall>(c);
      call->func = e;
      WENDLE_TRY(call->args, parse_comma_exprs(c.enter()));
      call->paren = c.bump();
      e = call;
      continue;
    }
    if (t->is_group(Delimiter::Bracket)) {
      if (!depth.add()) return nesting_error(c);
      auto* index = make_expr<ExprIndex>(c);
      index->base = e;
      Cursor inner = c.enter();
      WENDLE_TRY(index->index, parse_expr_p(inner));
      // An index holds exactly one expression; `a[1, 2]` stops here at the comma.
      if (!inner.eof()) return inner.error("unexpected token");
      index->bracket = c.bump();
      e = index;
      continue;
    }
    break;
  }
  return e;
}

}  // namespace wendle::syntax::expr_detail

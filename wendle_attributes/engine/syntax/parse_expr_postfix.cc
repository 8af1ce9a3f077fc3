// Expressions: the postfix forms `?`, `.await`, field access, tuple index,
// method calls, calls and indexing.

#include "syntax/parse_expr_internal.h"
#include "syntax/parse_util.h"

namespace wendle::syntax::expr_detail {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

// field_rest: `.` (ident | INTEGER | FLOAT) after `base`; a float `0.1` is
// two tuple indices.
WENDLE_NOINLINE Result<P> parse_dot_member(Cursor& c, P base, Tok dot) {
  const Tok* t = c.peek();
  if (t && t->is_literal()) {
    std::string_view text = t->text();
    if (all_digits(text)) return make_expr(ExprField{std::move(base), std::move(dot), c.bump(), {}});
    size_t point = text.find('.');
    if (point != std::string::npos && all_digits(text.substr(0, point)) && all_digits(text.substr(point + 1))) {
      Tok lit = c.bump();
      Span s = lit.span();
      P inner = make_expr(ExprField{std::move(base), std::move(dot), Tok::literal(text.substr(0, point), s), {}});
      return make_expr(ExprField{std::move(inner), Tok::punct('.', Spacing::Alone, s),
                                 Tok::literal(text.substr(point + 1), s), std::move(lit)});
    }
    return c.error("unexpected token");
  }
  WENDLE_TRY(Tok name, expect_ident(c));
  if (c.is_op("::") || c.is_group(Delimiter::Parenthesis)) {
    ExprMethodCall call;
    call.receiver = std::move(base);
    call.dot = std::move(dot);
    call.method = std::move(name);
    if (c.is_op("::")) {
      WENDLE_TRY(AngleArgs args, parse_angle_args(c, true));
      call.turbofish = std::move(args);
    }
    if (!c.is_group(Delimiter::Parenthesis)) return c.error("expected `(`");
    WENDLE_TRY(auto args, parse_comma_exprs(c.enter()));
    call.paren = c.bump();
    call.args = std::move(args);
    return make_expr(std::move(call));
  }
  return make_expr(ExprField{std::move(base), std::move(dot), std::move(name), {}});
}

}  // namespace

Result<Punctuated<Expr>> parse_comma_exprs(Cursor inner) {
  Punctuated<Expr> out;
  while (!inner.eof()) {
    WENDLE_TRY(P e, parse_expr_p(inner));
    out.items.push_back(std::move(*e));
    if (inner.eof()) {
      out.seps.emplace_back();
      break;
    }
    if (!inner.is_punct(',')) return inner.expected_punct(",");
    out.seps.push_back(inner.bump());
  }
  return out;
}

// postfix: expr (`?` | `.` `await` | `.` member | `.` method turbofish? `(` args `)`
//         | `(` args `)` | `[` expr `]`)*
Result<P> parse_postfix(Cursor& c, P e, bool stmt_head) {
  ChainDepth depth(c);
  for (;;) {
    const Tok* t = c.peek();
    if (!t) break;
    if (t->is_punct('?')) {
      if (!depth.add()) return nesting_error(c);
      e = make_expr(ExprTry{std::move(e), c.bump()});
      continue;
    }
    if (t->is_punct('.') && !c.is_op("..")) {
      if (!depth.add()) return nesting_error(c);
      Tok dot = c.bump();
      if (c.is_ident("await")) {
        e = make_expr(ExprAwait{std::move(e), std::move(dot), c.bump()});
        continue;
      }
      WENDLE_TRY(e, parse_dot_member(c, std::move(e), std::move(dot)));
      continue;
    }
    if (stmt_head && is_block_like(*e)) break;
    if (t->is_group(Delimiter::Parenthesis)) {
      if (!depth.add()) return nesting_error(c);
      WENDLE_TRY(auto args, parse_comma_exprs(c.enter()));
      e = make_expr(ExprCall{std::move(e), c.bump(), std::move(args)});
      continue;
    }
    if (t->is_group(Delimiter::Bracket)) {
      if (!depth.add()) return nesting_error(c);
      Cursor inner = c.enter();
      WENDLE_TRY(P index, parse_expr_p(inner));
      if (!inner.eof()) return Error("unexpected token", inner.span());
      e = make_expr(ExprIndex{std::move(e), c.bump(), std::move(index)});
      continue;
    }
    break;
  }
  return e;
}

}  // namespace wendle::syntax::expr_detail

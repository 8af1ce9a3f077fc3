#include "attr/value_args.h"

#include "syntax/literal.h"
#include "syntax/parse.h"
#include "syntax/parse_util.h"

namespace wendle::attr {

using syntax::Cursor;

namespace {

bool is_number(const TokenTree* t) {
  if (!t || !t->is_literal()) return false;
  auto kind = syntax::classify_literal(t->text());
  return kind == syntax::LiteralKind::Int || kind == syntax::LiteralKind::Float;
}

// Reads the next token as a literal of any kind and consumes it; gives the
// token when it is a string literal. Nothing is consumed when no literal is
// next.
const TokenTree* take_string_literal(Cursor& c) {
  if (c.is_literal()) {
    const TokenTree& lit = c.bump();
    return syntax::is_string_literal(lit.text()) ? &lit : nullptr;
  }
  if (c.is_ident("true") || c.is_ident("false")) {
    c.bump();
  } else if (c.is_punct('-') && is_number(c.peek(1))) {
    c.advance(2);
  }
  return nullptr;
}

}  // namespace

Result<LitStrOrIdent> parse_lit_str_or_ident(Cursor& c) {
  if (const TokenTree* lit = take_string_literal(c)) return LitStrOrIdent{LitStrOrIdent::Kind::LitStr, *lit};
  WENDLE_TRY(TokenTree ident, syntax::expect_ident(c));
  return LitStrOrIdent{LitStrOrIdent::Kind::Ident, std::move(ident)};
}

Result<LitStrOrIdent> parse_str_arg(const kw::Keyword& k, Cursor& c) {
  WENDLE_CHECK(k.parse(c));
  WENDLE_CHECK(syntax::expect_punct(c, '='));
  return parse_lit_str_or_ident(c);
}

Result<Expr> parse_expr_arg(const kw::Keyword& k, Cursor& c) {
  WENDLE_CHECK(k.parse(c));
  WENDLE_CHECK(syntax::expect_punct(c, '='));
  return syntax::parse_expr(c);
}

}  // namespace wendle::attr

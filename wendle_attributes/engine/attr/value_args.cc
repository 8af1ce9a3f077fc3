#include "attr/value_args.h"

#include "attr/fragment.h"
#include "syntax/literal.h"
#include "syntax/parse.h"
#include "syntax/parse_util.h"

namespace wendle::attr {

using syntax::Cursor;

namespace {

// Reads the next value as a literal of any kind and consumes it; gives the
// token when it is a string literal. Nothing is consumed when no literal is
// next.
const TokenTree* take_string_literal(Cursor& c) {
  LiteralAt lit = literal_at(c);
  c.advance(lit.width);
  return lit.is_string() ? lit.token : nullptr;
}

}  // namespace

// LitStrOrIdent: STRING | IDENT
Result<LitStrOrIdent*> parse_lit_str_or_ident(Cursor& c) {
  LitStrOrIdent* value = c.make<LitStrOrIdent>();
  if (const TokenTree* lit = take_string_literal(c)) {
    value->kind = LitStrOrIdent::Kind::LitStr;
    value->token = *lit;
    return value;
  }
  WENDLE_TRY(value->token, parse_through(c, syntax::expect_ident));
  value->kind = LitStrOrIdent::Kind::Ident;
  return value;
}

// StrArg: keyword `=` LitStrOrIdent
Result<LitStrOrIdent*> parse_str_arg(const kw::Keyword& k, Cursor& c) {
  WENDLE_RETURN_IF_ERROR(k.parse(c));
  WENDLE_RETURN_IF_ERROR(syntax::expect_punct(c, '='));
  return parse_lit_str_or_ident(c);
}

// ExprArg: keyword `=` Expr
Result<Expr*> parse_expr_arg(const kw::Keyword& k, Cursor& c) {
  WENDLE_RETURN_IF_ERROR(k.parse(c));
  WENDLE_RETURN_IF_ERROR(syntax::expect_punct(c, '='));
  return syntax::parse_expr(c);
}

}  // namespace wendle::attr

// Generic parameters, `for<...>` binders and where clauses.
#include "syntax/parse.h"
#include "syntax/parse_detail.h"
#include "syntax/parse_util.h"

namespace wendle::syntax {

// GenericParam: OuterAttribute* ( LifetimeParam | TypeParam | ConstParam )
//   LifetimeParam: Lifetime ( `:` LifetimeBounds )?
//   TypeParam:     IDENTIFIER ( `:` TypeParamBounds? )? ( `=` Type )?
//   ConstParam:    `const` IDENTIFIER `:` Type ( `=` ConstArg )?
Result<GenericParam> parse_generic_param(Cursor& c) {
  GenericParam p;
  WENDLE_TRY(p.attrs, parse_outer_attrs(c));
  if (peek_lifetime(c)) {
    p.kind = GenericParam::Kind::Lifetime;
    WENDLE_TRY(p.lifetime, parse_lifetime(c));
    if (c.is_punct(':') && !c.is_op("::")) {
      p.colon = c.bump();
      if (is_bound_start(c)) {
        WENDLE_TRY(p.bounds, parse_bounds(c));
      }
    }
    return p;
  }
  if (c.is_ident("const")) {
    p.kind = GenericParam::Kind::Const;
    p.const_kw = c.bump();
    WENDLE_TRY(p.ident, expect_ident(c));
    WENDLE_TRY(p.colon, expect_punct(c, ':'));
    WENDLE_TRY(p.const_ty, parse_type(c));
    if (c.is_punct('=')) {
      p.eq = c.bump();
      WENDLE_TRY(p.default_expr, parse_const_arg(c));
    }
    return p;
  }
  p.kind = GenericParam::Kind::Type;
  WENDLE_TRY(p.ident, expect_ident(c));
  if (c.is_punct(':') && !c.is_op("::")) {
    p.colon = c.bump();
    if (is_bound_start(c)) {
      WENDLE_TRY(p.bounds, parse_bounds(c));
    }
  }
  if (c.is_punct('=')) {
    p.eq = c.bump();
    WENDLE_TRY(p.default_ty, parse_type(c));
  }
  return p;
}

// `<` ( GenericParam `,` )* GenericParam? `>`, the shared body of generics
// and binders.
static Status parse_param_list(Cursor& c, Tok& lt, Punctuated<GenericParam>& params, Tok& gt) {
  WENDLE_TRY(lt, expect_punct(c, '<'));
  while (!c.is_punct('>')) {
    if (c.eof()) return c.error("expected `>`");
    WENDLE_TRY(GenericParam p, parse_generic_param(c));
    params.items.push_back(std::move(p));
    if (c.is_punct(',')) {
      params.seps.push_back(c.bump());
    } else {
      params.seps.emplace_back();
      if (!c.is_punct('>')) return c.error("expected `,` or `>`");
    }
  }
  gt = c.bump();
  return Ok{};
}

// ForLifetimes: `for` GenericParams
Result<BoundLifetimes> parse_bound_lifetimes(Cursor& c) {
  WENDLE_NESTING(c);
  BoundLifetimes b;
  WENDLE_TRY(b.for_kw, expect_keyword(c, "for"));
  WENDLE_RETURN_IF_ERROR(parse_param_list(c, b.lt, b.params, b.gt));
  return b;
}

// GenericParams: `<` ( GenericParam `,` )* GenericParam? `>`, or nothing.
Result<Generics> parse_generics(Cursor& c) {
  Generics g;
  if (!c.is_punct('<')) return g;
  WENDLE_NESTING(c);
  Tok lt, gt;
  WENDLE_RETURN_IF_ERROR(parse_param_list(c, lt, g.params, gt));
  g.lt = std::move(lt);
  g.gt = std::move(gt);
  return g;
}

// The where clause ends at the body, a `;`, or the `=` of a type alias.
static bool at_where_end(const Cursor& c) {
  return c.eof() || c.is_group(Delimiter::Brace) || c.is_punct(';') || (c.is_punct('=') && !c.is_op("=="));
}

// WhereClauseItem: Lifetime `:` LifetimeBounds
//   | ForLifetimes? Type `:` TypeParamBounds?
static Result<WherePredicate> parse_where_predicate(Cursor& c) {
  WherePredicate p;
  if (peek_lifetime(c)) {
    WENDLE_TRY(Lifetime l, parse_lifetime(c));
    p.bounded = std::move(l);
  } else {
    if (c.is_ident("for")) {
      WENDLE_TRY(p.lifetimes, parse_bound_lifetimes(c));
    }
    WENDLE_TRY(Type t, parse_type(c));
    p.bounded = Box<Type>(std::move(t));
  }
  WENDLE_TRY(p.colon, expect_punct(c, ':'));
  if (is_bound_start(c)) {
    WENDLE_TRY(p.bounds, parse_bounds(c));
  }
  return p;
}

// WhereClause: `where` ( WhereClauseItem `,` )* WhereClauseItem?
Result<WhereClause> parse_where_clause(Cursor& c) {
  WhereClause w;
  WENDLE_TRY(w.where_kw, expect_keyword(c, "where"));
  while (!at_where_end(c)) {
    WENDLE_TRY(WherePredicate p, parse_where_predicate(c));
    w.predicates.items.push_back(std::move(p));
    if (c.is_punct(',')) {
      w.predicates.seps.push_back(c.bump());
    } else {
      w.predicates.seps.emplace_back();
      break;
    }
  }
  return w;
}

}  // namespace wendle::syntax

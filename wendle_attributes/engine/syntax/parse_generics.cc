// Generic parameters, `for<...>` binders and where clauses.
#include "syntax/parse.h"
#include "syntax/parse_detail.h"
#include "syntax/parse_util.h"

namespace wendle::syntax {

// GenericParam: OuterAttribute* ( LifetimeParam | TypeParam | ConstParam )
//   LifetimeParam: Lifetime ( `:` LifetimeBounds )?
//   TypeParam:     IDENTIFIER ( `:` TypeParamBounds? )? ( `=` Type )?
//   ConstParam:    `const` IDENTIFIER `:` Type ( `=` ConstArg )?
Result<GenericParam*> parse_generic_param(Cursor& c) {
  WENDLE_TRY(Attributes attrs, parse_outer_attrs(c));
  if (peek_lifetime(c)) {
    auto* p = c.make<LifetimeParam>();
    p->attrs = attrs;
    WENDLE_TRY(p->lifetime, parse_lifetime(c));
    // `::` also begins with a `:` token, so it is ruled out before a single `:` is taken as the
    // start of bounds.
    if (c.is_punct(':') && !c.is_op("::")) {
      p->colon = c.bump();
      // A colon with nothing after it is accepted: for `'a:` the colon is kept and `bounds` stays
      // empty.
      if (is_bound_start(c)) {
        WENDLE_TRY(p->bounds, parse_bounds(c));
      }
    }
    return p;
  }
  if (c.is_ident("const")) {
    auto* p = c.make<ConstParam>();
    p->attrs = attrs;
    p->const_kw = c.bump();
    WENDLE_TRY(p->ident, expect_ident(c));
    WENDLE_TRY(p->colon, expect_punct(c, ':'));
    WENDLE_TRY(p->const_ty, parse_type(c));
    if (c.is_punct('=')) {
      p->eq = c.bump();
      WENDLE_TRY(p->default_expr, parse_const_arg(c));
    }
    return p;
  }
  // Whatever is neither a lifetime nor `const` is read as a type parameter, so a wrong token is
  // reported by `expect_ident`.
  auto* p = c.make<TypeParam>();
  p->attrs = attrs;
  WENDLE_TRY(p->ident, expect_ident(c));
  if (c.is_punct(':') && !c.is_op("::")) {
    p->colon = c.bump();
    if (is_bound_start(c)) {
      WENDLE_TRY(p->bounds, parse_bounds(c));
    }
  }
  if (c.is_punct('=')) {
    p->eq = c.bump();
    WENDLE_TRY(p->default_ty, parse_type(c));
  }
  return p;
}

// `<` ( GenericParam `,` )* GenericParam? `>`, the shared body of generics
// and binders.
static Status parse_param_list(Cursor& c, Tok& lt, Punctuated<GenericParam*>& params, Tok& gt) {
  WENDLE_TRY(lt, expect_punct(c, '<'));
  PunctuatedBuilder<GenericParam*> list;
  WENDLE_RETURN_IF_ERROR(parse_angle_list(c, list, parse_generic_param));
  params = list.build(c.arena());
  // `parse_angle_list` stops in front of the closing `>`, so this bump must follow it directly to
  // store the right token.
  gt = c.bump();
  return Ok{};
}

// ForLifetimes: `for` GenericParams
Result<BoundLifetimes*> parse_bound_lifetimes(Cursor& c) {
  WENDLE_NESTING(c);
  auto* b = c.make<BoundLifetimes>();
  WENDLE_TRY(b->for_kw, expect_keyword(c, "for"));
  WENDLE_RETURN_IF_ERROR(parse_param_list(c, b->lt, b->params, b->gt));
  return b;
}

// GenericParams: `<` ( GenericParam `,` )* GenericParam? `>`, or nothing.
Result<Generics> parse_generics(Cursor& c) {
  Generics g;
  // No `<` is not an error: the result has empty `params`, nothing is consumed, and the caller
  // goes on at the same token.
  if (!c.is_punct('<')) return g;
  WENDLE_NESTING(c);
  WENDLE_RETURN_IF_ERROR(parse_param_list(c, g.lt, g.params, g.gt));
  return g;
}

// The where clause ends at the body, a `;`, or the `=` of a type alias.
static bool at_where_end(const Cursor& c) {
  // In `type A<T> where T: B = C;` the clause stops before `= C`. A `==` does not count as that
  // `=`.
  return c.eof() || c.is_group(Delimiter::Brace) || c.is_punct(';') || (c.is_punct('=') && !c.is_op("=="));
}

// WhereClauseItem: Lifetime `:` LifetimeBounds
//   | ForLifetimes? Type `:` TypeParamBounds?
static Result<WherePredicate*> parse_where_predicate(Cursor& c) {
  // Both predicate kinds are held through the base pointer, so the colon and the bounds after the
  // branch are read once for either.
  WherePredicate* p;
  if (peek_lifetime(c)) {
    auto* l = c.make<PredicateLifetime>();
    WENDLE_TRY(l->bounded, parse_lifetime(c));
    p = l;
  } else {
    auto* t = c.make<PredicateType>();
    // A leading `for<...>` is taken as the binder of the whole predicate, before the type is
    // parsed, so `parse_type` starts after it.
    if (c.is_ident("for")) {
      WENDLE_TRY(t->lifetimes, parse_bound_lifetimes(c));
    }
    WENDLE_TRY(t->bounded, parse_type(c));
    p = t;
  }
  // Unlike in a generic parameter, the colon is required here, while the bounds after it may still
  // be missing, as in `T:`.
  WENDLE_TRY(p->colon, expect_punct(c, ':'));
  if (is_bound_start(c)) {
    WENDLE_TRY(p->bounds, parse_bounds(c));
  }
  return p;
}

// WhereClause: `where` ( WhereClauseItem `,` )* WhereClauseItem?
Result<WhereClause*> parse_where_clause(Cursor& c) {
  auto* w = c.make<WhereClause>();
  WENDLE_TRY(w->where_kw, expect_keyword(c, "where"));
  PunctuatedBuilder<WherePredicate*> predicates;
  // The end is tested before each predicate, which allows both a bare `where` and a trailing
  // comma, as in `where T: A, {`.
  while (!at_where_end(c)) {
    WENDLE_TRY(WherePredicate* p, parse_where_predicate(c));
    predicates.items.push_back(p);
    if (c.is_punct(',')) {
      predicates.seps.push_back(c.bump());
    } else {
      // An empty separator keeps `seps` as long as `items`. Without a comma the clause is over,
      // and whatever follows is left for the caller to accept or reject.
      predicates.seps.emplace_back();
      break;
    }
  }
  w->predicates = predicates.build(c.arena());
  return w;
}

}  // namespace wendle::syntax

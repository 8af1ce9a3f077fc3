// The walker's default hooks, and its walks over types, paths, generic
// arguments, bounds, patterns, lifetimes, macros, signatures and function
// items. Expressions, blocks and statements are walked in walk_expr.cc.
#include "syntax/visit.h"

namespace wendle::syntax {

// Supplies the default hooks and the walks below them for types, patterns, paths and function
// items. A default hook forwards to its `walk_*` function, which visits the parts directly or
// dispatches to a walker struct, and those call the hooks of the same visitor again. The cycle
// ends at nodes without children and at `visit_ident`, whose default does nothing. Nodes are
// passed by reference, so a change made by a hook is seen by whatever is walked after it.
void VisitMut::visit_type(Type& n) { walk_type(*this, n); }
void VisitMut::visit_ident(Tok&) {}
void VisitMut::visit_expr(Expr& n) { walk_expr(*this, n); }
void VisitMut::visit_pat(Pat& n) { walk_pat(*this, n); }
void VisitMut::visit_path(Path& n) { walk_path(*this, n); }
void VisitMut::visit_lifetime(Lifetime& n) { walk_lifetime(*this, n); }
void VisitMut::visit_block(Block& n) { walk_block(*this, n); }
void VisitMut::visit_stmt(Stmt& n) { walk_stmt(*this, n); }
void VisitMut::visit_item_fn(ItemFn& n) { walk_item_fn(*this, n); }
void VisitMut::visit_signature(Signature& n) { walk_signature(*this, n); }
void VisitMut::visit_generic_argument(GenericArgument& n) { walk_generic_argument(*this, n); }
void VisitMut::visit_bounds(Bounds& n) { walk_bounds(*this, n); }
void VisitMut::visit_macro(Macro& n) { walk_macro(*this, n); }

namespace {

// A child that may be absent.
void visit_child(VisitMut& v, Type* t) {
  if (t) v.visit_type(*t);
}
void visit_child(VisitMut& v, Pat* p) {
  if (p) v.visit_pat(*p);
}
void visit_child(VisitMut& v, Expr* e) {
  if (e) v.visit_expr(*e);
}

// Used for path segments and for the arguments of associated items alike.
void walk_angle_args(VisitMut& v, AngleArgs& a) {
  for (GenericArgument* g : a.args.items) v.visit_generic_argument(*g);
}

// Walks the parameters a binder declares, so declared names reach the same hooks as their uses,
// and a renaming visitor can treat both alike.
struct GenericParamWalker {
  VisitMut& v;
  void operator()(LifetimeParam& p) {
    v.visit_lifetime(p.lifetime);
    if (!p.bounds.empty()) v.visit_bounds(p.bounds);
  }
  // The default is visited before the bounds, although it is written after them: `T: Tr = D` gives
  // `T`, `D`, `Tr`.
  void operator()(TypeParam& p) {
    v.visit_ident(p.ident);
    visit_child(v, p.default_ty);
    if (!p.bounds.empty()) v.visit_bounds(p.bounds);
  }
  // `const N: usize = 3` gives `N` to `visit_ident`, `usize` to `visit_type` and `3` to
  // `visit_expr`.
  void operator()(ConstParam& p) {
    v.visit_ident(p.ident);
    visit_child(v, p.const_ty);
    visit_child(v, p.default_expr);
  }
};

void walk_generic_params(VisitMut& v, Punctuated<GenericParam*>& params) {
  for (GenericParam* p : params.items) visit(*p, GenericParamWalker{v});
}

void walk_bound_lifetimes(VisitMut& v, BoundLifetimes& b) { walk_generic_params(v, b.params); }

void walk_generics(VisitMut& v, Generics& g) { walk_generic_params(v, g.params); }

// For `for<'a> T: Tr<'a>` the binder's `'a` comes first, then `T`, then the bounds, so a hook sees
// a lifetime declared before it is used.
void walk_where_clause(VisitMut& v, WhereClause& w) {
  for (WherePredicate* p : w.predicates.items) {
    if (p->lifetimes) walk_bound_lifetimes(v, *p->lifetimes);
    if (auto* t = as<PredicateType>(p))
      visit_child(v, t->bounded);
    else if (auto* l = as<PredicateLifetime>(p))
      v.visit_lifetime(l->bounded);
    if (!p->bounds.empty()) v.visit_bounds(p->bounds);
  }
}

// A null type, meaning no return type is given, visits nothing.
void walk_return_type(VisitMut& v, ReturnType& r) { visit_child(v, r.ty); }

struct TypeWalker {
  VisitMut& v;
  void operator()(TypePath& n) {
    if (n.qself) walk_qself(v, *n.qself);
    v.visit_path(n.path);
  }
  void operator()(TypeReference& n) {
    if (n.lifetime) v.visit_lifetime(*n.lifetime);
    visit_child(v, n.elem);
  }
  void operator()(TypePtr& n) { visit_child(v, n.elem); }
  void operator()(TypeSlice& n) { visit_child(v, n.elem); }
  void operator()(TypeArray& n) {
    visit_child(v, n.elem);
    // The length is an expression, so this picks the overload that calls `visit_expr`; a visitor
    // that only cares about types still enters expressions here.
    visit_child(v, n.len);
  }
  void operator()(TypeTuple& n) {
    for (Type* t : n.elems.items) v.visit_type(*t);
  }
  void operator()(TypeParen& n) { visit_child(v, n.elem); }
  void operator()(TypeGroup& n) { visit_child(v, n.elem); }
  // Unlike the bounds of parameters and predicates, these are passed on without a test for
  // emptiness.
  void operator()(TypeImplTrait& n) { v.visit_bounds(n.bounds); }
  void operator()(TypeTraitObject& n) { v.visit_bounds(n.bounds); }
  void operator()(TypeBareFn& n) {
    if (n.lifetimes) walk_bound_lifetimes(v, *n.lifetimes);
    // Only the type of each parameter is walked.
    for (BareFnArg& a : n.inputs.items) visit_child(v, a.ty);
    walk_return_type(v, n.output);
  }
  void operator()(TypeNever&) {}
  void operator()(TypeInfer&) {}
  void operator()(TypeMacro& n) { v.visit_macro(n.mac); }
  void operator()(TypeVerbatim&) {}
};

// The identifier a shorthand field pattern binds (`x`, `ref mut x`, `box x`).
Tok* shorthand_binding(Pat& p) {
  if (auto* i = as<PatIdent>(p)) return &i->ident;
  if (auto* b = as<PatBox>(p); b && b->pat) return shorthand_binding(*b->pat);
  // Any other pattern has no single name to copy, and the caller then leaves the field's member as
  // it is. A non-null result points into the pattern itself, so it shows rewrites already made
  // there.
  return nullptr;
}

struct PatWalker {
  VisitMut& v;
  void elems(Punctuated<Pat*>& ps) {
    for (Pat* p : ps.items) v.visit_pat(*p);
  }
  void qpath(QSelf* qself, Path& path) {
    if (qself) walk_qself(v, *qself);
    v.visit_path(path);
  }
  // In `n @ 1..=5` the name is visited first, then the range as the subpattern.
  void operator()(PatIdent& n) {
    v.visit_ident(n.ident);
    visit_child(v, n.subpat);
  }
  void operator()(PatReference& n) { visit_child(v, n.pat); }
  void operator()(PatStruct& n) {
    qpath(n.qself, n.path);
    for (FieldPat& f : n.fields.items) {
      // With a colon the two sides are independent: in `S { a: b }`, `a` goes to `visit_ident` and
      // `b` to `visit_pat`. An index member such as `0` is skipped.
      if (f.colon) {
        if (f.member->is_ident()) v.visit_ident(f.member);
        visit_child(v, f.pat);
      } else if (f.pat) {
        // Shorthand: the field name is the binding, visited once through
        // the pattern; the member follows whatever the binding became.
        v.visit_pat(*f.pat);
        // This must follow the visit, or the old name would be copied. If a hook turns `x` into
        // `y`, `S { ref x }` ends with both binding and member `y`.
        if (Tok* b = shorthand_binding(*f.pat)) f.member = *b;
      }
    }
  }
  void operator()(PatTuple& n) { elems(n.elems); }
  void operator()(PatTupleStruct& n) {
    qpath(n.qself, n.path);
    elems(n.elems);
  }
  void operator()(PatParen& n) { visit_child(v, n.pat); }
  void operator()(PatGroup& n) { visit_child(v, n.pat); }
  void operator()(PatSlice& n) { elems(n.elems); }
  void operator()(PatWild&) {}
  void operator()(PatRest&) {}
  void operator()(PatOr& n) { elems(n.cases); }
  // The literal is stored as an expression, so it arrives at `visit_expr`.
  void operator()(PatLit& n) { visit_child(v, n.expr); }
  // Either bound may be missing, as in `1..`.
  void operator()(PatRange& n) {
    visit_child(v, n.start);
    visit_child(v, n.end);
  }
  void operator()(PatPath& n) { qpath(n.qself, n.path); }
  void operator()(PatConst& n) {
    if (n.block) v.visit_block(*n.block);
  }
  void operator()(PatMacro& n) { v.visit_macro(n.mac); }
  void operator()(PatBox& n) { visit_child(v, n.pat); }
  void operator()(PatType& n) {
    visit_child(v, n.pat);
    visit_child(v, n.ty);
  }
  void operator()(PatVerbatim&) {}
};

struct GenericArgumentWalker {
  VisitMut& v;
  void operator()(LifetimeArg& n) { v.visit_lifetime(n.lifetime); }
  void operator()(TypeArg& n) { visit_child(v, n.ty); }
  void operator()(ConstArg& n) { visit_child(v, n.expr); }
  // An associated item constraint: its name and own arguments, then what it
  // binds.
  void assoc(Tok& ident, AngleArgs* args) {
    v.visit_ident(ident);
    if (args) walk_angle_args(v, *args);
  }
  void operator()(AssocType& n) {
    assoc(n.ident, n.assoc_args);
    visit_child(v, n.ty);
  }
  void operator()(AssocConst& n) {
    assoc(n.ident, n.assoc_args);
    visit_child(v, n.expr);
  }
  // For `Item: Tr` the name is visited, then the bounds; there is no bound value to walk as in the
  // other two forms.
  void operator()(Constraint& n) {
    assoc(n.ident, n.assoc_args);
    if (!n.bounds.empty()) v.visit_bounds(n.bounds);
  }
};

struct BoundWalker {
  VisitMut& v;
  void operator()(TraitBound& n) {
    if (n.lifetimes) walk_bound_lifetimes(v, *n.lifetimes);
    v.visit_path(n.path);
  }
  void operator()(LifetimeBound& n) { v.visit_lifetime(n.lifetime); }
  void operator()(PreciseCapture&) {}
  // A grouped bound holds a type, so it is reported through `visit_type` and not as a bound.
  void operator()(GroupBound& n) { visit_child(v, n.ty); }
};

}  // namespace

void walk_type(VisitMut& v, Type& n) { visit(n, TypeWalker{v}); }

void walk_pat(VisitMut& v, Pat& n) { visit(n, PatWalker{v}); }

// Each segment's name precedes its arguments: `Vec<T>` gives `Vec`, `T`, and `Fn(A) -> B` gives
// `Fn`, `A`, `B`. A segment with neither argument form yields just its name.
void walk_path(VisitMut& v, Path& n) {
  for (PathSegment& s : n.segments.items) {
    v.visit_ident(s.ident);
    if (auto* a = as<AngleArgs>(s.args)) {
      walk_angle_args(v, *a);
    } else if (auto* p = as<ParenArgs>(s.args)) {
      for (Type* t : p->inputs.items) v.visit_type(*t);
      walk_return_type(v, p->output);
    }
  }
}

// For `<T as Tr>::X` this visits `T`, then `Tr`; without `as` the trait path is null. The path
// after it is left to the caller.
void walk_qself(VisitMut& v, QSelf& n) {
  visit_child(v, n.ty);
  if (n.trait_path) v.visit_path(*n.trait_path);
}

// Lifetime names end up in `visit_ident` too, so a visitor that must tell them from ordinary names
// has to override `visit_lifetime`.
void walk_lifetime(VisitMut& v, Lifetime& n) { v.visit_ident(n.ident); }

void walk_generic_argument(VisitMut& v, GenericArgument& n) { visit(n, GenericArgumentWalker{v}); }

// Single bounds have no hook of their own; an override can step in at the whole list or at the
// paths, lifetimes and types inside.
void walk_bounds(VisitMut& v, Bounds& n) {
  for (TypeParamBound* b : n.items) visit(*b, BoundWalker{v});
}

void walk_macro(VisitMut& v, Macro& n) { v.visit_path(n.path); }

void walk_signature(VisitMut& v, Signature& n) {
  v.visit_ident(n.ident);
  walk_generics(v, n.generics);
  for (FnArg& a : n.inputs.items) {
    if (a.is_receiver) {
      if (a.lifetime) v.visit_lifetime(*a.lifetime);
      // The `self` token goes through `visit_ident` like any other name, so a renaming hook has to
      // expect it.
      v.visit_ident(a.self_kw);
    } else {
      visit_child(v, a.pat);
    }
    // Shared by both kinds of parameter; the null test in `visit_child` covers one that carries no
    // type.
    visit_child(v, a.ty);
  }
  walk_return_type(v, n.output);
  if (n.where_clause) walk_where_clause(v, *n.where_clause);
}

// The signature is finished before the body, so a hook knows the generics and parameters when the
// block is entered. A function without a body has a null block.
void walk_item_fn(VisitMut& v, ItemFn& n) {
  v.visit_signature(n.sig);
  if (n.block) v.visit_block(*n.block);
}

}  // namespace wendle::syntax

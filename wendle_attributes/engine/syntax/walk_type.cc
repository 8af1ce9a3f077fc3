// The walker's default hooks, and its walks over types, paths, generic
// arguments, bounds, patterns, lifetimes, macros, signatures and function
// items. Expressions, blocks and statements are walked in walk_expr.cc.
#include "syntax/visit.h"

namespace wendle::syntax {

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

void visit_type_box(VisitMut& v, Box<Type>& t) {
  if (t) v.visit_type(*t);
}
void visit_pat_box(VisitMut& v, Box<Pat>& p) {
  if (p) v.visit_pat(*p);
}
void visit_expr_box(VisitMut& v, Box<Expr>& e) {
  if (e) v.visit_expr(*e);
}

void walk_angle_args(VisitMut& v, AngleArgs& a) {
  for (GenericArgument& g : a.args.items) v.visit_generic_argument(g);
}

void walk_generic_param(VisitMut& v, GenericParam& p) {
  switch (p.kind) {
    case GenericParam::Kind::Lifetime:
      v.visit_lifetime(p.lifetime);
      break;
    case GenericParam::Kind::Type:
      v.visit_ident(p.ident);
      visit_type_box(v, p.default_ty);
      break;
    case GenericParam::Kind::Const:
      v.visit_ident(p.ident);
      visit_type_box(v, p.const_ty);
      visit_expr_box(v, p.default_expr);
      break;
  }
  if (!p.bounds.empty()) v.visit_bounds(p.bounds);
}

void walk_bound_lifetimes(VisitMut& v, BoundLifetimes& b) {
  for (GenericParam& p : b.params.items) walk_generic_param(v, p);
}

void walk_generics(VisitMut& v, Generics& g) {
  for (GenericParam& p : g.params.items) walk_generic_param(v, p);
}

void walk_where_clause(VisitMut& v, WhereClause& w) {
  for (WherePredicate& p : w.predicates.items) {
    if (p.lifetimes) walk_bound_lifetimes(v, *p.lifetimes);
    if (auto* t = std::get_if<Box<Type>>(&p.bounded))
      visit_type_box(v, *t);
    else
      v.visit_lifetime(std::get<Lifetime>(p.bounded));
    if (!p.bounds.empty()) v.visit_bounds(p.bounds);
  }
}

void walk_return_type(VisitMut& v, ReturnType& r) { visit_type_box(v, r.ty); }

struct TypeWalker {
  VisitMut& v;
  void operator()(TypePath& n) {
    if (n.qself) walk_qself(v, *n.qself);
    v.visit_path(n.path);
  }
  void operator()(TypeReference& n) {
    if (n.lifetime) v.visit_lifetime(*n.lifetime);
    visit_type_box(v, n.elem);
  }
  void operator()(TypePtr& n) { visit_type_box(v, n.elem); }
  void operator()(TypeSlice& n) { visit_type_box(v, n.elem); }
  void operator()(TypeArray& n) {
    visit_type_box(v, n.elem);
    visit_expr_box(v, n.len);
  }
  void operator()(TypeTuple& n) {
    for (Type& t : n.elems.items) v.visit_type(t);
  }
  void operator()(TypeParen& n) { visit_type_box(v, n.elem); }
  void operator()(TypeGroup& n) { visit_type_box(v, n.elem); }
  void operator()(TypeImplTrait& n) { v.visit_bounds(n.bounds); }
  void operator()(TypeTraitObject& n) { v.visit_bounds(n.bounds); }
  void operator()(TypeBareFn& n) {
    if (n.lifetimes) walk_bound_lifetimes(v, *n.lifetimes);
    for (BareFnArg& a : n.inputs.items) visit_type_box(v, a.ty);
    walk_return_type(v, n.output);
  }
  void operator()(TypeNever&) {}
  void operator()(TypeInfer&) {}
  void operator()(TypeMacro& n) { v.visit_macro(n.mac); }
  void operator()(TypeVerbatim&) {}
};

// The identifier a shorthand field pattern binds (`x`, `ref mut x`, `box x`).
Tok* shorthand_binding(Pat& p) {
  if (auto* i = std::get_if<PatIdent>(&p.v)) return &i->ident;
  if (auto* b = std::get_if<PatBox>(&p.v); b && b->pat) return shorthand_binding(*b->pat);
  return nullptr;
}

struct PatWalker {
  VisitMut& v;
  void elems(Punctuated<Pat>& ps) {
    for (Pat& p : ps.items) v.visit_pat(p);
  }
  void qpath(std::optional<QSelf>& qself, Path& path) {
    if (qself) walk_qself(v, *qself);
    v.visit_path(path);
  }
  void operator()(PatIdent& n) {
    v.visit_ident(n.ident);
    visit_pat_box(v, n.subpat);
  }
  void operator()(PatReference& n) { visit_pat_box(v, n.pat); }
  void operator()(PatStruct& n) {
    qpath(n.qself, n.path);
    for (FieldPat& f : n.fields.items) {
      if (f.colon) {
        if (f.member.is_ident()) v.visit_ident(f.member);
        visit_pat_box(v, f.pat);
      } else if (f.pat) {
        // Shorthand: the field name is the binding, visited once through
        // the pattern; the member follows whatever the binding became.
        v.visit_pat(*f.pat);
        if (Tok* b = shorthand_binding(*f.pat)) f.member = *b;
      }
    }
  }
  void operator()(PatTuple& n) { elems(n.elems); }
  void operator()(PatTupleStruct& n) {
    qpath(n.qself, n.path);
    elems(n.elems);
  }
  void operator()(PatParen& n) { visit_pat_box(v, n.pat); }
  void operator()(PatGroup& n) { visit_pat_box(v, n.pat); }
  void operator()(PatSlice& n) { elems(n.elems); }
  void operator()(PatWild&) {}
  void operator()(PatRest&) {}
  void operator()(PatOr& n) { elems(n.cases); }
  void operator()(PatLit& n) { visit_expr_box(v, n.expr); }
  void operator()(PatRange& n) {
    visit_expr_box(v, n.start);
    visit_expr_box(v, n.end);
  }
  void operator()(PatPath& n) { qpath(n.qself, n.path); }
  void operator()(PatConst& n) {
    if (n.block) v.visit_block(*n.block);
  }
  void operator()(PatMacro& n) { v.visit_macro(n.mac); }
  void operator()(PatBox& n) { visit_pat_box(v, n.pat); }
  void operator()(PatType& n) {
    visit_pat_box(v, n.pat);
    visit_type_box(v, n.ty);
  }
  void operator()(PatVerbatim&) {}
};

}  // namespace

void walk_type(VisitMut& v, Type& n) { std::visit(TypeWalker{v}, n.v); }

void walk_pat(VisitMut& v, Pat& n) { std::visit(PatWalker{v}, n.v); }

void walk_path(VisitMut& v, Path& n) {
  for (PathSegment& s : n.segments.items) {
    v.visit_ident(s.ident);
    if (auto* a = std::get_if<AngleArgs>(&s.args)) {
      walk_angle_args(v, *a);
    } else if (auto* p = std::get_if<ParenArgs>(&s.args)) {
      for (Type& t : p->inputs.items) v.visit_type(t);
      walk_return_type(v, p->output);
    }
  }
}

void walk_qself(VisitMut& v, QSelf& n) {
  visit_type_box(v, n.ty);
  if (n.trait_path) v.visit_path(*n.trait_path);
}

void walk_lifetime(VisitMut& v, Lifetime& n) { v.visit_ident(n.ident); }

void walk_generic_argument(VisitMut& v, GenericArgument& n) {
  using K = GenericArgument::Kind;
  switch (n.kind) {
    case K::Lifetime:
      v.visit_lifetime(n.lifetime);
      return;
    case K::Type:
      visit_type_box(v, n.ty);
      return;
    case K::Const:
      visit_expr_box(v, n.expr);
      return;
    case K::AssocType:
    case K::AssocConst:
    case K::Constraint:
      v.visit_ident(n.ident);
      if (n.assoc_args) walk_angle_args(v, *n.assoc_args);
      visit_type_box(v, n.ty);
      visit_expr_box(v, n.expr);
      if (!n.bounds.empty()) v.visit_bounds(n.bounds);
      return;
  }
}

void walk_bounds(VisitMut& v, Bounds& n) {
  for (TypeParamBound& b : n.items) {
    if (auto* t = std::get_if<TraitBound>(&b.v)) {
      if (t->lifetimes) walk_bound_lifetimes(v, *t->lifetimes);
      v.visit_path(t->path);
    } else if (auto* l = std::get_if<Lifetime>(&b.v)) {
      v.visit_lifetime(*l);
    } else if (auto* ty = std::get_if<Box<Type>>(&b.v)) {
      visit_type_box(v, *ty);
    }
  }
}

void walk_macro(VisitMut& v, Macro& n) { v.visit_path(n.path); }

void walk_signature(VisitMut& v, Signature& n) {
  v.visit_ident(n.ident);
  walk_generics(v, n.generics);
  for (FnArg& a : n.inputs.items) {
    if (a.is_receiver) {
      if (a.lifetime) v.visit_lifetime(*a.lifetime);
      v.visit_ident(a.self_kw);
    } else {
      visit_pat_box(v, a.pat);
    }
    visit_type_box(v, a.ty);
  }
  walk_return_type(v, n.output);
  if (n.where_clause) walk_where_clause(v, *n.where_clause);
}

void walk_item_fn(VisitMut& v, ItemFn& n) {
  v.visit_signature(n.sig);
  if (n.block) v.visit_block(*n.block);
}

}  // namespace wendle::syntax

// Printing of types, bounds, generic parameters and where clauses.
#include "syntax/print.h"

namespace wendle::syntax {

namespace {

struct TypePrinter {
  TokenStreamBuilder& out;

  void operator()(const TypePath& n) {
    if (n.qself)
      print(*n.qself, n.path, out);
    else
      print(n.path, out);
  }
  void operator()(const TypeReference& n) {
    out.push(n.amp);
    if (n.lifetime) print(*n.lifetime, out);
    if (n.mut_kw) out.push(*n.mut_kw);
    print(*n.elem, out);
  }
  void operator()(const TypePtr& n) {
    out.push(n.star);
    out.push(n.const_or_mut);
    print(*n.elem, out);
  }
  void operator()(const TypeSlice& n) {
    print_group(n.bracket, out, [&](TokenStreamBuilder& b) { print(*n.elem, b); });
  }
  void operator()(const TypeArray& n) {
    print_group(n.bracket, out, [&](TokenStreamBuilder& b) {
      print(*n.elem, b);
      b.push(n.semi);
      print(*n.len, b);
    });
  }
  void operator()(const TypeTuple& n) {
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print(n.elems, b); });
  }
  void operator()(const TypeParen& n) {
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print(*n.elem, b); });
  }
  void operator()(const TypeGroup& n) {
    print_group(n.group, out, [&](TokenStreamBuilder& b) { print(*n.elem, b); });
  }
  void operator()(const TypeImplTrait& n) {
    out.push(n.impl_kw);
    print(n.bounds, out);
  }
  void operator()(const TypeTraitObject& n) {
    if (n.dyn_kw) out.push(*n.dyn_kw);
    print(n.bounds, out);
  }
  void operator()(const TypeBareFn& n) {
    if (n.lifetimes) print(*n.lifetimes, out);
    if (n.unsafe_kw) out.push(*n.unsafe_kw);
    if (n.abi) print(*n.abi, out);
    out.push(n.fn_kw);
    print_group(n.paren, out, [&](TokenStreamBuilder& b) {
      for (size_t i = 0; i < n.inputs.items.size(); ++i) {
        const BareFnArg& a = n.inputs.items[i];
        print(a.attrs, b);
        if (a.name) {
          b.push(a.name->first);
          b.push(a.name->second);
        }
        print(*a.ty, b);
        if (i < n.inputs.seps.size() && n.inputs.seps[i]) b.push(*n.inputs.seps[i]);
      }
      if (n.variadic) {
        print(n.variadic->first, b);
        print(n.variadic->second, b);
      }
      if (n.variadic_comma) b.push(*n.variadic_comma);
    });
    print(n.output, out);
  }
  void operator()(const TypeNever& n) { out.push(n.bang); }
  void operator()(const TypeInfer& n) { out.push(n.underscore); }
  void operator()(const TypeMacro& n) { print(n.mac, out); }
  void operator()(const TypeVerbatim& n) { out.append(n.tokens); }
};

void print_trait_bound_contents(const TraitBound& n, TokenStreamBuilder& out) {
  if (n.lifetimes && n.lifetimes_first) print(*n.lifetimes, out);
  for (const Tok& m : n.modifiers) out.push(m);
  if (n.lifetimes && !n.lifetimes_first) print(*n.lifetimes, out);
  print(n.path, out);
}

}  // namespace

void print(const Type& n, TokenStreamBuilder& out) { std::visit(TypePrinter{out}, n.v); }

void print(const ReturnType& n, TokenStreamBuilder& out) {
  if (!n.arrow) return;
  print(*n.arrow, out);
  if (n.ty) print(*n.ty, out);
}

void print(const TypeParamBound& n, TokenStreamBuilder& out) {
  if (auto* t = std::get_if<TraitBound>(&n.v)) {
    if (t->paren)
      print_group(*t->paren, out, [&](TokenStreamBuilder& b) { print_trait_bound_contents(*t, b); });
    else
      print_trait_bound_contents(*t, out);
  } else if (auto* l = std::get_if<Lifetime>(&n.v)) {
    print(*l, out);
  } else if (auto* p = std::get_if<PreciseCapture>(&n.v)) {
    out.push(p->use_kw);
    for (const Tok& t : p->tokens) out.push(t);
  } else if (auto* ty = std::get_if<Box<Type>>(&n.v)) {
    if (*ty) print(**ty, out);
  }
}

void print(const Bounds& n, TokenStreamBuilder& out) {
  for (size_t i = 0; i < n.items.size(); ++i) {
    print(n.items[i], out);
    if (i < n.seps.size() && n.seps[i]) out.push(*n.seps[i]);
  }
}

void print(const GenericParam& n, TokenStreamBuilder& out) {
  print(n.attrs, out);
  switch (n.kind) {
    case GenericParam::Kind::Lifetime:
      print(n.lifetime, out);
      if (n.colon) out.push(*n.colon);
      print(n.bounds, out);
      return;
    case GenericParam::Kind::Type:
      out.push(n.ident);
      if (n.colon) out.push(*n.colon);
      print(n.bounds, out);
      if (n.eq) out.push(*n.eq);
      if (n.default_ty) print(*n.default_ty, out);
      return;
    case GenericParam::Kind::Const:
      if (n.const_kw) out.push(*n.const_kw);
      out.push(n.ident);
      if (n.colon) out.push(*n.colon);
      if (n.const_ty) print(*n.const_ty, out);
      if (n.eq) out.push(*n.eq);
      if (n.default_expr) print(*n.default_expr, out);
      return;
  }
}

void print(const BoundLifetimes& n, TokenStreamBuilder& out) {
  out.push(n.for_kw);
  out.push(n.lt);
  print(n.params, out);
  out.push(n.gt);
}

void print(const Generics& n, TokenStreamBuilder& out) {
  if (!n.lt) return;
  out.push(*n.lt);
  print(n.params, out);
  if (n.gt) out.push(*n.gt);
}

void print(const WhereClause& n, TokenStreamBuilder& out) {
  out.push(n.where_kw);
  for (size_t i = 0; i < n.predicates.items.size(); ++i) {
    const WherePredicate& p = n.predicates.items[i];
    if (p.lifetimes) print(*p.lifetimes, out);
    if (auto* t = std::get_if<Box<Type>>(&p.bounded)) {
      if (*t) print(**t, out);
    } else {
      print(std::get<Lifetime>(p.bounded), out);
    }
    out.push(p.colon);
    print(p.bounds, out);
    if (i < n.predicates.seps.size() && n.predicates.seps[i]) out.push(*n.predicates.seps[i]);
  }
}

}  // namespace wendle::syntax

// Printing of types, bounds, generic parameters and where clauses; every
// type is first offered to the builder's substitution, if it carries one.
#include "syntax/print.h"

namespace wendle::syntax {

namespace {

// Runs only for a type that the substitution left alone. Element types go back through
// `print(const Type&)` instead of being visited directly, so each nested type is offered for
// replacement in turn.
struct TypePrinter {
  TokenStreamBuilder& out;

  void operator()(const TypePath& n) { print(n.qself, n.path, out); }
  void operator()(const TypeReference& n) {
    out.push(*n.amp);
    print(n.lifetime, out);
    print(n.mut_kw, out);
    print(n.elem, out);
  }
  void operator()(const TypePtr& n) {
    out.push(*n.star);
    out.push(*n.const_or_mut);
    print(n.elem, out);
  }
  void operator()(const TypeSlice& n) {
    print_group(n.bracket, out, [&](TokenStreamBuilder& b) { print(n.elem, b); });
  }
  // The `;` and the length belong to the bracket's contents: `[u8; 4]` is a single tree holding
  // three.
  void operator()(const TypeArray& n) {
    print_group(n.bracket, out, [&](TokenStreamBuilder& b) {
      print(n.elem, b);
      b.push(*n.semi);
      print(n.len, b);
    });
  }
  // The elements bring their separators along, so the one-element tuple `(T,)` keeps the comma
  // that sets it apart from the parenthesized type `(T)`.
  void operator()(const TypeTuple& n) {
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print(n.elems, b); });
  }
  void operator()(const TypeParen& n) {
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print(n.elem, b); });
  }
  // If the element is replaced, the group is rebuilt around the replacement, so the new type stays
  // delimited as the old one was.
  void operator()(const TypeGroup& n) {
    print_group(n.group, out, [&](TokenStreamBuilder& b) { print(n.elem, b); });
  }
  void operator()(const TypeImplTrait& n) {
    out.push(*n.impl_kw);
    print(n.bounds, out);
  }
  // `dyn_kw` may be unset, as in the 2015 form `Box<Trait>`; then only the bounds are printed.
  void operator()(const TypeTraitObject& n) {
    print(n.dyn_kw, out);
    print(n.bounds, out);
  }
  void operator()(const TypeBareFn& n) {
    print(n.lifetimes, out);
    print(n.unsafe_kw, out);
    print(n.abi, out);
    out.push(*n.fn_kw);
    print_group(n.paren, out, [&](TokenStreamBuilder& b) {
      // The name and its colon are optional, so both `fn(x: u8)` and `fn(u8)` come out as written.
      for (size_t i = 0; i < n.inputs.items.size(); ++i) {
        const BareFnArg& a = n.inputs.items[i];
        print(a.attrs, b);
        print(a.name, b);
        print(a.colon, b);
        print(a.ty, b);
        print(n.inputs.sep(i), b);
      }
      if (n.variadic) {
        print(n.variadic->attrs, b);
        print(n.variadic->dots, b);
      }
      // This is the comma after the `...`; one before it is the separator of the last input.
      print(n.variadic_comma, b);
    });
    print(n.output, out);
  }
  void operator()(const TypeNever& n) { out.push(*n.bang); }
  void operator()(const TypeInfer& n) { out.push(*n.underscore); }
  void operator()(const TypeMacro& n) { print(n.mac, out); }
  void operator()(const TypeVerbatim& n) { print(n.tokens, out); }
};

// The binder may stand on either side of the modifiers, and `lifetimes_first` records which.
// Exactly one of the two tests passes, so it is printed once and in its source place, which the
// unchanged-group check depends on.
void print_trait_bound_contents(const TraitBound& n, TokenStreamBuilder& out) {
  if (n.lifetimes_first) print(n.lifetimes, out);
  for (Tok m : n.modifiers) out.push(*m);
  if (!n.lifetimes_first) print(n.lifetimes, out);
  print(n.path, out);
}

struct BoundPrinter {
  TokenStreamBuilder& out;

  void operator()(const TraitBound& n) {
    if (n.paren)
      print_group(n.paren, out, [&](TokenStreamBuilder& b) { print_trait_bound_contents(n, b); });
    else
      print_trait_bound_contents(n, out);
  }
  void operator()(const LifetimeBound& n) { print(n.lifetime, out); }
  // What follows `use` is kept as a flat list of tokens, so names in it are not offered to a
  // substitution.
  void operator()(const PreciseCapture& n) {
    out.push(*n.use_kw);
    for (Tok t : n.tokens) out.push(*t);
  }
  void operator()(const GroupBound& n) { print(n.ty, out); }
};

struct GenericParamPrinter {
  TokenStreamBuilder& out;

  void operator()(const LifetimeParam& n) {
    print(n.lifetime, out);
    print(n.colon, out);
    print(n.bounds, out);
  }
  // The default comes after the bounds, as in `T: Clone = u8`. A parameter's attributes are
  // already out by then, printed by `print(const GenericParam&)`.
  void operator()(const TypeParam& n) {
    out.push(*n.ident);
    print(n.colon, out);
    print(n.bounds, out);
    print(n.eq, out);
    print(n.default_ty, out);
  }
  void operator()(const ConstParam& n) {
    print(n.const_kw, out);
    out.push(*n.ident);
    print(n.colon, out);
    print(n.const_ty, out);
    print(n.eq, out);
    print(n.default_expr, out);
  }
};

}  // namespace

// Every type printed through this overload passes here. `print_instead` must append nothing when
// it returns false, since the usual printing then follows and both would end up in the output.
void print(const Type& n, TokenStreamBuilder& out) {
  if (const TypeSubstitution* s = out.substitution(); s && s->print_instead(n, out)) return;
  visit(n, TypePrinter{out});
}

// Without an arrow nothing is printed, whatever `ty` holds.
void print(const ReturnType& n, TokenStreamBuilder& out) {
  if (!n.arrow) return;
  print(n.arrow, out);
  print(n.ty, out);
}

void print(const TypeParamBound& n, TokenStreamBuilder& out) { visit(n, BoundPrinter{out}); }

// The separator is asked for after the last bound as well, so a trailing `+` is kept.
void print(const Bounds& n, TokenStreamBuilder& out) {
  for (size_t i = 0; i < n.items.size(); ++i) {
    print(n.items[i], out);
    print(n.sep(i), out);
  }
}

void print(const GenericParam& n, TokenStreamBuilder& out) {
  print(n.attrs, out);
  visit(n, GenericParamPrinter{out});
}

void print(const BoundLifetimes& n, TokenStreamBuilder& out) {
  out.push(*n.for_kw);
  out.push(*n.lt);
  print(n.params, out);
  out.push(*n.gt);
}

// An unset `lt` means there is no parameter list at all; an empty `<>` still prints both brackets.
void print(const Generics& n, TokenStreamBuilder& out) {
  if (!n.lt) return;
  out.push(*n.lt);
  print(n.params, out);
  print(n.gt, out);
}

// Each predicate prints as its optional `for<...>` binder, the bounded type or lifetime, the
// colon, the bounds and the separator. In `for<'a> F: Fn(&'a T),` the bounded type `F` may be
// replaced by a substitution, while a bounded lifetime is never offered to one.
void print(const WhereClause& n, TokenStreamBuilder& out) {
  out.push(*n.where_kw);
  for (size_t i = 0; i < n.predicates.items.size(); ++i) {
    const WherePredicate& p = *n.predicates.items[i];
    print(p.lifetimes, out);
    if (auto* t = as<PredicateType>(p))
      print(t->bounded, out);
    else if (auto* l = as<PredicateLifetime>(p))
      print(l->bounded, out);
    out.push(*p.colon);
    print(p.bounds, out);
    print(n.predicates.sep(i), out);
  }
}

}  // namespace wendle::syntax

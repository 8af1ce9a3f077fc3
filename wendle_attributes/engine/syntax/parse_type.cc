// Types and bounds.
//
// `allow_plus` follows the two type productions: `Type` may be a bound list
// (`dyn A + B`, `impl A + 'a`, bare `A + Send`), `TypeNoBounds` may not, and
// then a `+` is left for the caller (`&dyn A`, `x as T + 1`, `fn() -> T`).

#include "syntax/parse.h"
#include "syntax/parse_detail.h"
#include "syntax/parse_util.h"

namespace wendle::syntax {

// Types, bounds and return types recurse through this one function, so it is declared ahead of the
// helpers that need it. It looks at the next token tree and picks a helper, which reads its own
// part and then, if `allow_plus` holds, may go on to collect `+` bounds. Element types come back
// in through parse_type or parse_type_no_plus, which differ just in that flag, and the flag is
// what decides who gets a following `+`.
static Result<Type*> parse_type_impl(Cursor& c, bool allow_plus);

Result<Type*> parse_type(Cursor& c) { return parse_type_impl(c, true); }
Result<Type*> parse_type_no_plus(Cursor& c) { return parse_type_impl(c, false); }

// Looks ahead without consuming anything. parse_more_bounds relies on it to tell a trailing `+`
// from one with a bound behind it, and parse_type_impl to check that a `'` really opens a
// lifetime. `use` counts only in front of `<`, the form that parse_bound reads as a capture list.
bool is_bound_start(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (peek_lifetime(c) || t->is_punct('?') || t->is_punct('~') || c.is_op("::")) return true;
  if (t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::None)) return true;
  if (t->is_ident("for") || t->is_ident("const") || t->is_ident("async")) return true;
  if (t->is_ident("use")) return c.is_punct('<', 1);
  return is_path_segment_ident(*t);
}

// A `+` joined to `=` is the operator `+=` and belongs to the surrounding code, so it must not be
// taken as a separator of bounds.
static bool at_plus(const Cursor& c) { return c.is_punct('+') && !c.is_op("+="); }

// TraitBound without its parentheses:
//   ForLifetimes? ( `?` | `~` `const` | `const` | `async` )* ForLifetimes? TypePath
// `lifetimes` is a `for<...>` the caller has read already.
WENDLE_NOINLINE static Result<TraitBound*> parse_trait_bound_after(Cursor& c, BoundLifetimes* lifetimes) {
  auto* b = c.make<TraitBound>();
  if (lifetimes) {
    b->lifetimes = lifetimes;
    // Records that `for<...>` stood before the modifiers, as in `for<'a> ?A`, because `lifetimes`
    // alone cannot tell that from `?for<'a> A`.
    b->lifetimes_first = true;
  } else if (c.is_ident("for")) {
    WENDLE_TRY(b->lifetimes, parse_bound_lifetimes(c));
    b->lifetimes_first = true;
  }
  SliceBuilder<Tok> modifiers;
  // Takes modifiers until none matches, without checking order or repetition: `?async Fn()` gives
  // two tokens, and `~const A` also gives two. `const` and `async` count only if a path or `?`
  // comes next, and `~` only together with `const`.
  while (true) {
    if (c.is_punct('?') || c.is_punct('!')) {
      modifiers.push_back(c.bump());
    } else if (c.is_punct('~') && c.is_ident("const", 1)) {
      modifiers.push_back(c.bump());
      modifiers.push_back(c.bump());
    } else if ((c.is_ident("const") || c.is_ident("async")) && (peek_path_start(c, 1) || c.is_punct('?', 1))) {
      modifiers.push_back(c.bump());
    } else {
      break;
    }
  }
  b->modifiers = c.arena().slice(modifiers);
  // The second place for the binder, after the modifiers. It is read only if none was found
  // before, so one written in front is not overwritten.
  if (!b->lifetimes && c.is_ident("for")) {
    WENDLE_TRY(b->lifetimes, parse_bound_lifetimes(c));
  }
  WENDLE_TRY(b->path, parse_path(c, PathStyle::Type));
  return b;
}

// TraitBound: `?`? ForLifetimes? TypePath
static Result<TraitBound*> parse_trait_bound(Cursor& c) { return parse_trait_bound_after(c, nullptr); }

// UseBound: `use` `<` ( ( Lifetime | IDENTIFIER | `Self` ) `,` )* ... `>`
static Result<PreciseCapture*> parse_precise_capture(Cursor& c) {
  auto* p = c.make<PreciseCapture>();
  // The caller has already seen `use` followed by `<`, so both tokens are taken here without a
  // check.
  p->use_kw = c.bump();
  SliceBuilder<Tok> tokens;
  tokens.push_back(c.bump());  // `<`
  // The list is kept as flat tokens, angle brackets included: `use<'a, T>` stores `<`, `'`, `a`,
  // `,`, `T`, `>`. Running out of tokens before `>` is an error, which also keeps the loop from
  // spinning at the end of input.
  while (!c.is_punct('>')) {
    const TokenTree* t = c.peek();
    if (!t) return c.error("expected `>`");
    if (!(t->is_ident() || t->is_punct('\'') || t->is_punct(','))) return c.error("unexpected token");
    tokens.push_back(c.bump());
  }
  tokens.push_back(c.bump());
  p->tokens = c.arena().slice(tokens);
  return p;
}

// TypeParamBound: Lifetime | TraitBound | `(` TraitBound `)` | UseBound
WENDLE_NOINLINE static Result<TypeParamBound*> parse_bound(Cursor& c) {
  // An invisible group below leads back through parse_type and can reach this function again, so
  // the depth is checked here too.
  WENDLE_NESTING(c);
  if (peek_lifetime(c)) {
    auto* l = c.make<LifetimeBound>();
    WENDLE_TRY(l->lifetime, parse_lifetime(c));
    return l;
  }
  if (c.is_ident("use") && c.is_punct('<', 1)) {
    WENDLE_TRY(PreciseCapture* p, parse_precise_capture(c));
    return p;
  }
  if (c.is_group(Delimiter::None)) {
    auto* g = c.make<TypeGroup>();
    // The inner cursor has to be taken while `c` still stands on the group; the later bump then
    // steps over the group as a whole.
    Cursor inner = c.enter();
    WENDLE_TRY(g->elem, parse_all(inner, parse_type));
    g->group = c.bump();
    auto* b = c.make<GroupBound>();
    b->ty = g;
    return b;
  }
  if (c.is_group(Delimiter::Parenthesis)) {
    Cursor inner = c.enter();
    WENDLE_TRY(TraitBound* b, parse_all(inner, parse_trait_bound));
    // The parentheses are stored on the bound itself, so `(A)` as a bound needs no wrapper node.
    b->paren = c.bump();
    return b;
  }
  WENDLE_TRY(TraitBound* b, parse_trait_bound(c));
  return b;
}

// more_bounds: ( `+` TypeParamBound )* `+`?
Status parse_more_bounds(Cursor& c, PunctuatedBuilder<TypeParamBound*>& bounds) {
  // `items` and `seps` run in parallel, and the last separator stays blank until a `+` fills it.
  // Callers must therefore have pushed one bound and one blank separator first, or `back()` would
  // be called on an empty list. For `A + B +` the first `+` fills the slot of `A`, `B` is added
  // with a blank slot, and the second `+` fills that one before the loop stops.
  while (at_plus(c)) {
    bounds.seps.back() = c.bump();
    if (!is_bound_start(c)) break;  // a trailing `+`
    WENDLE_TRY(TypeParamBound* b, parse_bound(c));
    bounds.items.push_back(b);
    bounds.seps.emplace_back();
  }
  return Ok{};
}

// TypeParamBounds: TypeParamBound ( `+` TypeParamBound )* `+`?
Result<Bounds> parse_bounds(Cursor& c, bool allow_plus) {
  PunctuatedBuilder<TypeParamBound*> out;
  WENDLE_TRY(TypeParamBound* first, parse_bound(c));
  out.items.push_back(first);
  out.seps.emplace_back();
  if (allow_plus) {
    WENDLE_RETURN_IF_ERROR(parse_more_bounds(c, out));
  }
  return out.build(c.arena());
}

// FunctionReturnType: `->` Type
Result<ReturnType> parse_return_type(Cursor& c, bool allow_plus) {
  ReturnType r;
  // A missing arrow is no error: nothing is consumed and the result stays empty.
  if (!c.is_op("->")) return r;
  WENDLE_TRY(r.arrow, expect_op(c, "->"));
  WENDLE_TRY(r.ty, parse_type_impl(c, allow_plus));
  return r;
}

// The caller must have seen `extern`, since the first bump takes it unchecked. The name is
// optional, so `extern fn()` is as valid as `extern "C" fn()`, and nothing here can fail.
Abi* parse_abi(Cursor& c) {
  auto* a = c.make<Abi>();
  a->extern_kw = c.bump();
  if (at_abi_name(c)) a->name = c.bump();
  return a;
}

// Besides a bare literal, this accepts an invisible group holding exactly one literal, which is
// how a macro fragment arrives. parse_abi then stores the whole group as the name.
bool at_abi_name(const Cursor& c, size_t n) {
  const TokenTree* t = c.peek(n);
  return t &&
         (t->is_literal() || (t->is_group(Delimiter::None) && t->stream().size() == 1 && t->stream()[0].is_literal()));
}

// A bare trait object whose first bound is already read: `A + B + 'c`, or
// `first` alone when `+` may not follow.
WENDLE_NOINLINE static Result<Type*> trait_object_from(Cursor& c, TypeParamBound* first, bool allow_plus = true) {
  PunctuatedBuilder<TypeParamBound*> bounds;
  bounds.items.push_back(first);
  // The blank separator goes with `first`; parse_more_bounds writes the first `+` into it.
  bounds.seps.emplace_back();
  if (allow_plus) {
    WENDLE_RETURN_IF_ERROR(parse_more_bounds(c, bounds));
  }
  auto* o = c.make<TypeTraitObject>();
  o->bounds = bounds.build(c.arena());
  return o;
}

// Decides what a path that has been read already turns into: `m!(..)` is a macro type, `A + Send`
// a trait object with the path as its first bound, and anything else a plain path type. `!=` is
// excluded so that in `x as T != y` the comparison is left for the expression parser.
WENDLE_NOINLINE Result<Type*> finish_type_path(Cursor& c, const Path& path, bool allow_plus) {
  if (c.is_punct('!') && !c.is_op("!=")) {
    auto* m = c.make<TypeMacro>();
    WENDLE_TRY(m->mac, parse_macro_rest(c, path));
    return m;
  }
  if (allow_plus && at_plus(c)) {
    auto* b = c.make<TraitBound>();
    b->path = path;
    return trait_object_from(c, b);
  }
  auto* p = c.make<TypePath>();
  p->path = path;
  return p;
}

// BareFunctionType:
//   ForLifetimes? `unsafe`? ( `extern` Abi? )? `fn` `(` Params? `)` ( `->` TypeNoBounds )?
// Params: ( OuterAttribute* ( ( IDENTIFIER | `_` ) `:` )? Type `,` )* ... ( OuterAttribute* `...` )?
WENDLE_NOINLINE static Result<Type*> parse_bare_fn(Cursor& c, BoundLifetimes* lifetimes) {
  auto* f = c.make<TypeBareFn>();
  // Null when no `for<...>` was written, as parse_type_impl passes it.
  f->lifetimes = lifetimes;
  if (c.is_ident("unsafe")) f->unsafe_kw = c.bump();
  if (c.is_ident("extern")) f->abi = parse_abi(c);
  WENDLE_TRY(f->fn_kw, expect_keyword(c, "fn"));
  if (!c.is_group(Delimiter::Parenthesis)) return c.error("expected `(`");
  Cursor inner = c.enter();
  f->paren = c.bump();
  PunctuatedBuilder<BareFnArg> inputs;
  WENDLE_RETURN_IF_ERROR(parse_terminated(inner, inputs, [&](Cursor& in) -> Result<std::optional<BareFnArg>> {
    WENDLE_TRY(Attributes attrs, parse_outer_attrs(in));
    if (in.is_op("...")) {
      f->variadic = in.make<AttributedDots>();
      f->variadic->attrs = attrs;
      WENDLE_TRY(f->variadic->dots, expect_op(in, "..."));
      // `...` must come last: one comma may follow it, and anything after that is an error. It is
      // kept in `variadic`, so the empty optional adds no entry to `inputs`.
      if (in.is_punct(',')) f->variadic_comma = in.bump();
      if (!in.eof()) return in.error("unexpected token");
      return std::optional<BareFnArg>();
    }
    BareFnArg a;
    a.attrs = attrs;
    // Two tokens of lookahead separate a name from a type: `x: T` has a name, while `a::B` is a
    // path because its colon starts `::`. `_` is allowed explicitly since is_rust_keyword counts
    // it as a keyword.
    if (in.is_ident() && in.is_punct(':', 1) && !in.is_op("::", 1) &&
        (in.is_ident("_") || !is_rust_keyword(in.peek()->text()))) {
      a.name = in.bump();
      a.colon = in.bump();
    }
    WENDLE_TRY(a.ty, parse_type(in));
    return std::optional<BareFnArg>(a);
  }));
  f->inputs = inputs.build(c.arena());
  // A `+` after the return type is not taken: `fn() -> A + B` ends after `A`.
  WENDLE_TRY(f->output, parse_return_type(c, false));
  return f;
}

// ParenthesizedType: `(` Type `)`; TupleType: `(` ( Type `,` )* Type? `)`;
// and `(Trait) + Bound`, a parenthesised first bound.
WENDLE_NOINLINE static Result<Type*> parse_paren_type(Cursor& c, bool allow_plus) {
  Tok paren = *c.peek();
  Cursor inner = c.enter();
  c.advance();
  // `()` is the tuple without elements.
  if (inner.eof()) {
    auto* t = c.make<TypeTuple>();
    t->paren = paren;
    return t;
  }
  WENDLE_TRY(Type* first, parse_type(inner));
  if (inner.eof()) {
    // In `(A) + B` the parentheses move onto the first bound and no TypeParen is made. This works
    // only for a plain path; for `(&A) + B` the code falls through, returns the parenthesised type
    // and leaves the `+` unread.
    if (allow_plus && at_plus(c)) {
      if (auto* p = as<TypePath>(first); p && !p->qself) {
        auto* b = c.make<TraitBound>();
        b->paren = paren;
        b->path = p->path;
        return trait_object_from(c, b);
      }
    }
    auto* p = c.make<TypeParen>();
    p->paren = paren;
    p->elem = first;
    return p;
  }
  // Something follows the first type, so this is a tuple. That is how `(A,)`, with its comma,
  // becomes a tuple of one while `(A)` was returned above.
  PunctuatedBuilder<Type*> elems;
  elems.items.push_back(first);
  WENDLE_RETURN_IF_ERROR(parse_list_separator(inner, elems.seps));
  WENDLE_RETURN_IF_ERROR(parse_terminated(inner, elems, parse_type));
  auto* t = c.make<TypeTuple>();
  t->paren = paren;
  t->elems = elems.build(c.arena());
  return t;
}

// SliceType: `[` Type `]`; ArrayType: `[` Type `;` Expression `]`
WENDLE_NOINLINE static Result<Type*> parse_bracket_type(Cursor& c) {
  Tok bracket = *c.peek();
  Cursor inner = c.enter();
  c.advance();
  WENDLE_TRY(Type* elem, parse_type(inner));
  // `[T]` ends after its element; in `[T; 4]` a `;` and a length expression must follow.
  if (inner.eof()) {
    auto* s = c.make<TypeSlice>();
    s->bracket = bracket;
    s->elem = elem;
    return s;
  }
  auto* a = c.make<TypeArray>();
  a->bracket = bracket;
  a->elem = elem;
  WENDLE_TRY(a->semi, expect_punct(inner, ';'));
  WENDLE_TRY(a->len, parse_all(inner, parse_expr));
  return a;
}

// ReferenceType: `&` Lifetime? `mut`? TypeNoBounds
// (`&&T` arrives as two `&` and reads as two references.)
WENDLE_NOINLINE static Result<Type*> parse_reference(Cursor& c) {
  auto* r = c.make<TypeReference>();
  r->amp = c.bump();
  if (peek_lifetime(c)) {
    r->lifetime = c.make<Lifetime>();
    WENDLE_TRY(*r->lifetime, parse_lifetime(c));
  }
  if (c.is_ident("mut")) r->mut_kw = c.bump();
  // The target takes no `+`, so `&A + B` ends after `A` and the caller decides about the rest.
  WENDLE_TRY(r->elem, parse_type_no_plus(c));
  return r;
}

// RawPointerType: `*` ( `mut` | `const` ) TypeNoBounds
WENDLE_NOINLINE static Result<Type*> parse_pointer(Cursor& c) {
  auto* p = c.make<TypePtr>();
  p->star = c.bump();
  if (!c.is_ident("mut") && !c.is_ident("const")) return c.error("expected `mut` or `const` in raw pointer type");
  p->const_or_mut = c.bump();
  WENDLE_TRY(p->elem, parse_type_no_plus(c));
  return p;
}

// An invisible group holding a type (`$t:ty`), maybe the first of bounds.
WENDLE_NOINLINE static Result<Type*> parse_type_group(Cursor& c, bool allow_plus) {
  auto* g = c.make<TypeGroup>();
  Cursor inner = c.enter();
  // Inside the group `+` is allowed whatever the caller's flag says, because the group already
  // marks where the type ends: a fragment `dyn A + B` stays one type even behind `&`.
  WENDLE_TRY(g->elem, parse_all(inner, parse_type));
  g->group = c.bump();
  if (allow_plus && at_plus(c)) {
    // For `$t + Send` the whole group becomes the first bound, still wrapped, so the borders of
    // the fragment are kept.
    auto* b = c.make<GroupBound>();
    b->ty = g;
    return trait_object_from(c, b);
  }
  return g;
}

// QualifiedPathInType: `<` Type ( `as` TypePath )? `>` ( `::` Segment )+
WENDLE_NOINLINE static Result<Type*> parse_qpath_type(Cursor& c) {
  auto* p = c.make<TypePath>();
  // Fills both halves of the node in place. A `+` after such a path is not looked at, and
  // parse_paren_type likewise refuses a path with `qself` as a bound.
  WENDLE_RETURN_IF_ERROR(parse_qpath(c, PathStyle::Type, p->qself, p->path));
  return p;
}

// path_type: TypePath ( `!` group | ( `+` TypeParamBound )* )
WENDLE_NOINLINE static Result<Type*> parse_path_type(Cursor& c, bool allow_plus) {
  WENDLE_TRY(Path path, parse_path(c, PathStyle::Type));
  return finish_type_path(c, path, allow_plus);
}

// TraitObjectType: `dyn`? TypeParamBounds (`dyn` already read, when present)
WENDLE_NOINLINE static Result<Type*> parse_bound_list_type(Cursor& c, Tok dyn_kw, bool allow_plus) {
  auto* o = c.make<TypeTraitObject>();
  // An empty token when the list starts without `dyn`, as for `?A` or `'a + A`.
  o->dyn_kw = dyn_kw;
  WENDLE_TRY(o->bounds, parse_bounds(c, allow_plus));
  return o;
}

// ImplTraitType: `impl` TypeParamBounds
WENDLE_NOINLINE static Result<Type*> parse_impl_trait(Cursor& c, bool allow_plus) {
  auto* i = c.make<TypeImplTrait>();
  i->impl_kw = c.bump();
  WENDLE_TRY(i->bounds, parse_bounds(c, allow_plus));
  return i;
}

// `for<'a>`, then a bare function type or a bare trait object.
WENDLE_NOINLINE static Result<Type*> parse_for_type(Cursor& c, bool allow_plus) {
  WENDLE_TRY(BoundLifetimes* l, parse_bound_lifetimes(c));
  // The binder is read before it is known what it belongs to. `unsafe` and `extern` can stand
  // before `fn`, so all three words lead to the function type; anything else is read as a trait
  // bound that receives the binder.
  if (c.is_ident("fn") || c.is_ident("unsafe") || c.is_ident("extern")) return parse_bare_fn(c, l);
  WENDLE_TRY(TraitBound* b, parse_trait_bound_after(c, l));
  return trait_object_from(c, b, allow_plus);
}

// Type: TypeNoBounds | ImplTraitType | TraitObjectType
static Result<Type*> parse_type_impl(Cursor& c, bool allow_plus) {
  // Nested types come through here at every level, which makes it the place to stop input that
  // nests too deeply.
  WENDLE_NESTING(c);
  const TokenTree* t = c.peek();
  if (!t) {
    if (c.opaque()) return c.make<TypeVerbatim>();  // contents the host has not sent
    return c.error("expected type");
  }
  switch (t->kind()) {
    case TokenKind::Group:
      switch (t->delimiter()) {
        case Delimiter::Parenthesis:
          return parse_paren_type(c, allow_plus);
        case Delimiter::Bracket:
          return parse_bracket_type(c);
        case Delimiter::None:
          return parse_type_group(c, allow_plus);
        // No type starts with a brace, so this goes to the general error at the end.
        case Delimiter::Brace:
          break;
      }
      break;
    case TokenKind::Punct:
      switch (t->punct_char()) {
        case '&':
          return parse_reference(c);
        case '*':
          return parse_pointer(c);
        case '!': {
          auto* n = c.make<TypeNever>();
          n->bang = c.bump();
          return n;
        }
        case '<':
          return parse_qpath_type(c);
        case ':':
          // A single `:` starts no type; only `::` opens a path, as in `::core::fmt::Debug`.
          if (c.is_op("::")) return parse_path_type(c, allow_plus);
          break;
        case '\'':
        case '?':
          if (is_bound_start(c)) return parse_bound_list_type(c, Tok(), allow_plus);
          break;
        default:
          break;
      }
      break;
    case TokenKind::Ident: {
      std::string_view s = t->text();
      // `_` arrives as an identifier token, which is why it is tested here and not among the
      // punctuation.
      if (s == "_") {
        auto* i = c.make<TypeInfer>();
        i->underscore = c.bump();
        return i;
      }
      if (s == "impl") return parse_impl_trait(c, allow_plus);
      // `dyn` is a keyword: `dyn ::core::future::Future<...>`, as code
      // generators write it, is a trait object, not a path.
      if (s == "dyn") return parse_bound_list_type(c, c.bump(), allow_plus);
      // `unsafe` and `extern` are left unread, as parse_bare_fn takes them itself.
      if (s == "fn" || s == "unsafe" || s == "extern") return parse_bare_fn(c, nullptr);
      if (s == "for") return parse_for_type(c, allow_plus);
      if (is_path_segment_ident(*t)) return parse_path_type(c, allow_plus);
      return c.error("expected type, found keyword `" + std::string(s) + "`");
    }
    case TokenKind::Literal:
      break;
  }
  // Reached by literals, braces and punctuation that opens no type.
  return c.error("expected type");
}

}  // namespace wendle::syntax

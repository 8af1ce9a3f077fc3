// Types and bounds.
//
// `allow_plus` follows the two type productions: `Type` may be a bound list
// (`dyn A + B`, `impl A + 'a`, bare `A + Send`), `TypeNoBounds` may not, and
// then a `+` is left for the caller (`&dyn A`, `x as T + 1`, `fn() -> T`).
#include "syntax/parse.h"
#include "syntax/parse_detail.h"
#include "syntax/parse_util.h"

namespace wendle::syntax {

static Result<Type> parse_type_impl(Cursor& c, bool allow_plus);

Result<Type> parse_type(Cursor& c) { return parse_type_impl(c, true); }
Result<Type> parse_type_no_plus(Cursor& c) { return parse_type_impl(c, false); }

bool is_bound_start(const Cursor& c) {
  const Tok* t = c.peek();
  if (!t) return false;
  if (peek_lifetime(c) || t->is_punct('?') || t->is_punct('~') || c.is_op("::")) return true;
  if (t->is_group(Delimiter::Parenthesis) || t->is_group(Delimiter::None)) return true;
  if (t->is_ident("for") || t->is_ident("const") || t->is_ident("async")) return true;
  if (t->is_ident("use")) return c.is_punct('<', 1);
  return is_path_segment_ident(*t);
}

static bool at_plus(const Cursor& c) { return c.is_punct('+') && !c.is_op("+="); }

// TraitBound without its parentheses:
//   ForLifetimes? ( `?` | `~` `const` | `const` | `async` )* ForLifetimes? TypePath
// `lifetimes` is a `for<...>` the caller has read already.
WENDLE_NOINLINE static Result<TraitBound> parse_trait_bound_after(Cursor& c, std::optional<BoundLifetimes> lifetimes) {
  TraitBound b;
  if (lifetimes) {
    b.lifetimes = std::move(lifetimes);
    b.lifetimes_first = true;
  } else if (c.is_ident("for")) {
    WENDLE_TRY(b.lifetimes, parse_bound_lifetimes(c));
    b.lifetimes_first = true;
  }
  while (true) {
    if (c.is_punct('?') || c.is_punct('!')) {
      b.modifiers.push_back(c.bump());
    } else if (c.is_punct('~') && c.is_ident("const", 1)) {
      b.modifiers.push_back(c.bump());
      b.modifiers.push_back(c.bump());
    } else if ((c.is_ident("const") || c.is_ident("async")) && (peek_path_start(c, 1) || c.is_punct('?', 1))) {
      b.modifiers.push_back(c.bump());
    } else {
      break;
    }
  }
  if (!b.lifetimes && c.is_ident("for")) {
    WENDLE_TRY(b.lifetimes, parse_bound_lifetimes(c));
  }
  WENDLE_TRY(b.path, parse_path(c, PathStyle::Type));
  return b;
}

static Result<TraitBound> parse_trait_bound(Cursor& c) { return parse_trait_bound_after(c, std::nullopt); }

// UseBound: `use` `<` ( ( Lifetime | IDENTIFIER | `Self` ) `,` )* ... `>`
static Result<PreciseCapture> parse_precise_capture(Cursor& c) {
  PreciseCapture p;
  p.use_kw = c.bump();
  p.tokens.push_back(c.bump());  // `<`
  while (!c.is_punct('>')) {
    const Tok* t = c.peek();
    if (!t) return c.error("expected `>`");
    if (!(t->is_ident() || t->is_punct('\'') || t->is_punct(','))) return c.error("unexpected token");
    p.tokens.push_back(c.bump());
  }
  p.tokens.push_back(c.bump());
  return p;
}

// TypeParamBound: Lifetime | TraitBound | `(` TraitBound `)` | UseBound
WENDLE_NOINLINE static Result<TypeParamBound> parse_bound(Cursor& c) {
  WENDLE_NESTING(c);
  if (peek_lifetime(c)) {
    WENDLE_TRY(Lifetime l, parse_lifetime(c));
    return TypeParamBound{std::move(l)};
  }
  if (c.is_ident("use") && c.is_punct('<', 1)) {
    WENDLE_TRY(PreciseCapture p, parse_precise_capture(c));
    return TypeParamBound{std::move(p)};
  }
  if (c.is_group(Delimiter::None)) {
    TypeGroup g;
    Cursor inner = c.enter();
    WENDLE_TRY(g.elem, parse_all(inner, parse_type));
    g.group = c.bump();
    return TypeParamBound{Box<Type>(Type{std::move(g)})};
  }
  if (c.is_group(Delimiter::Parenthesis)) {
    Cursor inner = c.enter();
    WENDLE_TRY(TraitBound b, parse_all(inner, parse_trait_bound));
    b.paren = c.bump();
    return TypeParamBound{std::move(b)};
  }
  WENDLE_TRY(TraitBound b, parse_trait_bound(c));
  return TypeParamBound{std::move(b)};
}

Status parse_more_bounds(Cursor& c, Bounds& bounds) {
  while (at_plus(c)) {
    bounds.seps.back() = c.bump();
    if (!is_bound_start(c)) break;  // a trailing `+`
    WENDLE_TRY(TypeParamBound b, parse_bound(c));
    bounds.items.push_back(std::move(b));
    bounds.seps.emplace_back();
  }
  return Ok{};
}

// TypeParamBounds: TypeParamBound ( `+` TypeParamBound )* `+`?
Result<Bounds> parse_bounds(Cursor& c, bool allow_plus) {
  Bounds out;
  WENDLE_TRY(TypeParamBound first, parse_bound(c));
  out.items.push_back(std::move(first));
  out.seps.emplace_back();
  if (allow_plus) {
    WENDLE_RETURN_IF_ERROR(parse_more_bounds(c, out));
  }
  return out;
}

// FunctionReturnType: `->` Type
Result<ReturnType> parse_return_type(Cursor& c, bool allow_plus) {
  ReturnType r;
  if (!c.is_op("->")) return r;
  WENDLE_TRY(r.arrow, expect_op(c, "->"));
  WENDLE_TRY(Type t, parse_type_impl(c, allow_plus));
  r.ty = std::move(t);
  return r;
}

Abi parse_abi(Cursor& c) {
  Abi a;
  a.extern_kw = c.bump();
  if (at_abi_name(c)) a.name = c.bump();
  return a;
}

bool at_abi_name(const Cursor& c, size_t n) {
  const Tok* t = c.peek(n);
  return t && (t->is_literal() ||
               (t->is_group(Delimiter::None) && t->stream().size() == 1 && t->stream()[0].is_literal()));
}

// A bare trait object whose first bound is already read: `A + B + 'c`.
WENDLE_NOINLINE static Result<Type> trait_object_from(Cursor& c, TypeParamBound first) {
  TypeTraitObject o;
  o.bounds.items.push_back(std::move(first));
  o.bounds.seps.emplace_back();
  WENDLE_RETURN_IF_ERROR(parse_more_bounds(c, o.bounds));
  return Type{std::move(o)};
}

WENDLE_NOINLINE Result<Type> finish_type_path(Cursor& c, Path path, bool allow_plus) {
  if (c.is_punct('!') && !c.is_op("!=")) {
    WENDLE_TRY(Macro m, parse_macro_rest(c, std::move(path)));
    return Type{TypeMacro{std::move(m)}};
  }
  if (allow_plus && at_plus(c)) {
    TraitBound b;
    b.path = std::move(path);
    return trait_object_from(c, TypeParamBound{std::move(b)});
  }
  return Type{TypePath{std::nullopt, std::move(path)}};
}

// BareFunctionType:
//   ForLifetimes? `unsafe`? ( `extern` Abi? )? `fn` `(` Params? `)` ( `->` TypeNoBounds )?
// Params: ( OuterAttribute* ( ( IDENTIFIER | `_` ) `:` )? Type `,` )* ... ( OuterAttribute* `...` )?
WENDLE_NOINLINE static Result<Type> parse_bare_fn(Cursor& c, std::optional<BoundLifetimes> lifetimes) {
  TypeBareFn f;
  f.lifetimes = std::move(lifetimes);
  if (c.is_ident("unsafe")) f.unsafe_kw = c.bump();
  if (c.is_ident("extern")) f.abi = parse_abi(c);
  WENDLE_TRY(f.fn_kw, expect_keyword(c, "fn"));
  WENDLE_TRY(f.paren, expect_group(c, Delimiter::Parenthesis, "expected `(`"));
  Cursor inner(f.paren.stream(), f.paren.span_close());
  inner.add_depth(c.depth() + 1);
  while (!inner.eof()) {
    WENDLE_TRY(Attributes attrs, parse_outer_attrs(inner));
    if (inner.is_op("...")) {
      WENDLE_TRY(Op dots, expect_op(inner, "..."));
      f.variadic = std::make_pair(std::move(attrs), std::move(dots));
      if (inner.is_punct(',')) f.variadic_comma = inner.bump();
      if (!inner.eof()) return inner.error("unexpected token");
      break;
    }
    BareFnArg a;
    a.attrs = std::move(attrs);
    if (inner.is_ident() && inner.is_punct(':', 1) && !inner.is_op("::", 1) &&
        (inner.is_ident("_") || !is_rust_keyword(inner.peek()->text()))) {
      Tok name = inner.bump();
      Tok colon = inner.bump();
      a.name = std::make_pair(std::move(name), std::move(colon));
    }
    WENDLE_TRY(a.ty, parse_type(inner));
    f.inputs.items.push_back(std::move(a));
    if (inner.is_punct(',')) {
      f.inputs.seps.push_back(inner.bump());
    } else {
      f.inputs.seps.emplace_back();
      if (!inner.eof()) return inner.error("expected `,`");
    }
  }
  WENDLE_TRY(f.output, parse_return_type(c, false));
  return Type{std::move(f)};
}

// ParenthesizedType: `(` Type `)`; TupleType: `(` ( Type `,` )* Type? `)`;
// and `(Trait) + Bound`, a parenthesised first bound.
WENDLE_NOINLINE static Result<Type> parse_paren_type(Cursor& c, bool allow_plus) {
  Tok paren = *c.peek();
  Cursor inner = c.enter();
  c.advance();
  if (inner.eof()) return Type{TypeTuple{std::move(paren), {}}};
  WENDLE_TRY(Type first, parse_type(inner));
  if (inner.eof()) {
    if (allow_plus && at_plus(c)) {
      if (auto* p = std::get_if<TypePath>(&first.v); p && !p->qself) {
        TraitBound b;
        b.paren = std::move(paren);
        b.path = std::move(p->path);
        return trait_object_from(c, TypeParamBound{std::move(b)});
      }
    }
    return Type{TypeParen{std::move(paren), std::move(first)}};
  }
  TypeTuple t;
  t.paren = std::move(paren);
  t.elems.items.push_back(std::move(first));
  while (true) {
    if (!inner.is_punct(',')) {
      t.elems.seps.emplace_back();
      if (!inner.eof()) return inner.error("expected `,`");
      break;
    }
    t.elems.seps.push_back(inner.bump());
    if (inner.eof()) break;
    WENDLE_TRY(Type e, parse_type(inner));
    t.elems.items.push_back(std::move(e));
  }
  return Type{std::move(t)};
}

// SliceType: `[` Type `]`; ArrayType: `[` Type `;` Expression `]`
WENDLE_NOINLINE static Result<Type> parse_bracket_type(Cursor& c) {
  Tok bracket = *c.peek();
  Cursor inner = c.enter();
  c.advance();
  WENDLE_TRY(Type elem, parse_type(inner));
  if (inner.eof()) return Type{TypeSlice{std::move(bracket), std::move(elem)}};
  TypeArray a;
  a.bracket = std::move(bracket);
  a.elem = std::move(elem);
  WENDLE_TRY(a.semi, expect_punct(inner, ';'));
  WENDLE_TRY(a.len, parse_all(inner, parse_expr));
  return Type{std::move(a)};
}

// ReferenceType: `&` Lifetime? `mut`? TypeNoBounds
// (`&&T` arrives as two `&` and reads as two references.)
WENDLE_NOINLINE static Result<Type> parse_reference(Cursor& c) {
  TypeReference r;
  r.amp = c.bump();
  if (peek_lifetime(c)) {
    WENDLE_TRY(r.lifetime, parse_lifetime(c));
  }
  if (c.is_ident("mut")) r.mut_kw = c.bump();
  WENDLE_TRY(r.elem, parse_type_no_plus(c));
  return Type{std::move(r)};
}

// RawPointerType: `*` ( `mut` | `const` ) TypeNoBounds
WENDLE_NOINLINE static Result<Type> parse_pointer(Cursor& c) {
  TypePtr p;
  p.star = c.bump();
  if (!c.is_ident("mut") && !c.is_ident("const")) return c.error("expected `mut` or `const` in raw pointer type");
  p.const_or_mut = c.bump();
  WENDLE_TRY(p.elem, parse_type_no_plus(c));
  return Type{std::move(p)};
}

// An invisible group holding a type (`$t:ty`), maybe the first of bounds.
WENDLE_NOINLINE static Result<Type> parse_type_group(Cursor& c, bool allow_plus) {
  TypeGroup g;
  Cursor inner = c.enter();
  WENDLE_TRY(g.elem, parse_all(inner, parse_type));
  g.group = c.bump();
  Type ty{std::move(g)};
  if (allow_plus && at_plus(c)) return trait_object_from(c, TypeParamBound{Box<Type>(std::move(ty))});
  return ty;
}

// QualifiedPathInType: `<` Type ( `as` TypePath )? `>` ( `::` Segment )+
WENDLE_NOINLINE static Result<Type> parse_qpath_type(Cursor& c) {
  TypePath p;
  WENDLE_RETURN_IF_ERROR(parse_qpath(c, PathStyle::Type, p.qself, p.path));
  return Type{std::move(p)};
}

WENDLE_NOINLINE static Result<Type> parse_path_type(Cursor& c, bool allow_plus) {
  WENDLE_TRY(Path path, parse_path(c, PathStyle::Type));
  return finish_type_path(c, std::move(path), allow_plus);
}

// TraitObjectType: `dyn`? TypeParamBounds (`dyn` already read, when present)
WENDLE_NOINLINE static Result<Type> parse_bound_list_type(Cursor& c, std::optional<Tok> dyn_kw, bool allow_plus) {
  TypeTraitObject o;
  o.dyn_kw = std::move(dyn_kw);
  WENDLE_TRY(o.bounds, parse_bounds(c, allow_plus));
  return Type{std::move(o)};
}

// ImplTraitType: `impl` TypeParamBounds
WENDLE_NOINLINE static Result<Type> parse_impl_trait(Cursor& c, bool allow_plus) {
  TypeImplTrait i;
  i.impl_kw = c.bump();
  WENDLE_TRY(i.bounds, parse_bounds(c, allow_plus));
  return Type{std::move(i)};
}

// `for<'a>`, then a bare function type or a bare trait object.
WENDLE_NOINLINE static Result<Type> parse_for_type(Cursor& c, bool allow_plus) {
  WENDLE_TRY(BoundLifetimes l, parse_bound_lifetimes(c));
  if (c.is_ident("fn") || c.is_ident("unsafe") || c.is_ident("extern")) return parse_bare_fn(c, std::move(l));
  WENDLE_TRY(TraitBound b, parse_trait_bound_after(c, std::move(l)));
  if (!allow_plus) return Type{TypeTraitObject{std::nullopt, Bounds{{TypeParamBound{std::move(b)}}, {std::nullopt}}}};
  return trait_object_from(c, TypeParamBound{std::move(b)});
}

// Type: TypeNoBounds | ImplTraitType | TraitObjectType
static Result<Type> parse_type_impl(Cursor& c, bool allow_plus) {
  WENDLE_NESTING(c);
  const Tok* t = c.peek();
  if (!t) return c.error("expected type");
  switch (t->kind()) {
    case TokenKind::Group:
      switch (t->delimiter()) {
        case Delimiter::Parenthesis:
          return parse_paren_type(c, allow_plus);
        case Delimiter::Bracket:
          return parse_bracket_type(c);
        case Delimiter::None:
          return parse_type_group(c, allow_plus);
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
        case '!':
          return Type{TypeNever{c.bump()}};
        case '<':
          return parse_qpath_type(c);
        case ':':
          if (c.is_op("::")) return parse_path_type(c, allow_plus);
          break;
        case '\'':
        case '?':
          if (is_bound_start(c)) return parse_bound_list_type(c, std::nullopt, allow_plus);
          break;
        default:
          break;
      }
      break;
    case TokenKind::Ident: {
      std::string_view s = t->text();
      if (s == "_") return Type{TypeInfer{c.bump()}};
      if (s == "impl") return parse_impl_trait(c, allow_plus);
      // `dyn` is a keyword: `dyn ::core::future::Future<...>`, as code
      // generators write it, is a trait object, not a path.
      if (s == "dyn") return parse_bound_list_type(c, c.bump(), allow_plus);
      if (s == "fn" || s == "unsafe" || s == "extern") return parse_bare_fn(c, std::nullopt);
      if (s == "for") return parse_for_type(c, allow_plus);
      if (is_path_segment_ident(*t)) return parse_path_type(c, allow_plus);
      return c.error("expected type, found keyword `" + std::string(s) + "`");
    }
    case TokenKind::Literal:
      break;
  }
  return c.error("expected type");
}

}  // namespace wendle::syntax

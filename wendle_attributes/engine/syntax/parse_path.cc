// Paths, qualified self, generic arguments, lifetimes and macro paths.
#include <string>

#include "syntax/parse.h"
#include "syntax/parse_detail.h"
#include "syntax/parse_util.h"

namespace wendle::syntax {

bool is_path_segment_ident(const TokenTree& t) {
  if (!t.is_ident()) return false;
  std::string_view s = t.text();
  if (s == "self" || s == "super" || s == "crate" || s == "Self" || s == "$crate") return true;
  return !is_rust_keyword(s);
}

bool peek_path_start(const Cursor& c, size_t n) {
  const TokenTree* t = c.peek(n);
  if (!t) return false;
  return is_path_segment_ident(*t) || c.is_op("::", n);
}

// A macro's `$l:literal` arrives as the literal in invisible delimiters.
static bool is_literal_group(const TokenTree* t) {
  return t && t->is_group(Delimiter::None) && t->stream().size() == 1 && t->stream()[0].is_literal();
}

bool peek_literal_start(const Cursor& c) {
  return c.is_literal() || c.is_ident("true") || c.is_ident("false") ||
         (c.is_punct('-') && (c.is_literal(1) || is_literal_group(c.peek(1))));
}

// A macro's `$l:lifetime` arrives as the two trees of a lifetime in
// invisible delimiters.
static bool is_lifetime_group(const TokenTree* t) {
  if (!t || !t->is_group(Delimiter::None)) return false;
  const TokenStream& s = t->stream();
  return s.size() == 2 && s[0].is_punct('\'') && s[1].is_ident();
}

bool peek_lifetime(const Cursor& c, size_t n) {
  return (c.is_punct('\'', n) && c.is_ident(n + 1)) || is_lifetime_group(c.peek(n));
}

// Lifetime: `'` IDENTIFIER, or the two in invisible delimiters
Result<Lifetime> parse_lifetime(Cursor& c) {
  if (!peek_lifetime(c)) return c.error("expected lifetime");
  Lifetime l;
  if (c.is_group(Delimiter::None)) {
    const TokenStream& s = c.peek()->stream();
    l.apostrophe = s[0];
    l.ident = s[1];
    l.group = c.bump();
    return l;
  }
  l.apostrophe = c.bump();
  l.ident = c.bump();
  return l;
}

static Expr* lit_expr(Cursor& c, const TokenTree& lit) {
  auto* e = c.make<ExprLit>();
  e->lit = lit;
  return e;
}

// GenericArgsConst: BlockExpression | LiteralExpression | `-` LiteralExpression
//   | SimplePathSegment (and an expression in invisible delimiters)
Result<Expr*> parse_const_arg(Cursor& c) {
  if (c.is_literal() || c.is_ident("true") || c.is_ident("false")) return lit_expr(c, c.bump());
  if (c.is_punct('-')) {
    auto* u = c.make<ExprUnary>();
    u->op = c.bump();
    if (is_literal_group(c.peek())) {
      auto* g = c.make<ExprGroup>();
      g->expr = lit_expr(c, c.peek()->stream()[0]);
      g->group = c.bump();
      u->expr = g;
      return u;
    }
    if (!c.is_literal()) return c.error("expected literal");
    u->expr = lit_expr(c, c.bump());
    return u;
  }
  if (c.is_group(Delimiter::Brace)) {
    auto* e = c.make<ExprBlock>();
    WENDLE_TRY(e->block, parse_block(c));
    return e;
  }
  if (c.is_group(Delimiter::None)) {
    auto* g = c.make<ExprGroup>();
    Cursor inner = c.enter();
    WENDLE_TRY(g->expr, parse_all(inner, parse_expr));
    g->group = c.bump();
    return g;
  }
  if (c.is_ident() && is_path_segment_ident(*c.peek())) {
    auto* p = c.make<ExprPath>();
    PathSegment seg;
    seg.ident = c.bump();
    PunctuatedBuilder<PathSegment, Op> segments;
    segments.items.push_back(seg);
    segments.seps.emplace_back();
    p->path.segments = segments.build(c.arena());
    return p;
  }
  return c.error("expected a const argument");
}

static Result<PathSegment> parse_path_segment(Cursor& c, PathStyle style);
static Status parse_segments(Cursor& c, PathStyle style, Path& p, const PathSegment* first);

static bool at_assoc_eq(const Cursor& c) { return c.is_punct('=') && !c.is_op("==") && !c.is_op("=>"); }
static bool at_assoc_colon(const Cursor& c) { return c.is_punct(':') && !c.is_op("::"); }

// An associated item constraint of kind `T` named by `seg`: its identifier
// and its own generic arguments, if any.
template <class T>
static T* assoc_item(Cursor& c, const PathSegment& seg) {
  auto* a = c.make<T>();
  a->ident = seg.ident;
  a->assoc_args = as<AngleArgs>(seg.args);
  return a;
}

// GenericArg: Lifetime | Type | GenericArgsConst
//   | IDENTIFIER GenericArgs? `=` (Type | GenericArgsConst)
//   | IDENTIFIER GenericArgs? `:` TypeParamBounds
WENDLE_NOINLINE static Result<GenericArgument*> parse_generic_argument(Cursor& c) {
  if (peek_lifetime(c)) {
    auto* a = c.make<LifetimeArg>();
    WENDLE_TRY(a->lifetime, parse_lifetime(c));
    return a;
  }
  if (c.is_literal() || c.is_punct('-') || c.is_group(Delimiter::Brace) || c.is_ident("true") || c.is_ident("false")) {
    auto* a = c.make<ConstArg>();
    WENDLE_TRY(a->expr, parse_const_arg(c));
    return a;
  }
  if (c.is_ident() && !is_rust_keyword(c.peek()->text()) && !c.is_op("::", 1)) {
    // An associated item constraint starts like a type path: read the first
    // segment once, then `=` or `:` tells a constraint from a type.
    WENDLE_TRY(PathSegment seg, parse_path_segment(c, PathStyle::Type));
    bool plain = !as<ParenArgs>(seg.args);
    if (plain && (at_assoc_eq(c) || at_assoc_colon(c))) {
      if (!c.is_punct('=')) {
        auto* a = assoc_item<Constraint>(c, seg);
        a->colon = c.bump();
        if (is_bound_start(c)) {
          WENDLE_TRY(a->bounds, parse_bounds(c));
        }
        return a;
      }
      Tok eq = c.bump();
      if (peek_literal_start(c) || c.is_group(Delimiter::Brace)) {
        auto* a = assoc_item<AssocConst>(c, seg);
        a->eq = eq;
        WENDLE_TRY(a->expr, parse_const_arg(c));
        return a;
      }
      auto* a = assoc_item<AssocType>(c, seg);
      a->eq = eq;
      WENDLE_TRY(a->ty, parse_type(c));
      return a;
    }
    Path path;
    WENDLE_RETURN_IF_ERROR(parse_segments(c, PathStyle::Type, path, &seg));
    auto* a = c.make<TypeArg>();
    WENDLE_TRY(a->ty, finish_type_path(c, path, true));
    return a;
  }
  if (c.is_group(Delimiter::None)) {
    // `$t:ty` or `$e:expr`: a type when its contents read as one.
    Cursor ahead = c;
    auto t = parse_type(ahead);
    if (t.ok()) {
      auto* a = c.make<TypeArg>();
      a->ty = *t;
      c = ahead;
      return a;
    }
    auto* a = c.make<ConstArg>();
    WENDLE_TRY(a->expr, parse_const_arg(c));
    return a;
  }
  auto* a = c.make<TypeArg>();
  WENDLE_TRY(a->ty, parse_type(c));
  return a;
}

// GenericArgs: `::`? `<` ( GenericArg `,` )* GenericArg? `>`
// A `>` that is joint with another `>` or `=` closes this list alone, so
// `Vec<Vec<u8>>` closes two lists.
Result<AngleArgs*> parse_angle_args(Cursor& c, bool turbofish) {
  WENDLE_NESTING(c);
  auto* a = c.make<AngleArgs>();
  if (turbofish) {
    WENDLE_TRY(a->colon2, expect_op(c, "::"));
  }
  WENDLE_TRY(a->lt, expect_punct(c, '<'));
  PunctuatedBuilder<GenericArgument*> args;
  WENDLE_RETURN_IF_ERROR(parse_angle_list(c, args, parse_generic_argument));
  a->args = args.build(c.arena());
  a->gt = c.bump();
  return a;
}

// TypePathFn: `(` ( Type `,` )* Type? `)` ( `->` TypeNoBounds )?
WENDLE_NOINLINE static Result<ParenArgs*> parse_paren_args(Cursor& c) {
  auto* p = c.make<ParenArgs>();
  p->paren = *c.peek();
  Cursor inner = c.enter();
  c.advance();
  PunctuatedBuilder<Type*> inputs;
  WENDLE_RETURN_IF_ERROR(parse_terminated(inner, inputs, parse_type));
  p->inputs = inputs.build(c.arena());
  WENDLE_TRY(p->output, parse_return_type(c, false));
  return p;
}

// PathSegment: PathIdentSegment, with generic arguments as the style allows:
//   Type: ( `::`? ( GenericArgs | TypePathFn ) )?
//   Expr: ( `::` GenericArgs )?
WENDLE_NOINLINE static Result<PathSegment> parse_path_segment(Cursor& c, PathStyle style) {
  PathSegment seg;
  const TokenTree* t = c.peek();
  if (!t || !t->is_ident()) return c.error("expected identifier");
  // `try!(...)`: the macro of the 2015 edition, where `try` is no keyword.
  bool try_macro = t->is_ident("try") && c.is_punct('!', 1) && !c.is_op("!=", 1);
  if (!is_path_segment_ident(*t) && !try_macro)
    return c.error("expected identifier, found keyword `" + std::string(t->text()) + "`");
  seg.ident = c.bump();
  if (style == PathStyle::Type) {
    // `x as u32 <= y` compares: `<=` never opens generic arguments.
    bool colon2 = c.is_op("::") && c.is_punct('<', 2);
    if ((c.is_punct('<') && !c.is_op("<=")) || colon2) {
      WENDLE_TRY(seg.args, parse_angle_args(c, colon2));
    } else if (c.is_group(Delimiter::Parenthesis)) {
      WENDLE_TRY(seg.args, parse_paren_args(c));
    }
  } else if (style == PathStyle::Expr) {
    if (c.is_op("::") && c.is_punct('<', 2)) {
      WENDLE_TRY(seg.args, parse_angle_args(c, true));
    }
  }
  return seg;
}

// The segments of a path: Segment ( `::` Segment )*, starting with `first`
// when the caller has read it. A `::` that is not followed by a segment
// (`a::{b, c}`, `a::*`) is left to the caller.
static Status parse_segments(Cursor& c, PathStyle style, Path& p, const PathSegment* first) {
  PathSegment seg;
  if (first) {
    seg = *first;
  } else {
    WENDLE_TRY(seg, parse_path_segment(c, style));
  }
  // The `::` before another segment; the last segment has no separator entry.
  auto more = [&c] { return c.is_op("::") && c.is_ident(2); };
  if (!more()) {
    // Most paths are one segment: it goes to the arena without a builder.
    p.segments.items = c.arena().slice(&seg, 1);
    return Ok{};
  }
  PunctuatedBuilder<PathSegment, Op> segments;
  segments.items.push_back(seg);
  while (more()) {
    WENDLE_TRY(Op sep, expect_op(c, "::"));
    segments.seps.push_back(sep);
    WENDLE_TRY(seg, parse_path_segment(c, style));
    segments.items.push_back(seg);
  }
  p.segments = segments.build(c.arena());
  return Ok{};
}

// Path: `::`? Segment ( `::` Segment )*, or a whole path in invisible
// delimiters.
Result<Path> parse_path(Cursor& c, PathStyle style) {
  WENDLE_NESTING(c);
  Path p;
  if (c.is_group(Delimiter::None)) {
    Cursor inner = c.enter();
    WENDLE_TRY(Path contents, parse_all(inner, [](Cursor& i) { return parse_path(i, PathStyle::Type); }));
    if (!contents.group) {
      p = contents;
      p.group = c.bump();
      return p;
    }
    return c.error("expected path");
  }
  if (c.is_op("::")) {
    WENDLE_TRY(p.leading_colon, expect_op(c, "::"));
  }
  WENDLE_RETURN_IF_ERROR(parse_segments(c, style, p, nullptr));
  return p;
}

// QualifiedPath: `<` Type ( `as` TypePath )? `>` ( `::` Segment )+ ; or a Path
Status parse_qpath(Cursor& c, PathStyle style, QSelf*& qself, Path& path) {
  if (!c.is_punct('<')) {
    WENDLE_TRY(path, parse_path(c, style));
    return Ok{};
  }
  WENDLE_NESTING(c);
  auto* q = c.make<QSelf>();
  q->lt = c.bump();
  WENDLE_TRY(q->ty, parse_type(c));
  if (c.is_ident("as")) {
    q->as_kw = c.bump();
    q->trait_path = c.make<Path>();
    WENDLE_TRY(*q->trait_path, parse_path(c, PathStyle::Type));
  }
  WENDLE_TRY(q->gt, expect_punct(c, '>'));
  WENDLE_TRY(path.leading_colon, expect_op(c, "::"));
  WENDLE_RETURN_IF_ERROR(parse_segments(c, style, path, nullptr));
  qself = q;
  return Ok{};
}

// MacroInvocation after its path: `!` IDENTIFIER? DelimTokenTree
Result<Macro> parse_macro_rest(Cursor& c, const Path& path) {
  Macro m;
  m.path = path;
  WENDLE_TRY(m.bang, expect_punct(c, '!'));
  if (c.is_ident()) m.ident = c.bump();
  const TokenTree* g = c.peek();
  if (!g || !g->is_group() || g->delimiter() == Delimiter::None) return c.error("expected one of `(`, `[`, or `{`");
  m.group = c.bump();
  return m;
}

}  // namespace wendle::syntax

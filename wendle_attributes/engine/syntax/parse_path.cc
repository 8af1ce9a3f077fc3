// Paths, qualified self, generic arguments, lifetimes and macro paths.
#include <string>

#include "syntax/parse.h"
#include "syntax/parse_detail.h"
#include "syntax/parse_util.h"

namespace wendle::syntax {

bool is_path_segment_ident(const Tok& t) {
  if (!t.is_ident()) return false;
  std::string_view s = t.text();
  if (s == "self" || s == "super" || s == "crate" || s == "Self" || s == "$crate") return true;
  return !is_rust_keyword(s);
}

bool peek_path_start(const Cursor& c, size_t n) {
  const Tok* t = c.peek(n);
  if (!t) return false;
  return is_path_segment_ident(*t) || c.is_op("::", n);
}

// A macro's `$l:literal` arrives as the literal in invisible delimiters.
static bool is_literal_group(const Tok* t) {
  return t && t->is_group(Delimiter::None) && t->stream().size() == 1 && t->stream()[0].is_literal();
}

bool peek_literal_start(const Cursor& c) {
  return c.is_literal() || c.is_ident("true") || c.is_ident("false") ||
         (c.is_punct('-') && (c.is_literal(1) || is_literal_group(c.peek(1))));
}

Expr expr_of(ExprLit e) { return Expr{{}, std::move(e)}; }
Expr expr_of(ExprUnary e) { return Expr{{}, std::move(e)}; }
Expr expr_of(ExprPath e) { return Expr{{}, std::move(e)}; }
Expr expr_of(ExprBlock e) { return Expr{{}, std::move(e)}; }
Expr expr_of(ExprGroup e) { return Expr{{}, std::move(e)}; }

// A macro's `$l:lifetime` arrives as the two trees of a lifetime in
// invisible delimiters.
static bool is_lifetime_group(const Tok* t) {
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

// GenericArgsConst: BlockExpression | LiteralExpression | `-` LiteralExpression
//   | SimplePathSegment (and an expression in invisible delimiters)
Result<Expr> parse_const_arg(Cursor& c) {
  if (c.is_literal() || c.is_ident("true") || c.is_ident("false")) return expr_of(ExprLit{c.bump()});
  if (c.is_punct('-')) {
    ExprUnary u;
    u.op = c.bump();
    if (is_literal_group(c.peek())) {
      ExprGroup g;
      g.expr = expr_of(ExprLit{c.peek()->stream()[0]});
      g.group = c.bump();
      u.expr = expr_of(std::move(g));
      return expr_of(std::move(u));
    }
    if (!c.is_literal()) return c.error("expected literal");
    u.expr = expr_of(ExprLit{c.bump()});
    return expr_of(std::move(u));
  }
  if (c.is_group(Delimiter::Brace)) {
    WENDLE_TRY(Block b, parse_block(c));
    ExprBlock e;
    e.block = std::move(b);
    return expr_of(std::move(e));
  }
  if (c.is_group(Delimiter::None)) {
    ExprGroup g;
    Cursor inner = c.enter();
    WENDLE_TRY(Expr e, parse_all(inner, parse_expr));
    g.group = c.bump();
    g.expr = std::move(e);
    return expr_of(std::move(g));
  }
  if (c.is_ident() && is_path_segment_ident(*c.peek())) {
    ExprPath p;
    PathSegment seg;
    seg.ident = c.bump();
    p.path.segments.items.push_back(std::move(seg));
    p.path.segments.seps.emplace_back();
    return expr_of(std::move(p));
  }
  return c.error("expected a const argument");
}

static Result<PathSegment> parse_path_segment(Cursor& c, PathStyle style);
static Status parse_segments(Cursor& c, PathStyle style, Path& p, std::optional<PathSegment> first);

static bool at_assoc_eq(const Cursor& c) { return c.is_punct('=') && !c.is_op("==") && !c.is_op("=>"); }
static bool at_assoc_colon(const Cursor& c) { return c.is_punct(':') && !c.is_op("::"); }

// GenericArg: Lifetime | Type | GenericArgsConst
//   | IDENTIFIER GenericArgs? `=` (Type | GenericArgsConst)
//   | IDENTIFIER GenericArgs? `:` TypeParamBounds
WENDLE_NOINLINE static Result<GenericArgument> parse_generic_argument(Cursor& c) {
  GenericArgument a;
  if (peek_lifetime(c)) {
    a.kind = GenericArgument::Kind::Lifetime;
    WENDLE_TRY(a.lifetime, parse_lifetime(c));
    return a;
  }
  if (c.is_literal() || c.is_punct('-') || c.is_group(Delimiter::Brace) || c.is_ident("true") ||
      c.is_ident("false")) {
    a.kind = GenericArgument::Kind::Const;
    WENDLE_TRY(a.expr, parse_const_arg(c));
    return a;
  }
  if (c.is_ident() && !is_rust_keyword(c.peek()->text()) && !c.is_op("::", 1)) {
    // An associated item constraint starts like a type path: read the first
    // segment once, then `=` or `:` tells a constraint from a type.
    WENDLE_TRY(PathSegment seg, parse_path_segment(c, PathStyle::Type));
    bool plain = !std::holds_alternative<ParenArgs>(seg.args);
    if (plain && (at_assoc_eq(c) || at_assoc_colon(c))) {
      a.ident = seg.ident;
      if (auto* args = std::get_if<AngleArgs>(&seg.args)) a.assoc_args = std::move(*args);
      bool eq = c.is_punct('=');
      a.eq_or_colon = c.bump();
      if (!eq) {
        a.kind = GenericArgument::Kind::Constraint;
        if (is_bound_start(c)) {
          WENDLE_TRY(a.bounds, parse_bounds(c));
        }
      } else if (peek_literal_start(c) || c.is_group(Delimiter::Brace)) {
        a.kind = GenericArgument::Kind::AssocConst;
        WENDLE_TRY(a.expr, parse_const_arg(c));
      } else {
        a.kind = GenericArgument::Kind::AssocType;
        WENDLE_TRY(a.ty, parse_type(c));
      }
      return a;
    }
    Path path;
    WENDLE_RETURN_IF_ERROR(parse_segments(c, PathStyle::Type, path, std::move(seg)));
    WENDLE_TRY(a.ty, finish_type_path(c, std::move(path), true));
    return a;
  }
  if (c.is_group(Delimiter::None)) {
    // `$t:ty` or `$e:expr`: a type when its contents read as one.
    Cursor ahead = c;
    auto t = parse_type(ahead);
    if (t.ok()) {
      a.ty = std::move(*t);
      c = ahead;
      return a;
    }
    a.kind = GenericArgument::Kind::Const;
    WENDLE_TRY(a.expr, parse_const_arg(c));
    return a;
  }
  WENDLE_TRY(a.ty, parse_type(c));
  return a;
}

// GenericArgs: `::`? `<` ( GenericArg `,` )* GenericArg? `>`
// A `>` that is joint with another `>` or `=` closes this list alone, so
// `Vec<Vec<u8>>` closes two lists.
Result<AngleArgs> parse_angle_args(Cursor& c, bool turbofish) {
  WENDLE_NESTING(c);
  AngleArgs a;
  if (turbofish) {
    WENDLE_TRY(a.colon2, expect_op(c, "::"));
  }
  WENDLE_TRY(a.lt, expect_punct(c, '<'));
  while (!c.is_punct('>')) {
    if (c.eof()) return c.error("expected `>`");
    WENDLE_TRY(GenericArgument arg, parse_generic_argument(c));
    a.args.items.push_back(std::move(arg));
    if (c.is_punct(',')) {
      a.args.seps.push_back(c.bump());
    } else {
      a.args.seps.emplace_back();
      if (!c.is_punct('>')) return c.error("expected `,` or `>`");
    }
  }
  a.gt = c.bump();
  return a;
}

// TypePathFn: `(` ( Type `,` )* Type? `)` ( `->` TypeNoBounds )?
WENDLE_NOINLINE static Result<ParenArgs> parse_paren_args(Cursor& c) {
  ParenArgs p;
  p.paren = *c.peek();
  Cursor inner = c.enter();
  c.advance();
  while (!inner.eof()) {
    WENDLE_TRY(Type t, parse_type(inner));
    p.inputs.items.push_back(std::move(t));
    if (inner.is_punct(',')) {
      p.inputs.seps.push_back(inner.bump());
    } else {
      p.inputs.seps.emplace_back();
      if (!inner.eof()) return inner.error("expected `,`");
    }
  }
  WENDLE_TRY(p.output, parse_return_type(c, false));
  return p;
}

// PathSegment: PathIdentSegment, with generic arguments as the style allows:
//   Type: ( `::`? ( GenericArgs | TypePathFn ) )?
//   Expr: ( `::` GenericArgs )?
WENDLE_NOINLINE static Result<PathSegment> parse_path_segment(Cursor& c, PathStyle style) {
  PathSegment seg;
  const Tok* t = c.peek();
  if (!t || !t->is_ident()) return c.error("expected identifier");
  // `try!(...)`: the macro of the 2015 edition, where `try` is no keyword.
  bool try_macro = t->is_ident("try") && c.is_punct('!', 1) && !c.is_op("!=", 1);
  if (!is_path_segment_ident(*t) && !try_macro) return c.error("expected identifier, found keyword `" + std::string(t->text()) + "`");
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
static Status parse_segments(Cursor& c, PathStyle style, Path& p, std::optional<PathSegment> first) {
  while (true) {
    if (first) {
      p.segments.items.push_back(std::move(*first));
      first.reset();
    } else {
      WENDLE_TRY(PathSegment seg, parse_path_segment(c, style));
      p.segments.items.push_back(std::move(seg));
    }
    if (!c.is_op("::") || !c.is_ident(2)) return Ok{};  // no entry for the last segment's missing separator
    if (p.segments.seps.size() + 1 < p.segments.items.size()) p.segments.seps.resize(p.segments.items.size() - 1);
    WENDLE_TRY(Op sep, expect_op(c, "::"));
    p.segments.seps.push_back(std::move(sep));
  }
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
      p = std::move(contents);
      p.group = c.bump();
      return p;
    }
    return c.error("expected path");
  }
  if (c.is_op("::")) {
    WENDLE_TRY(p.leading_colon, expect_op(c, "::"));
  }
  WENDLE_RETURN_IF_ERROR(parse_segments(c, style, p, std::nullopt));
  return p;
}

// QualifiedPath: `<` Type ( `as` TypePath )? `>` ( `::` Segment )+ ; or a Path
Status parse_qpath(Cursor& c, PathStyle style, std::optional<QSelf>& qself, Path& path) {
  if (!c.is_punct('<')) {
    WENDLE_TRY(path, parse_path(c, style));
    return Ok{};
  }
  WENDLE_NESTING(c);
  QSelf q;
  q.lt = c.bump();
  WENDLE_TRY(q.ty, parse_type(c));
  if (c.is_ident("as")) {
    q.as_kw = c.bump();
    WENDLE_TRY(q.trait_path, parse_path(c, PathStyle::Type));
  }
  WENDLE_TRY(q.gt, expect_punct(c, '>'));
  WENDLE_TRY(path.leading_colon, expect_op(c, "::"));
  WENDLE_RETURN_IF_ERROR(parse_segments(c, style, path, std::nullopt));
  qself = std::move(q);
  return Ok{};
}

// MacroInvocation after its path: `!` IDENTIFIER? DelimTokenTree
Result<Macro> parse_macro_rest(Cursor& c, Path path) {
  Macro m;
  m.path = std::move(path);
  WENDLE_TRY(m.bang, expect_punct(c, '!'));
  if (c.is_ident()) m.ident = c.bump();
  const Tok* g = c.peek();
  if (!g || !g->is_group() || g->delimiter() == Delimiter::None)
    return c.error("expected one of `(`, `[`, or `{`");
  m.group = c.bump();
  return m;
}

}  // namespace wendle::syntax

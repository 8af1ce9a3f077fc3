// Patterns.
#include "syntax/parse.h"
#include "syntax/parse_detail.h"
#include "syntax/parse_util.h"

namespace wendle::syntax {

// Turns the tokens at a cursor into `Pat` nodes, choosing the kind of pattern from the first token
// and a little lookahead. `parse_pat` handles `|` alternatives and passes each case to
// `parse_pat_no_top_alt`, which calls the dispatcher declared here. The dispatcher hands over to
// one function per kind, and these recurse through the two public entry points for nested
// patterns. A literal, path or invisible group may turn out to be the start of a range, in which
// case `finish_range` completes it. Lookahead works on copies of the cursor, so a failed guess
// consumes nothing.
static Result<Pat*> parse_pat_primary(Cursor& c);

// A range operator: `..=`, `...`, or `..`.
static bool at_range_op(const Cursor& c) { return c.is_op(".."); }

// The longer operators are tried first, because `is_op("..")` also matches the start of `..=` and
// `...` and would leave their last character unread.
static Result<Op> eat_range_op(Cursor& c) {
  if (c.is_op("..=")) return expect_op(c, "..=");
  if (c.is_op("...")) return expect_op(c, "...");
  return expect_op(c, "..");
}

// A range bound can start here: a literal, `-`, a path or an invisible group.
static bool peek_range_bound(const Cursor& c) {
  return peek_literal_start(c) || peek_path_start(c) || c.is_punct('<') || c.is_group(Delimiter::None);
}

// RangePatternBound: `-`? Literal | PathExpression (or one in invisible
// delimiters).
WENDLE_NOINLINE static Result<Expr*> parse_range_bound(Cursor& c) {
  WENDLE_NESTING(c);
  if (c.is_group(Delimiter::None)) {
    auto* g = c.make<ExprGroup>();
    Cursor inner = c.enter();
    // The contents must be one whole bound; `parse_all` runs this same function on them, so groups
    // within groups work too.
    WENDLE_TRY(g->expr, parse_all(inner, parse_range_bound));
    g->group = c.bump();
    return g;
  }
  // `peek_literal_start` also accepts a `-` before a literal, and `parse_const_arg` builds the
  // negation, so `-1` needs no case of its own.
  if (peek_literal_start(c)) return parse_const_arg(c);
  auto* p = c.make<ExprPath>();
  WENDLE_RETURN_IF_ERROR(parse_qpath(c, PathStyle::Expr, p->qself, p->path));
  return p;
}

// The rest of a range pattern once its start (possibly none) is read:
//   `..=` Bound | `...` Bound | `..` Bound?
WENDLE_NOINLINE static Result<Pat*> finish_range(Cursor& c, Expr* start) {
  auto* r = c.make<PatRange>();
  r->start = start;
  WENDLE_TRY(r->limits, eat_range_op(c));
  // `..=` and `...` have three characters and need an end, so `1..=` fails in `parse_range_bound`.
  // `..` has two, so in `[1.., x]` the comma is no bound and `end` stays null.
  bool closed = r->limits.size() == 3;
  if (closed || peek_range_bound(c)) {
    WENDLE_TRY(r->end, parse_range_bound(c));
  }
  return r;
}

// `||` and `|=` are operators of their own, so their first `|` does not separate two cases.
static bool at_alt(const Cursor& c) { return c.is_punct('|') && !c.is_op("||") && !c.is_op("|="); }

// The cases of an or-pattern after its first.
WENDLE_NOINLINE static Result<Pat*> finish_or(Cursor& c, Tok leading_vert, Pat* first) {
  PunctuatedBuilder<Pat*> cases;
  cases.items.push_back(first);
  while (at_alt(c)) {
    cases.seps.push_back(c.bump());
    WENDLE_TRY(Pat* p, parse_pat_no_top_alt(c));
    cases.items.push_back(p);
  }
  // The loop adds one separator before each further case; this empty one for the last case makes
  // both lists equally long. For `A | B` that is two cases, one `|` and one empty entry.
  cases.seps.emplace_back();
  auto* o = c.make<PatOr>();
  o->leading_vert = leading_vert;
  o->cases = cases.build(c.arena());
  return o;
}

// Pattern: `|`? PatternNoTopAlt ( `|` PatternNoTopAlt )*
Result<Pat*> parse_pat(Cursor& c) {
  WENDLE_NESTING(c);
  Tok leading_vert;
  if (c.is_punct('|') && !c.is_op("||")) leading_vert = c.bump();
  WENDLE_TRY(Pat* first, parse_pat_no_top_alt(c));
  // A leading `|` forces an or-pattern even with a single case, so `| A` becomes a `PatOr` that
  // keeps the token, while plain `A` is returned unwrapped.
  if (!leading_vert && !at_alt(c)) return first;
  return finish_or(c, leading_vert, first);
}

// PatternNoTopAlt: PatternWithoutRange | RangePattern
Result<Pat*> parse_pat_no_top_alt(Cursor& c) {
  // Subpatterns after `@`, `&` and `box` recurse through here rather than `parse_pat`, so the
  // nesting macro has to stand here as well.
  WENDLE_NESTING(c);
  return parse_pat_primary(c);
}

// The elements of a tuple, tuple-struct or slice pattern:
//   ( Pattern `,` )* Pattern?
static Status parse_pat_list(Cursor& inner, PunctuatedBuilder<Pat*>& out) {
  while (!inner.eof()) {
    WENDLE_TRY(Pat* p, parse_pat(inner));
    out.items.push_back(p);
    if (inner.is_punct(',')) {
      out.seps.push_back(inner.bump());
    } else {
      // Only the last element may lack a comma. It gets an empty separator, and anything still
      // unread, as in `(a b)`, is an error.
      out.seps.emplace_back();
      if (!inner.eof()) return inner.error("expected `,`");
    }
  }
  return Ok{};
}

// IdentifierPattern: `ref`? `mut`? IDENTIFIER ( `@` PatternNoTopAlt )?
WENDLE_NOINLINE static Result<Pat*> parse_pat_ident(Cursor& c) {
  auto* p = c.make<PatIdent>();
  if (c.is_ident("ref")) p->ref_kw = c.bump();
  if (c.is_ident("mut")) p->mut_kw = c.bump();
  const TokenTree* t = c.peek();
  if (!t || !t->is_ident()) return c.error("expected identifier");
  // `self` and the words that `is_2015_identifier` accepts are keywords that may still be bound as
  // names.
  if (is_rust_keyword(t->text()) && !t->is_ident("self") && !is_2015_identifier(t->text()))
    return c.error("expected identifier, found keyword `" + std::string(t->text()) + "`");
  p->ident = c.bump();
  if (c.is_punct('@')) {
    p->at = c.bump();
    // The subpattern takes no `|`, so in `x @ A | B` the name covers `A` alone and `| B` goes back
    // to the caller as the next case.
    WENDLE_TRY(p->subpat, parse_pat_no_top_alt(c));
  }
  return p;
}

// StructPatternField:
//   OuterAttribute* ( TUPLE_INDEX `:` Pattern | IDENTIFIER `:` Pattern
//                   | `box`? `ref`? `mut`? IDENTIFIER )
static Result<FieldPat> parse_field_pat(Cursor& c, Attributes attrs) {
  FieldPat f;
  f.attrs = attrs;
  // The explicit form is tested first, so in `box: p` the word `box` is a field name and not the
  // `box` keyword.
  if ((c.is_ident() || c.is_literal()) && c.is_punct(':', 1) && !c.is_op("::", 1)) {
    f.member = c.bump();
    f.colon = c.bump();
    WENDLE_TRY(f.pat, parse_pat(c));
    return f;
  }
  Tok box_kw;
  if (c.is_ident("box")) box_kw = c.bump();
  WENDLE_TRY(Pat* binding, parse_pat_ident(c));
  // The shorthand names the field and the binding at once: `ref mut x` gives member `x` and a
  // `PatIdent` carrying both keywords. The cast holds because `parse_pat_ident` builds no other
  // node.
  f.member = as<PatIdent>(binding)->ident;
  if (box_kw) {
    auto* b = c.make<PatBox>();
    b->box_kw = box_kw;
    b->pat = binding;
    f.pat = b;
  } else {
    f.pat = binding;
  }
  return f;
}

// StructPattern body: `{` ( Field `,` )* ( Field | OuterAttribute* `..` )? `}`
static Status parse_struct_fields(Cursor inner, PatStruct& s) {
  PunctuatedBuilder<FieldPat> fields;
  while (!inner.eof()) {
    WENDLE_TRY(Attributes attrs, parse_outer_attrs(inner));
    // Attributes are read before this test because they may belong to the `..` as well as to a
    // field.
    if (inner.is_op("..") && !inner.is_op("..=")) {
      s.rest = inner.make<AttributedDots>();
      s.rest->attrs = attrs;
      WENDLE_TRY(s.rest->dots, expect_op(inner, ".."));
      // `..` has to come last, without even a comma after it: `{ x, .. }` passes and `{ x, .., }`
      // does not.
      if (!inner.eof()) return inner.error("expected `}`");
      break;
    }
    WENDLE_TRY(FieldPat f, parse_field_pat(inner, attrs));
    fields.items.push_back(f);
    if (inner.is_punct(',')) {
      fields.seps.push_back(inner.bump());
    } else {
      fields.seps.emplace_back();
      if (!inner.eof()) return inner.error("expected `,`");
    }
  }
  s.fields = fields.build(inner.arena());
  return Ok{};
}

// A pattern that starts with a path: PathPattern, StructPattern,
// TupleStructPattern, MacroInvocation, or a range with a path bound.
WENDLE_NOINLINE static Result<Pat*> parse_pat_path(Cursor& c) {
  // Stays null unless the path starts with `<`, since `parse_qpath` sets it only for a qualified
  // path. A macro call is accepted only while it is null.
  QSelf* qself = nullptr;
  Path path;
  WENDLE_RETURN_IF_ERROR(parse_qpath(c, PathStyle::Expr, qself, path));
  if (!qself && c.is_punct('!') && !c.is_op("!=")) {
    auto* m = c.make<PatMacro>();
    WENDLE_TRY(m->mac, parse_macro_rest(c, path));
    return m;
  }
  if (c.is_group(Delimiter::Brace)) {
    auto* s = c.make<PatStruct>();
    s->qself = qself;
    s->path = path;
    // `enter` needs the cursor still on the group, so the inner cursor is taken before the bump
    // moves past it.
    Cursor inner = c.enter();
    s->brace = c.bump();
    WENDLE_RETURN_IF_ERROR(parse_struct_fields(inner, *s));
    return s;
  }
  if (c.is_group(Delimiter::Parenthesis)) {
    auto* t = c.make<PatTupleStruct>();
    t->qself = qself;
    t->path = path;
    Cursor inner = c.enter();
    t->paren = c.bump();
    PunctuatedBuilder<Pat*> elems;
    WENDLE_RETURN_IF_ERROR(parse_pat_list(inner, elems));
    t->elems = elems.build(c.arena());
    return t;
  }
  if (at_range_op(c)) {
    auto* start = c.make<ExprPath>();
    start->qself = qself;
    start->path = path;
    return finish_range(c, start);
  }
  // A path with nothing after it that continues the pattern, such as `a::B`. A lone ordinary name
  // does not get here, as the dispatcher reads it as a binding.
  auto* p = c.make<PatPath>();
  p->qself = qself;
  p->path = path;
  return p;
}

// `(` `)` | `(` Pattern `)` | `(` ( Pattern `,` )+ Pattern? `)`
WENDLE_NOINLINE static Result<Pat*> parse_pat_paren(Cursor& c) {
  Cursor inner = c.enter();
  Tok paren = c.bump();
  if (inner.eof()) {
    auto* t = c.make<PatTuple>();
    t->paren = paren;
    return t;
  }
  WENDLE_TRY(Pat* first, parse_pat(inner));
  // One pattern without a comma is only parenthesized, so `(a)` is a `PatParen` and `(a,)` a
  // tuple. `(..)` is a tuple too, which is why a rest pattern is excluded.
  if (inner.eof() && !is<PatRest>(*first)) {
    auto* p = c.make<PatParen>();
    p->paren = paren;
    p->pat = first;
    return p;
  }
  PunctuatedBuilder<Pat*> elems;
  elems.items.push_back(first);
  if (inner.is_punct(',')) {
    // The first element was read above to tell the two forms apart, so its separator is recorded
    // here, before `parse_pat_list` appends the others to the same builder.
    elems.seps.push_back(inner.bump());
  } else {
    elems.seps.emplace_back();
    if (!inner.eof()) return inner.error("expected `,`");
  }
  WENDLE_RETURN_IF_ERROR(parse_pat_list(inner, elems));
  auto* t = c.make<PatTuple>();
  t->paren = paren;
  t->elems = elems.build(c.arena());
  return t;
}

// An identifier that reads as a binding rather than a path: not followed by
// `::`, `(`, `{`, `!` or a range operator.
static bool at_binding(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t || !t->is_ident()) return false;
  // These words can only begin a path. `self` is missing from the list because it may be a
  // binding, and `self::X` is turned away by the `::` test below.
  if (t->is_ident("Self") || t->is_ident("super") || t->is_ident("crate") || t->text() == "$crate") return false;
  if (is_rust_keyword(t->text()) && !t->is_ident("self") && !is_2015_identifier(t->text())) return false;
  if (c.is_op("::", 1) || c.is_group(Delimiter::Parenthesis, 1) || c.is_group(Delimiter::Brace, 1)) return false;
  if (c.is_punct('!', 1) && !c.is_op("!=", 1)) return false;
  // In `MAX..` or `A..=B` the name is a range bound, which `parse_pat_path` reads.
  if (c.is_op("..", 1)) return false;
  return true;
}

// An invisible group: `$p:pat`, or a `$l:literal` / `$p:path` fragment that
// a range or a struct / tuple-struct pattern continues.
WENDLE_NOINLINE static Result<Pat*> parse_pat_group(Cursor& c) {
  Cursor after = c;
  after.advance();
  // What follows the group decides how it is read. Before a range operator it is the start bound,
  // and `c` still stands on the group for `parse_range_bound`.
  if (at_range_op(after)) {
    WENDLE_TRY(Expr* start, parse_range_bound(c));
    return finish_range(c, start);
  }
  Cursor inner = c.enter();
  if (after.is_group(Delimiter::Parenthesis) || after.is_group(Delimiter::Brace)) {
    Cursor probe = inner;
    // The probe is a copy, so neither `c` nor `inner` has moved. If the contents are one whole
    // path, as `a::B` before `(x)`, `parse_pat_path` reads the group again as the path of a struct
    // or tuple-struct pattern; otherwise they are parsed as a pattern below.
    if (parse_all(probe, [](Cursor& i) { return parse_path(i, PathStyle::Type); }).ok()) return parse_pat_path(c);
  }
  WENDLE_TRY(Pat* contents, parse_all(inner, parse_pat));
  auto* g = c.make<PatGroup>();
  g->group = c.bump();
  g->pat = contents;
  return g;
}

// SlicePattern: `[` ( Pattern `,` )* Pattern? `]`
WENDLE_NOINLINE static Result<Pat*> parse_pat_slice(Cursor& c) {
  auto* s = c.make<PatSlice>();
  Cursor inner = c.enter();
  s->bracket = c.bump();
  PunctuatedBuilder<Pat*> elems;
  WENDLE_RETURN_IF_ERROR(parse_pat_list(inner, elems));
  s->elems = elems.build(c.arena());
  return s;
}

// ReferencePattern: `&` `mut`? PatternWithoutRange; `&&p` is two.
WENDLE_NOINLINE static Result<Pat*> parse_pat_reference(Cursor& c) {
  auto* r = c.make<PatReference>();
  r->amp = c.bump();
  // The first `mut` belongs to the reference; in `&mut mut x` the second is left for the binding.
  if (c.is_ident("mut")) r->mut_kw = c.bump();
  WENDLE_TRY(r->pat, parse_pat_no_top_alt(c));
  return r;
}

// LiteralPattern, or a range whose start is a literal.
WENDLE_NOINLINE static Result<Pat*> parse_pat_literal(Cursor& c) {
  WENDLE_TRY(Expr* lit, parse_const_arg(c));
  // The literal is read before its role is known: `-1..=1` passes it on as the start of a range,
  // while `-1` alone becomes a `PatLit`.
  if (at_range_op(c)) return finish_range(c, lit);
  auto* p = c.make<PatLit>();
  p->expr = lit;
  return p;
}

// `box` Pattern
WENDLE_NOINLINE static Result<Pat*> parse_pat_box(Cursor& c) {
  auto* b = c.make<PatBox>();
  b->box_kw = c.bump();
  // No `|` is taken here, so `box a | b` is two cases and the box covers only `a`.
  WENDLE_TRY(b->pat, parse_pat_no_top_alt(c));
  return b;
}

// `const` BlockExpression
WENDLE_NOINLINE static Result<Pat*> parse_pat_const(Cursor& c) {
  auto* k = c.make<PatConst>();
  k->const_kw = c.bump();
  WENDLE_TRY(k->block, parse_block(c));
  return k;
}

// PatternWithoutRange and RangePattern.
static Result<Pat*> parse_pat_primary(Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) {
    if (c.opaque()) return c.make<PatVerbatim>();  // contents the host has not sent
    return c.error("expected pattern");
  }
  if (t->is_group(Delimiter::None)) return parse_pat_group(c);
  if (t->is_group(Delimiter::Parenthesis)) return parse_pat_paren(c);
  if (t->is_group(Delimiter::Bracket)) return parse_pat_slice(c);
  if (c.is_op("..")) {
    // `..=X`, `..X`, or the rest pattern `..`.
    if (c.is_op("..=") || c.is_op("...")) return finish_range(c, nullptr);
    // A copy looks past the two dots: `..5` has a bound there and is a range without a start,
    // while the `..` in `(a, ..)` has none and is a rest pattern.
    Cursor ahead = c;
    ahead.advance(2);
    if (peek_range_bound(ahead)) return finish_range(c, nullptr);
    auto* r = c.make<PatRest>();
    WENDLE_TRY(r->dots, expect_op(c, ".."));
    return r;
  }
  if (t->is_punct('&')) return parse_pat_reference(c);
  // `true` and `false` are identifier tokens too, so literals are tested before names.
  if (peek_literal_start(c)) return parse_pat_literal(c);
  if (t->is_ident("_")) {
    auto* w = c.make<PatWild>();
    w->underscore = c.bump();
    return w;
  }
  if (t->is_ident("ref") || t->is_ident("mut")) return parse_pat_ident(c);
  if (t->is_ident("box") && !c.is_op("::", 1)) return parse_pat_box(c);
  if (t->is_ident("const") && c.is_group(Delimiter::Brace, 1)) return parse_pat_const(c);
  // A lone name such as `x` or `None` passes both this test and the path test below, so the order
  // makes it a `PatIdent`. The parser does not tell a new binding from an existing constant.
  if (at_binding(c)) return parse_pat_ident(c);
  if (peek_path_start(c) || t->is_punct('<')) return parse_pat_path(c);
  if (t->is_ident()) return c.error("expected pattern, found keyword `" + std::string(t->text()) + "`");
  return c.error("expected pattern");
}

}  // namespace wendle::syntax

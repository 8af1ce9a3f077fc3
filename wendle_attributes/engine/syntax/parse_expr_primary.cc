// Expressions: the primary forms (literals, paths, macro invocations,
// struct literals, parenthesised and tuple expressions, arrays, blocks,
// closures, `let` in conditions, and the jumps `return`/`break`/`continue`/
// `yield`/`become`).

#include <string>

#include "syntax/parse_expr_internal.h"
#include "syntax/parse_util.h"

namespace wendle::syntax::expr_detail {

// Parses the operand at the bottom of the expression grammar, before postfix forms and operators
// apply. parse_primary dispatches on the kind of the first tree; keywords go on to
// parse_keyword_expr, where the order of the cases matters because words such as `const`, `async`
// and `try` begin several forms. Bracketed forms share one pattern: enter the group with a second
// cursor, bump the outer one past it, then read the inner one to its end. Restrictions travel
// through paths, closures, jumps and `let`, and are dropped inside brackets.
bool at_single_colon(const Cursor& c) { return c.is_punct(':') && !c.is_op("::"); }

Result<Pat*> parse_pat_type_tail(Cursor& c, Pat* pat) {
  if (!at_single_colon(c)) return pat;
  auto* typed = c.make<PatType>();
  typed->pat = pat;
  typed->colon = c.bump();
  WENDLE_TRY(typed->ty, parse_type(c));
  return typed;
}

namespace {

// The path of one segment, `ident`.
Path one_segment_path(Cursor& c, Tok ident) {
  PathSegment segment{ident, nullptr};
  Path p;
  p.segments.items = c.arena().slice(&segment, 1);
  return p;
}

// The literal (or `true`/`false`) at the cursor.
P lit_expr(Cursor& c) {
  auto* e = make_expr<ExprLit>(c);
  e->lit = c.bump();
  return e;
}

// A block expression without a label.
ExprBlock* block_expr(Cursor& c, Block* block) {
  auto* e = make_expr<ExprBlock>(c);
  e->block = block;
  return e;
}

// struct_fields: (attrs (member `:` expr | ident) `,`)* (`..` expr?)?
WENDLE_NOINLINE Result<P> parse_struct_rest(Cursor& c, QSelf* qself, const Path& path) {
  auto* s = make_expr<ExprStruct>(c);
  s->qself = qself;
  s->path = path;
  Cursor inner = c.enter();
  s->brace = c.bump();
  PunctuatedBuilder<FieldValue> fields;
  while (!inner.eof()) {
    // `..=` and `...` share the first two dots but do not introduce a struct base, so they fall
    // through and fail as a member name.
    if (inner.is_op("..") && !inner.is_op("..=") && !inner.is_op("...")) {
      s->dot2 = eat_op(inner, "..");
      // A bare `..` leaves `rest` null, as in `S { x, .. }`. Whatever follows the base is an
      // error, even a comma, so `S { ..b, }` fails.
      if (!inner.eof()) {
        WENDLE_TRY(s->rest, parse_expr_p(inner));
      }
      if (!inner.eof()) return inner.error("unexpected token");
      break;
    }
    FieldValue fv;
    WENDLE_TRY(fv.attrs, parse_outer_attrs(inner));
    if (inner.is_literal()) {
      fv.member = inner.bump();
      // `S { 0: a }` names a tuple field; a number has no shorthand because it cannot be a
      // variable.
      if (!at_single_colon(inner)) return inner.expected_punct(":");
    } else {
      WENDLE_TRY(fv.member, expect_ident(inner));
    }
    if (at_single_colon(inner)) {
      fv.colon = inner.bump();
      WENDLE_TRY(fv.expr, parse_expr_p(inner));
    } else {
      // Shorthand `S { x }`: the value is the path expression `x`.
      auto* p = make_expr<ExprPath>(c);
      p->path = one_segment_path(c, fv.member);
      fv.expr = p;
    }
    fields.items.push_back(fv);
    if (inner.eof()) {
      // An empty separator keeps both lists the same length: `S { a: 1, b }` ends with two fields
      // and two separators, the second empty.
      fields.seps.emplace_back();
      break;
    }
    if (!inner.is_punct(',')) return inner.expected_punct(",");
    fields.seps.push_back(inner.bump());
  }
  s->fields = fields.build(c.arena());
  return s;
}

// path_expr: qpath (`!` group | `{` struct_fields `}`)?
WENDLE_NOINLINE Result<P> parse_path_expr(Cursor& c, Restrictions r) {
  QSelf* qself = nullptr;
  Path path;
  WENDLE_RETURN_IF_ERROR(parse_qpath(c, PathStyle::Expr, qself, path));
  // A macro needs `!` with a bracketed group right after it. `a != b` is a comparison, and a group
  // in invisible delimiters does not count as the call's brackets.
  if (!qself && c.is_punct('!') && !c.is_op("!=") && c.peek(1) && c.peek(1)->is_group() &&
      c.peek(1)->delimiter() != Delimiter::None) {
    auto* m = make_expr<ExprMacro>(c);
    WENDLE_TRY(m->mac, parse_macro_rest(c, path));
    return m;
  }
  if (c.is_group(Delimiter::Brace) && !r.no_struct) return parse_struct_rest(c, qself, path);
  auto* p = make_expr<ExprPath>(c);
  p->qself = qself;
  p->path = path;
  return p;
}

// paren_or_tuple: `(` `)` | `(` expr `)` | `(` expr `,` (expr `,`)* expr? `)`
WENDLE_NOINLINE Result<P> parse_paren(Cursor& c) {
  Cursor inner = c.enter();
  Tok paren = c.bump();
  PunctuatedBuilder<Expr*> elems;
  if (!inner.eof()) {
    WENDLE_TRY(P first, parse_expr_p(inner));
    // The comma makes the tuple: `(a)` is a parenthesised expression, `(a,)` a tuple of one and
    // `()` an empty tuple.
    if (inner.eof()) {
      auto* p = make_expr<ExprParen>(c);
      p->paren = paren;
      p->expr = first;
      return p;
    }
    if (!inner.is_punct(',')) return inner.expected_punct(",");
    elems.items.push_back(first);
    elems.seps.push_back(inner.bump());
    WENDLE_RETURN_IF_ERROR(append_comma_exprs(inner, elems));
  }
  auto* t = make_expr<ExprTuple>(c);
  t->paren = paren;
  t->elems = elems.build(c.arena());
  return t;
}

// array: `[` (expr (`,` expr)* `,`?)? `]` | `[` expr `;` expr `]`
WENDLE_NOINLINE Result<P> parse_array(Cursor& c) {
  Cursor inner = c.enter();
  Tok bracket = c.bump();
  PunctuatedBuilder<Expr*> elems;
  if (!inner.eof()) {
    WENDLE_TRY(P first, parse_expr_p(inner));
    // What follows the first element decides the form: `;` makes `[x; n]` with exactly one length,
    // anything else is read as a list.
    if (inner.is_punct(';')) {
      auto* repeat = make_expr<ExprRepeat>(c);
      repeat->bracket = bracket;
      repeat->expr = first;
      repeat->semi = inner.bump();
      WENDLE_TRY(repeat->len, parse_expr_p(inner));
      if (!inner.eof()) return inner.error("unexpected token");
      return repeat;
    }
    elems.items.push_back(first);
    if (inner.eof()) {
      elems.seps.emplace_back();
    } else {
      if (!inner.is_punct(',')) return inner.expected_punct(",");
      elems.seps.push_back(inner.bump());
      WENDLE_RETURN_IF_ERROR(append_comma_exprs(inner, elems));
    }
  }
  auto* a = make_expr<ExprArray>(c);
  a->bracket = bracket;
  a->elems = elems.build(c.arena());
  return a;
}

// An invisible group (a macro's `$e:expr`, `$p:path`, ...) stands for its
// contents. A path in one goes on as a path would (`$p { .. }`, `$p!(..)`).
// A label whose lifetime is a macro's `$l:lifetime` starts a loop or block.
WENDLE_NOINLINE Result<P> parse_none_group(Cursor& c, Restrictions r) {
  if (at_label(c)) return parse_labeled(c);
  {
    // A trial run on a copy, so that a failed or unsuitable path leaves `c` where it was. It
    // counts only when the path has a group and `{` or `!` follows; parse_path_expr then parses it
    // again from the start. With structs barred, `if $p {` goes on below as a plain group.
    Cursor ahead = c;
    QSelf* qself = nullptr;
    Path path;
    if (parse_qpath(ahead, PathStyle::Expr, qself, path).ok() && path.group &&
        ((ahead.is_group(Delimiter::Brace) && !r.no_struct) || (ahead.is_punct('!') && !ahead.is_op("!="))))
      return parse_path_expr(c, r);
  }
  Cursor inner = c.enter();
  auto* g = make_expr<ExprGroup>(c);
  g->group = c.bump();
  // An empty group has no token inside to point at, so the error takes the group's opening span.
  if (inner.eof()) return Error("expected expression", g->group->span_open());
  // The invisible delimiters count as a bracket, so struct literals are allowed in here even when
  // `r` bars them outside.
  WENDLE_TRY(g->expr, parse_expr_p(inner));
  if (!inner.eof()) return inner.error("unexpected token");
  return g;
}

// closure_param: attrs pat (`:` type)?
WENDLE_NOINLINE Result<ClosureParam> parse_closure_param(Cursor& c) {
  ClosureParam param;
  WENDLE_TRY(param.attrs, parse_outer_attrs(c));
  // A top-level `|` in the pattern would swallow the bar that closes the parameter list.
  WENDLE_TRY(Pat* pat, parse_pat_no_top_alt(c));
  WENDLE_TRY(param.pat, parse_pat_type_tail(c, pat));
  return param;
}

// closure: (`for` `<` ... `>`)? (`const` | `static` | `async` | `move`)*
//          `|` (attrs pat (`:` type)? `,`)* `|` (`->` type block | expr)
WENDLE_NOINLINE Result<P> parse_closure(Cursor& c, Restrictions r) {
  auto* cl = make_expr<ExprClosure>(c);
  if (c.is_ident("for")) {
    WENDLE_TRY(cl->lifetimes, parse_bound_lifetimes(c));
  }
  SliceBuilder<Tok> qualifiers;
  while (c.is_ident("const") || c.is_ident("static") || c.is_ident("async") || c.is_ident("move"))
    qualifiers.push_back(c.bump());
  cl->qualifiers = c.arena().slice(qualifiers);
  if (!c.is_punct('|')) return c.expected_punct("|");
  cl->or1 = c.bump();
  PunctuatedBuilder<ClosureParam> inputs;
  // `||` needs no case of its own: its first bar is or1, the loop does not run, and its second bar
  // is or2.
  while (!c.is_punct('|')) {
    WENDLE_TRY(ClosureParam param, parse_closure_param(c));
    inputs.items.push_back(param);
    if (c.is_punct('|')) {
      inputs.seps.emplace_back();
      break;
    }
    if (!c.is_punct(',')) return c.expected_punct("|");
    inputs.seps.push_back(c.bump());
  }
  cl->inputs = inputs.build(c.arena());
  cl->or2 = c.bump();
  if (c.is_op("->")) {
    WENDLE_TRY(cl->output, parse_return_type(c, true));
    // With a return type the body must be a brace block; `|x| -> T x + 1` is an error.
    if (!c.is_group(Delimiter::Brace)) return c.error("expected curly braces");
    WENDLE_TRY(Block* body, parse_block_p(c));
    cl->body = block_expr(c, body);
  } else {
    // The body has no bracket of its own, so the caller's restriction still holds in it.
    WENDLE_TRY(cl->body, parse_expr_res(c, r));
  }
  return cl;
}

// Whether a jump (`break`, `return`, ...) takes a value: when an expression
// follows, except a `{` where struct literals are barred (`if break {}`).
bool value_follows(const Cursor& c, Restrictions r) {
  return can_begin_expr(c) && !(r.no_struct && c.is_group(Delimiter::Brace));
}

WENDLE_NOINLINE Result<P> parse_jump_value(Cursor& c, Restrictions r) {
  // Null means a jump without a value. `return`, `yield` and `break` store it as it is, while
  // `become` rejects it.
  if (!value_follows(c, r)) return P{nullptr};
  return parse_expr_res(c, r);
}

// let_expr: `let` pat `=` assoc (tighter than `&&`)
WENDLE_NOINLINE Result<P> parse_let(Cursor& c, Restrictions r) {
  auto* let = make_expr<ExprLet>(c);
  let->let_kw = c.bump();
  WENDLE_TRY(let->pat, parse_pat(c));
  // is_punct looks at a single character, so `==` and `=>` have to be ruled out.
  if (!c.is_punct('=') || c.is_op("==") || c.is_op("=>")) return c.expected_punct("=");
  let->eq = c.bump();
  // Starting at the comparison level stops before `&&`: in `let Some(x) = a && b` the value is
  // `a`, and `&& b` is left for the caller, which is what lets conditions chain.
  WENDLE_TRY(let->expr, parse_assoc(c, kPrecCompare, r));
  return let;
}

// The caller must have seen an identifier at the cursor, as the peeked tree is used without a null
// check. Cases that look ahead come before the more general ones for the same word, so moving one
// can change what `const`, `async` or `try` parses as.
WENDLE_NOINLINE Result<P> parse_keyword_expr(Cursor& c, Restrictions r) {
  std::string_view kw = c.peek()->text();
  if (kw == "true" || kw == "false") return lit_expr(c);
  if (kw == "_") {
    auto* e = make_expr<ExprInfer>(c);
    e->underscore = c.bump();
    return e;
  }
  if (kw == "if") return parse_if(c);
  if (kw == "match") return parse_match(c);
  if (kw == "loop" || kw == "while") return parse_labeled(c);
  if (kw == "for") return c.is_punct('<', 1) ? parse_closure(c, r) : parse_labeled(c);
  if (kw == "let") return parse_let(c, r);
  if (kw == "unsafe") {
    auto* e = make_expr<ExprUnsafe>(c);
    e->unsafe_kw = c.bump();
    WENDLE_TRY(e->block, parse_block_p(c));
    return e;
  }
  if (kw == "const" && at_block_or_group(c, 1)) {
    auto* e = make_expr<ExprConst>(c);
    e->const_kw = c.bump();
    WENDLE_TRY(e->block, parse_block_or_group_p(c));
    return e;
  }
  // `async {` and `async move {` are blocks. `async |x|` and `async move |x|` go to the closure
  // case, and `async` before other tokens falls through to the 2015 identifier case.
  if (kw == "async" && (at_block_or_group(c, 1) || (c.is_ident("move", 1) && at_block_or_group(c, 2)))) {
    auto* e = make_expr<ExprAsync>(c);
    e->async_kw = c.bump();
    if (c.is_ident("move")) e->move_kw = c.bump();
    WENDLE_TRY(e->block, parse_block_or_group_p(c));
    return e;
  }
  bool async_closure = kw == "async" && (c.is_ident("move", 1) || c.is_punct('|', 1));
  if (kw == "const" || async_closure || kw == "move" || kw == "static") return parse_closure(c, r);
  if (kw == "return" || kw == "yield" || kw == "become") {
    bool is_return = kw == "return", is_yield = kw == "yield";
    Tok k = c.bump();
    WENDLE_TRY(P value, parse_jump_value(c, r));
    if (is_return) {
      auto* e = make_expr<ExprReturn>(c);
      e->return_kw = k;
      e->expr = value;
      return e;
    }
    if (is_yield) {
      auto* e = make_expr<ExprYield>(c);
      e->yield_kw = k;
      e->expr = value;
      return e;
    }
    if (!value) return c.error("expected expression");
    auto* e = make_expr<ExprBecome>(c);
    e->become_kw = k;
    e->expr = value;
    return e;
  }
  if (kw == "break") {
    auto* b = make_expr<ExprBreak>(c);
    b->break_kw = c.bump();
    if (peek_lifetime(c)) {
      b->label = c.make<Lifetime>();
      WENDLE_TRY(*b->label, parse_lifetime(c));
    }
    WENDLE_TRY(b->expr, parse_jump_value(c, r));
    return b;
  }
  if (kw == "continue") {
    auto* k = make_expr<ExprContinue>(c);
    k->continue_kw = c.bump();
    if (peek_lifetime(c)) {
      k->label = c.make<Lifetime>();
      WENDLE_TRY(*k->label, parse_lifetime(c));
    }
    return k;
  }
  if (kw == "self" || kw == "Self" || kw == "super" || kw == "crate") return parse_path_expr(c, r);
  // Has to come before the identifier case below, which would take `try` as a name and leave the
  // `!` behind.
  if (at_try_macro(c)) {
    auto* m = make_expr<ExprMacro>(c);
    WENDLE_TRY(m->mac, parse_macro_rest(c, take_try_path(c)));
    return m;
  }
  // A 2015 identifier: `async`, or a path through a module of that name
  // (`try::f()`); `try {` is a try block.
  if (is_2015_identifier(kw) && !(kw == "try" && c.is_group(Delimiter::Brace, 1))) {
    Path first = take_try_path(c);
    if (!c.is_op("::")) {
      auto* p = make_expr<ExprPath>(c);
      p->path = first;
      return p;
    }
    PunctuatedBuilder<PathSegment, Op> segments;
    segments.items.push_back(first.segments.items.front());
    WENDLE_TRY(Path rest, parse_path(c, PathStyle::Expr));
    // The rest is parsed from the `::` on, so its leading colon becomes the separator after the
    // first segment. For `try::a::b` the items are `try`, `a` and `b`, with two separators: the
    // leading one and the one between `a` and `b`.
    segments.seps.push_back(rest.leading_colon);
    for (size_t i = 0; i < rest.segments.size(); ++i) {
      segments.items.push_back(rest.segments.items[i]);
      if (i < rest.segments.seps.size()) segments.seps.push_back(rest.segments.seps[i]);
    }
    auto* p = make_expr<ExprPath>(c);
    p->path.segments = segments.build(c.arena());
    return p;
  }
  return c.error("expected expression, found keyword `" + std::string(kw) + "`");
}

}  // namespace

bool at_try_macro(const Cursor& c) {
  const TokenTree* g = c.peek(2);
  return c.is_ident("try") && c.is_punct('!', 1) && !c.is_op("!=", 1) && g && g->is_group() &&
         g->delimiter() != Delimiter::None;
}

Path take_try_path(Cursor& c) { return one_segment_path(c, c.bump()); }

// primary: literal | path_expr | `(` ... `)` | `[` ... `]` | block | closure
//        | control flow | jump | `let` | `_` | invisible group
Result<P> parse_primary(Cursor& c, Restrictions r) {
  // Nested operands come back through here, so this guard bounds the recursion on deeply bracketed
  // input.
  WENDLE_NESTING(c);
  const TokenTree* t = c.peek();
  if (!t) {
    if (c.opaque()) return c.make<ExprVerbatim>();  // contents the host has not sent
    return c.error("expected expression");
  }
  switch (t->kind()) {
    case TokenKind::Literal:
      return lit_expr(c);
    case TokenKind::Group:
      switch (t->delimiter()) {
        case Delimiter::Parenthesis:
          return parse_paren(c);
        case Delimiter::Bracket:
          return parse_array(c);
        case Delimiter::Brace: {
          WENDLE_TRY(Block* block, parse_block_p(c));
          return block_expr(c, block);
        }
        case Delimiter::None:
          return parse_none_group(c, r);
      }
      break;
    case TokenKind::Ident:
      if (is_rust_keyword(t->text())) return parse_keyword_expr(c, r);
      return parse_path_expr(c, r);
    case TokenKind::Punct:
      if (t->is_punct('|')) return parse_closure(c, r);
      // `<` opens a qualified path such as `<T as Tr>::f`, and `::` a global one.
      if (t->is_punct('<') || c.is_op("::")) return parse_path_expr(c, r);
      // Handles a lifetime written as two trees, the quote and its name, hence the colon at offset
      // 2. One in invisible delimiters is a Group tree and reaches parse_labeled through
      // parse_none_group.
      if (peek_lifetime(c) && c.is_punct(':', 2)) return parse_labeled(c);
      break;
  }
  return c.error("expected expression");
}

}  // namespace wendle::syntax::expr_detail

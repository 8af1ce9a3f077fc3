// Expressions: the primary forms (literals, paths, macro invocations,
// struct literals, parenthesised and tuple expressions, arrays, blocks,
// closures, `let` in conditions, and the jumps `return`/`break`/`continue`/
// `yield`/`become`).

#include "syntax/parse_expr_internal.h"
#include "syntax/parse_util.h"

namespace wendle::syntax::expr_detail {

bool at_single_colon(const Cursor& c) { return c.is_punct(':') && !c.is_op("::"); }

Result<Pat> parse_pat_type_tail(Cursor& c, Pat pat) {
  if (!at_single_colon(c)) return pat;
  PatType typed;
  typed.pat = std::move(pat);
  typed.colon = c.bump();
  WENDLE_TRY(Type ty, parse_type(c));
  typed.ty = std::move(ty);
  return Pat{std::move(typed)};
}

namespace {

// struct_fields: (attrs (member `:` expr | ident) `,`)* (`..` expr?)?
WENDLE_NOINLINE Result<P> parse_struct_rest(Cursor& c, std::optional<QSelf> qself, Path path) {
  ExprStruct s;
  s.qself = std::move(qself);
  s.path = std::move(path);
  Cursor inner = c.enter();
  s.brace = c.bump();
  while (!inner.eof()) {
    if (inner.is_op("..") && !inner.is_op("..=") && !inner.is_op("...")) {
      s.dot2 = eat_op(inner, "..");
      if (!inner.eof()) {
        WENDLE_TRY(s.rest, parse_expr_p(inner));
      }
      if (!inner.eof()) return Error("unexpected token", inner.span());
      break;
    }
    FieldValue fv;
    WENDLE_TRY(fv.attrs, parse_outer_attrs(inner));
    if (inner.is_literal()) {
      fv.member = inner.bump();
      if (!at_single_colon(inner)) return inner.expected_punct(":");
    } else {
      WENDLE_TRY(fv.member, expect_ident(inner));
    }
    if (at_single_colon(inner)) {
      fv.colon = inner.bump();
      WENDLE_TRY(fv.expr, parse_expr_p(inner));
    } else {
      // Shorthand `S { x }`: the value is the path expression `x`.
      Path p;
      p.segments.items.push_back(PathSegment{fv.member, {}});
      p.segments.seps.emplace_back();
      fv.expr = make_expr(ExprPath{std::nullopt, std::move(p)});
    }
    s.fields.items.push_back(std::move(fv));
    if (inner.eof()) {
      s.fields.seps.emplace_back();
      break;
    }
    if (!inner.is_punct(',')) return inner.expected_punct(",");
    s.fields.seps.push_back(inner.bump());
  }
  return make_expr(std::move(s));
}

// path_expr: qpath (`!` group | `{` struct_fields `}`)?
WENDLE_NOINLINE Result<P> parse_path_expr(Cursor& c, Restrictions r) {
  std::optional<QSelf> qself;
  Path path;
  WENDLE_RETURN_IF_ERROR(parse_qpath(c, PathStyle::Expr, qself, path));
  if (!qself && c.is_punct('!') && !c.is_op("!=") && c.peek(1) && c.peek(1)->is_group() &&
      c.peek(1)->delimiter() != Delimiter::None) {
    WENDLE_TRY(Macro mac, parse_macro_rest(c, std::move(path)));
    return make_expr(ExprMacro{std::move(mac)});
  }
  if (c.is_group(Delimiter::Brace) && !r.no_struct) return parse_struct_rest(c, std::move(qself), std::move(path));
  return make_expr(ExprPath{std::move(qself), std::move(path)});
}

// paren_or_tuple: `(` `)` | `(` expr `)` | `(` expr `,` (expr `,`)* expr? `)`
WENDLE_NOINLINE Result<P> parse_paren(Cursor& c) {
  Cursor inner = c.enter();
  Tok paren = c.bump();
  if (inner.eof()) return make_expr(ExprTuple{std::move(paren), {}});
  WENDLE_TRY(P first, parse_expr_p(inner));
  if (inner.eof()) return make_expr(ExprParen{std::move(paren), std::move(first)});
  if (!inner.is_punct(',')) return inner.expected_punct(",");
  ExprTuple t{std::move(paren), {}};
  t.elems.items.push_back(std::move(*first));
  t.elems.seps.push_back(inner.bump());
  WENDLE_TRY(auto rest, parse_comma_exprs(inner));
  for (size_t i = 0; i < rest.items.size(); ++i) {
    t.elems.items.push_back(std::move(rest.items[i]));
    t.elems.seps.push_back(std::move(rest.seps[i]));
  }
  return make_expr(std::move(t));
}

// array: `[` (expr (`,` expr)* `,`?)? `]` | `[` expr `;` expr `]`
WENDLE_NOINLINE Result<P> parse_array(Cursor& c) {
  Cursor inner = c.enter();
  Tok bracket = c.bump();
  if (inner.eof()) return make_expr(ExprArray{std::move(bracket), {}});
  WENDLE_TRY(P first, parse_expr_p(inner));
  if (inner.is_punct(';')) {
    Tok semi = inner.bump();
    WENDLE_TRY(P len, parse_expr_p(inner));
    if (!inner.eof()) return Error("unexpected token", inner.span());
    return make_expr(ExprRepeat{std::move(bracket), std::move(first), std::move(semi), std::move(len)});
  }
  ExprArray a{std::move(bracket), {}};
  a.elems.items.push_back(std::move(*first));
  if (inner.eof()) {
    a.elems.seps.emplace_back();
    return make_expr(std::move(a));
  }
  if (!inner.is_punct(',')) return inner.expected_punct(",");
  a.elems.seps.push_back(inner.bump());
  WENDLE_TRY(auto rest, parse_comma_exprs(inner));
  for (size_t i = 0; i < rest.items.size(); ++i) {
    a.elems.items.push_back(std::move(rest.items[i]));
    a.elems.seps.push_back(std::move(rest.seps[i]));
  }
  return make_expr(std::move(a));
}

// An invisible group (a macro's `$e:expr`, `$p:path`, ...) stands for its
// contents. A path in one goes on as a path would (`$p { .. }`, `$p!(..)`).
// A label whose lifetime is a macro's `$l:lifetime` starts a loop or block.
WENDLE_NOINLINE Result<P> parse_none_group(Cursor& c, Restrictions r) {
  if (at_label(c)) return parse_labeled(c);
  {
    Cursor ahead = c;
    std::optional<QSelf> qself;
    Path path;
    if (parse_qpath(ahead, PathStyle::Expr, qself, path).ok() && path.group &&
        ((ahead.is_group(Delimiter::Brace) && !r.no_struct) || (ahead.is_punct('!') && !ahead.is_op("!="))))
      return parse_path_expr(c, r);
  }
  Cursor inner = c.enter();
  Tok group = c.bump();
  if (inner.eof()) return Error("expected expression", group.span_open());
  WENDLE_TRY(P e, parse_expr_p(inner));
  if (!inner.eof()) return Error("unexpected token", inner.span());
  return make_expr(ExprGroup{std::move(group), std::move(e)});
}

// closure_param: attrs pat (`:` type)?
WENDLE_NOINLINE Result<ClosureParam> parse_closure_param(Cursor& c) {
  ClosureParam param;
  WENDLE_TRY(param.attrs, parse_outer_attrs(c));
  WENDLE_TRY(Pat pat, parse_pat_no_top_alt(c));
  WENDLE_TRY(param.pat, parse_pat_type_tail(c, std::move(pat)));
  return param;
}

// closure: (`for` `<` ... `>`)? (`const` | `static` | `async` | `move`)*
//          `|` (attrs pat (`:` type)? `,`)* `|` (`->` type block | expr)
WENDLE_NOINLINE Result<P> parse_closure(Cursor& c, Restrictions r) {
  ExprClosure cl;
  if (c.is_ident("for")) {
    WENDLE_TRY(BoundLifetimes lifetimes, parse_bound_lifetimes(c));
    cl.lifetimes = std::move(lifetimes);
  }
  while (c.is_ident("const") || c.is_ident("static") || c.is_ident("async") || c.is_ident("move"))
    cl.qualifiers.push_back(c.bump());
  if (!c.is_punct('|')) return c.expected_punct("|");
  cl.or1 = c.bump();
  while (!c.is_punct('|')) {
    WENDLE_TRY(ClosureParam param, parse_closure_param(c));
    cl.inputs.items.push_back(std::move(param));
    if (c.is_punct('|')) {
      cl.inputs.seps.emplace_back();
      break;
    }
    if (!c.is_punct(',')) return c.expected_punct("|");
    cl.inputs.seps.push_back(c.bump());
  }
  cl.or2 = c.bump();
  if (c.is_op("->")) {
    WENDLE_TRY(cl.output, parse_return_type(c, true));
    if (!c.is_group(Delimiter::Brace)) return c.error("expected curly braces");
    WENDLE_TRY(Box<Block> body, parse_block_p(c));
    cl.body = make_expr(ExprBlock{std::nullopt, std::move(body)});
  } else {
    WENDLE_TRY(cl.body, parse_expr_res(c, r));
  }
  return make_expr(std::move(cl));
}

// Whether a jump (`break`, `return`, ...) takes a value: when an expression
// follows, except a `{` where struct literals are barred (`if break {}`).
bool value_follows(const Cursor& c, Restrictions r) {
  return can_begin_expr(c) && !(r.no_struct && c.is_group(Delimiter::Brace));
}

WENDLE_NOINLINE Result<P> parse_jump_value(Cursor& c, Restrictions r) {
  if (!value_follows(c, r)) return P();
  return parse_expr_res(c, r);
}

// let_expr: `let` pat `=` assoc (tighter than `&&`)
WENDLE_NOINLINE Result<P> parse_let(Cursor& c, Restrictions r) {
  ExprLet let;
  let.let_kw = c.bump();
  WENDLE_TRY(Pat pat, parse_pat(c));
  let.pat = std::move(pat);
  if (!c.is_punct('=') || c.is_op("==") || c.is_op("=>")) return c.expected_punct("=");
  let.eq = c.bump();
  WENDLE_TRY(let.expr, parse_assoc(c, kPrecCompare, r));
  return make_expr(std::move(let));
}

WENDLE_NOINLINE Result<P> parse_keyword_expr(Cursor& c, Restrictions r) {
  std::string_view kw = c.peek()->text();
  if (kw == "true" || kw == "false") return make_expr(ExprLit{c.bump()});
  if (kw == "_") return make_expr(ExprInfer{c.bump()});
  if (kw == "if") return parse_if(c);
  if (kw == "match") return parse_match(c);
  if (kw == "loop" || kw == "while") return parse_labeled(c);
  if (kw == "for") return c.is_punct('<', 1) ? parse_closure(c, r) : parse_labeled(c);
  if (kw == "let") return parse_let(c, r);
  if (kw == "unsafe") {
    Tok unsafe_kw = c.bump();
    WENDLE_TRY(Box<Block> block, parse_block_p(c));
    return make_expr(ExprUnsafe{std::move(unsafe_kw), std::move(block)});
  }
  if (kw == "const" && at_block_or_group(c, 1)) {
    Tok const_kw = c.bump();
    WENDLE_TRY(Box<Block> block, parse_block_or_group_p(c));
    return make_expr(ExprConst{std::move(const_kw), std::move(block)});
  }
  if (kw == "async" && (at_block_or_group(c, 1) || (c.is_ident("move", 1) && at_block_or_group(c, 2)))) {
    ExprAsync a;
    a.async_kw = c.bump();
    if (c.is_ident("move")) a.move_kw = c.bump();
    WENDLE_TRY(a.block, parse_block_or_group_p(c));
    return make_expr(std::move(a));
  }
  if (kw == "const" || kw == "async" || kw == "move" || kw == "static") return parse_closure(c, r);
  if (kw == "return" || kw == "yield" || kw == "become") {
    bool is_return = kw == "return", is_yield = kw == "yield";
    Tok k = c.bump();
    WENDLE_TRY(P value, parse_jump_value(c, r));
    if (is_return) return make_expr(ExprReturn{std::move(k), std::move(value)});
    if (is_yield) return make_expr(ExprYield{std::move(k), std::move(value)});
    if (!value) return c.error("expected expression");
    return make_expr(ExprBecome{std::move(k), std::move(value)});
  }
  if (kw == "break") {
    ExprBreak b;
    b.break_kw = c.bump();
    if (peek_lifetime(c)) {
      WENDLE_TRY(Lifetime label, parse_lifetime(c));
      b.label = std::move(label);
    }
    WENDLE_TRY(b.expr, parse_jump_value(c, r));
    return make_expr(std::move(b));
  }
  if (kw == "continue") {
    ExprContinue k;
    k.continue_kw = c.bump();
    if (peek_lifetime(c)) {
      WENDLE_TRY(Lifetime label, parse_lifetime(c));
      k.label = std::move(label);
    }
    return make_expr(std::move(k));
  }
  if (kw == "self" || kw == "Self" || kw == "super" || kw == "crate") return parse_path_expr(c, r);
  if (at_try_macro(c)) {
    WENDLE_TRY(Macro mac, parse_macro_rest(c, take_try_path(c)));
    return make_expr(ExprMacro{std::move(mac)});
  }
  if (kw == "try" && c.is_op("::", 1)) {
    // `try::f()`: a path through a 2015-edition module named `try`.
    Path path = take_try_path(c);
    WENDLE_TRY(Path rest, parse_path(c, PathStyle::Expr));
    path.segments.seps.resize(1);
    path.segments.seps[0] = std::move(rest.leading_colon);
    for (size_t i = 0; i < rest.segments.size(); ++i) {
      path.segments.items.push_back(std::move(rest.segments.items[i]));
      if (i < rest.segments.seps.size()) path.segments.seps.push_back(std::move(rest.segments.seps[i]));
    }
    return make_expr(ExprPath{std::nullopt, std::move(path)});
  }
  return c.error("expected expression, found keyword `" + std::string(kw) + "`");
}

}  // namespace

bool at_try_macro(const Cursor& c) {
  const Tok* g = c.peek(2);
  return c.is_ident("try") && c.is_punct('!', 1) && !c.is_op("!=", 1) && g && g->is_group() &&
         g->delimiter() != Delimiter::None;
}

Path take_try_path(Cursor& c) {
  Path p;
  p.segments.items.push_back(PathSegment{c.bump(), {}});
  p.segments.seps.emplace_back();
  return p;
}

// primary: literal | path_expr | `(` ... `)` | `[` ... `]` | block | closure
//        | control flow | jump | `let` | `_` | invisible group
Result<P> parse_primary(Cursor& c, Restrictions r) {
  WENDLE_NESTING(c);
  const Tok* t = c.peek();
  if (!t) return c.error("expected expression");
  switch (t->kind()) {
    case TokenKind::Literal:
      return make_expr(ExprLit{c.bump()});
    case TokenKind::Group:
      switch (t->delimiter()) {
        case Delimiter::Parenthesis: return parse_paren(c);
        case Delimiter::Bracket: return parse_array(c);
        case Delimiter::Brace: {
          WENDLE_TRY(Box<Block> block, parse_block_p(c));
          return make_expr(ExprBlock{std::nullopt, std::move(block)});
        }
        case Delimiter::None: return parse_none_group(c, r);
      }
      break;
    case TokenKind::Ident:
      if (is_rust_keyword(t->text())) return parse_keyword_expr(c, r);
      return parse_path_expr(c, r);
    case TokenKind::Punct:
      if (t->is_punct('|')) return parse_closure(c, r);
      if (t->is_punct('<') || c.is_op("::")) return parse_path_expr(c, r);
      if (peek_lifetime(c) && c.is_punct(':', 2)) return parse_labeled(c);
      break;
  }
  return c.error("expected expression");
}

}  // namespace wendle::syntax::expr_detail

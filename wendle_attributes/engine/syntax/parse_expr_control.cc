// Expressions: control flow (`if`, `match`, loops, labeled blocks) and the
// block-like expressions that may begin a statement.

#include "syntax/parse_expr_internal.h"
#include "syntax/parse_util.h"

namespace wendle::syntax::expr_detail {
namespace {

// Turns the tokens at the cursor into arena nodes for branches, matches, loops and blocks.
// starts_block_like looks ahead without consuming, and parse_block_like then picks the parser for
// what is there, so the two have to agree on the openings. Heads are parsed with kNoStruct, so in
// `while x {` the brace is left to be the body. parse_arm goes back to the unrestricted grammar,
// because the braces around the arms are a new bracket.
constexpr Restrictions kNoStruct{.no_struct = true};

// arm: attrs pat (`if` expr)? `=>` expr_stmt `,`?
WENDLE_NOINLINE Result<Arm> parse_arm(Cursor& c) {
  Arm arm;
  WENDLE_TRY(arm.attrs, parse_outer_attrs(c));
  WENDLE_TRY(arm.pat, parse_pat(c));
  // The guard may hold a struct literal, since `=>` and not a brace ends it.
  if (c.is_ident("if")) {
    arm.if_kw = c.bump();
    WENDLE_TRY(arm.guard, parse_expr_p(c));
  }
  WENDLE_TRY(arm.fat_arrow, expect_op(c, "=>"));
  WENDLE_TRY(arm.body, parse_expr_stmt(c, {}));
  // The comma may be missing after a block-like body or after the last arm. `A => {} B => 1`
  // therefore gives two arms, while `A => 1 B => 2` fails at `B`.
  bool block_like = is_block_like(*arm.body);
  if (c.is_punct(',')) {
    arm.comma = c.bump();
  } else if (!block_like && !c.eof()) {
    return c.expected_punct(",");
  }
  return arm;
}

}  // namespace

bool at_label(const Cursor& c) {
  if (!peek_lifetime(c)) return false;
  // The colon sits at offset 2 for a plain lifetime and at 1 for one in invisible delimiters; `::`
  // there is a path separator, not a label.
  size_t n = lifetime_width(c);
  return c.is_punct(':', n) && !c.is_op("::", n);
}

// if: `if` expr_no_struct block (`else` (if | block))?
Result<P> parse_if(Cursor& c) {
  WENDLE_NESTING(c);
  auto* e = make_expr<ExprIf>(c);
  e->if_kw = c.bump();
  WENDLE_TRY(e->cond, parse_expr_res(c, kNoStruct));
  if (!at_block_or_group(c)) return c.error("expected curly braces");
  WENDLE_TRY(e->then_branch, parse_block_or_group_p(c));
  if (c.is_ident("else")) {
    e->else_kw = c.bump();
    if (c.is_ident("if")) {
      // `else if` recurses, so each further link passes the nesting guard and a long ladder is
      // bounded as well.
      WENDLE_TRY(e->else_branch, parse_if(c));
    } else {
      if (!at_block_or_group(c)) return c.error("expected curly braces");
      auto* block = make_expr<ExprBlock>(c);
      WENDLE_TRY(block->block, parse_block_or_group_p(c));
      e->else_branch = block;
    }
  }
  return e;
}

// match: `match` expr_no_struct `{` inner_attrs arm* `}`
Result<P> parse_match(Cursor& c) {
  auto* m = make_expr<ExprMatch>(c);
  m->match_kw = c.bump();
  WENDLE_TRY(m->expr, parse_expr_res(c, kNoStruct));
  if (!c.is_group(Delimiter::Brace)) return c.error("expected curly braces");
  // The inner cursor must be taken while the group is still current; the bump then moves `c` past
  // the whole match body.
  Cursor inner = c.enter();
  m->brace = c.bump();
  WENDLE_TRY(m->inner_attrs, parse_inner_attrs(inner));
  SliceBuilder<Arm> arms;
  while (!inner.eof()) {
    WENDLE_TRY(Arm arm, parse_arm(inner));
    arms.push_back(arm);
  }
  m->arms = c.arena().slice(arms);
  return m;
}

// labeled: label? (`loop` block | `while` expr_no_struct block
//          | `for` pat `in` expr_no_struct block | block)
Result<P> parse_labeled(Cursor& c) {
  // Stays null without a label, and a bare `{` is then still accepted as an ordinary block.
  Label* label = nullptr;
  if (at_label(c)) {
    label = c.make<Label>();
    WENDLE_TRY(label->name, parse_lifetime(c));
    label->colon = c.bump();
  }
  if (c.is_ident("loop")) {
    auto* e = make_expr<ExprLoop>(c);
    e->label = label;
    e->loop_kw = c.bump();
    WENDLE_TRY(e->body, parse_block_or_group_p(c));
    return e;
  }
  if (c.is_ident("while")) {
    auto* e = make_expr<ExprWhile>(c);
    e->label = label;
    e->while_kw = c.bump();
    WENDLE_TRY(e->cond, parse_expr_res(c, kNoStruct));
    if (!at_block_or_group(c)) return c.error("expected curly braces");
    WENDLE_TRY(e->body, parse_block_or_group_p(c));
    return e;
  }
  if (c.is_ident("for")) {
    auto* e = make_expr<ExprForLoop>(c);
    e->label = label;
    e->for_kw = c.bump();
    WENDLE_TRY(e->pat, parse_pat(c));
    WENDLE_TRY(e->in_kw, expect_keyword(c, "in"));
    WENDLE_TRY(e->expr, parse_expr_res(c, kNoStruct));
    if (!at_block_or_group(c)) return c.error("expected curly braces");
    WENDLE_TRY(e->body, parse_block_or_group_p(c));
    return e;
  }
  if (c.is_group(Delimiter::Brace)) {
    auto* e = make_expr<ExprBlock>(c);
    e->label = label;
    WENDLE_TRY(e->block, parse_block_p(c));
    return e;
  }
  return c.error("expected `while`, `for`, `loop` or `{` after a label");
}

bool starts_block_like(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (t->is_group(Delimiter::Brace)) return true;
  if (t->is_ident()) {
    std::string_view s = t->text();
    if (s == "if" || s == "match" || s == "loop" || s == "while") return true;
    // `for<'a> |x| ..` is a closure with bound lifetimes, not a loop.
    if (s == "for") return !c.is_punct('<', 1);
    // `unsafe fn` and `const X` in statement position must not be taken for blocks, so the next
    // tree decides.
    if (s == "unsafe") return c.is_group(Delimiter::Brace, 1);
    if (s == "const") return at_block_or_group(c, 1);
    return false;
  }
  return at_label(c);
}

// block_like: if | match | `unsafe` block | `const` block | block | labeled
Result<P> parse_block_like(Cursor& c, Attributes attrs) {
  WENDLE_NESTING(c);
  Result<P> e = c.is_ident("if")                                                              ? parse_if(c)
                : c.is_ident("match")                                                         ? parse_match(c)
                : c.is_ident("unsafe") || c.is_ident("const") || c.is_group(Delimiter::Brace) ? parse_primary(c, {})
                                                                                              : parse_labeled(c);
  // Attributes are set only once parsing has succeeded, replacing what the node held; on failure
  // there is no node to write to.
  if (e.ok()) e.value()->attrs = attrs;
  return e;
}

bool is_block_like(const Expr& e) {
  // An invisible group is judged by what it wraps, so a macro argument holding an `if` counts as
  // block-like too.
  if (auto* g = as<ExprGroup>(e)) return is_block_like(*g->expr);
  return is<ExprBlock>(e) || is<ExprUnsafe>(e) || is<ExprConst>(e) || is<ExprIf>(e) || is<ExprMatch>(e) ||
         is<ExprWhile>(e) || is<ExprForLoop>(e) || is<ExprLoop>(e);
}

}  // namespace wendle::syntax::expr_detail

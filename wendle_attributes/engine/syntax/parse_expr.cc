// Expressions: the operator levels (assignment, ranges, binary operators,
// casts) and the unary prefixes.

#include <array>
#include <optional>
#include <string>

#include "syntax/parse_expr_internal.h"
#include "syntax/parse_util.h"

namespace wendle::syntax {
namespace expr_detail {
namespace {

// Parses operator expressions by precedence climbing. parse_assoc reads one operand through
// parse_unary, and parse_assoc_rest then folds operators onto it from the left, going back to
// parse_assoc for a right operand with a higher minimum level. peek_binop classifies the operator
// without moving the cursor, so an operator that is too loose stays unread for the outer call. The
// cursor is the shared state: it holds the position, the arena for new nodes and the nesting
// depth.
enum class OpKind : uint8_t { Binary, Assign, Compare, Range, Cast, Invalid };

struct BinOp {
  std::string_view text;
  int prec;
  OpKind kind;
};

// Longest operators first, so that `<<=` wins over `<<` and `<`.
constexpr std::array<BinOp, 31> kBinOps = {{
    {"<<=", kPrecAssign, OpKind::Assign},  {">>=", kPrecAssign, OpKind::Assign},  {"...", kPrecRange, OpKind::Invalid},
    {"..=", kPrecRange, OpKind::Range},    {"==", kPrecCompare, OpKind::Compare}, {"!=", kPrecCompare, OpKind::Compare},
    {"<=", kPrecCompare, OpKind::Compare}, {">=", kPrecCompare, OpKind::Compare}, {"&&", kPrecAnd, OpKind::Binary},
    {"||", kPrecOr, OpKind::Binary},       {"..", kPrecRange, OpKind::Range},     {"+=", kPrecAssign, OpKind::Assign},
    {"-=", kPrecAssign, OpKind::Assign},   {"*=", kPrecAssign, OpKind::Assign},   {"/=", kPrecAssign, OpKind::Assign},
    {"%=", kPrecAssign, OpKind::Assign},   {"^=", kPrecAssign, OpKind::Assign},   {"&=", kPrecAssign, OpKind::Assign},
    {"|=", kPrecAssign, OpKind::Assign},   {"<<", kPrecShift, OpKind::Binary},    {">>", kPrecShift, OpKind::Binary},
    {"=", kPrecAssign, OpKind::Assign},    {"<", kPrecCompare, OpKind::Compare},  {">", kPrecCompare, OpKind::Compare},
    {"+", kPrecSum, OpKind::Binary},       {"-", kPrecSum, OpKind::Binary},       {"*", kPrecProduct, OpKind::Binary},
    {"/", kPrecProduct, OpKind::Binary},   {"%", kPrecProduct, OpKind::Binary},   {"^", kPrecBitXor, OpKind::Binary},
    {"&", kPrecBitAnd, OpKind::Binary},
}};
// Kept apart from the table: peek_binop falls back to it once `||` and `|=` have failed to match,
// and binary_precedence tests for it separately.
constexpr BinOp kBitOr = {"|", kPrecBitOr, OpKind::Binary};
// `as` is an identifier token, so peek_binop tests for it before the punctuation checks that lead
// to the table.
constexpr BinOp kCast = {"as", kPrecCast, OpKind::Cast};

// The binary operator at the cursor, if any. `=>` and `->` are not
// operators: they end the expression.
std::optional<BinOp> peek_binop(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return std::nullopt;
  if (t->is_ident("as")) return kCast;
  if (!t->is_punct()) return std::nullopt;
  char first = t->punct_char();
  // Only characters that begin an operator go on to the table, and only
  // the entries that begin with that character are tried.
  switch (first) {
    case '<':
    case '>':
    case '.':
    case '=':
    case '!':
    case '&':
    case '|':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
      break;
    default:
      return std::nullopt;
  }
  // This must come before the table, where `=>` would match the entry `=` and `->` the entry `-`.
  // A match guard relies on it to stop at the arrow of its arm.
  if (c.is_op("=>") || c.is_op("->")) return std::nullopt;
  for (const BinOp& op : kBinOps)
    if (op.text[0] == first && c.is_op(op.text)) return op;
  if (first == '|') return kBitOr;
  return std::nullopt;
}

// `..=` passes too, since it begins with `..`; `...` begins the same way and has to be ruled out
// by name.
bool is_range_op(const Cursor& c) { return c.is_op("..") && !c.is_op("..."); }

// Whether an operand follows a range operator: not when the next token
// cannot begin an expression, nor at a `{` where struct literals are barred
// (`for i in 0.. {}`).
bool range_end_follows(const Cursor& c, Restrictions r) {
  // can_begin_expr accepts any group, so the brace that opens a loop or `if` body needs its own
  // test.
  return can_begin_expr(c) && !(r.no_struct && c.is_group(Delimiter::Brace));
}

// range_rest: (`..` | `..=`) operand?
WENDLE_NOINLINE Result<P> parse_range_rest(Cursor& c, P start, Restrictions r) {
  auto* range = make_expr<ExprRange>(c);
  range->start = start;
  // `..=` is tried first because the test for `..` would match its first two characters.
  range->limits = c.is_op("..=") ? eat_op(c, "..=") : eat_op(c, "..");
  if (range_end_follows(c, r)) {
    // The end is read one level above ranges, at 3: `a..b + c` takes `b + c` as its end, while a
    // following `..` or `=` is left unread.
    WENDLE_TRY(range->end, parse_assoc(c, kPrecRange + 1, r));
  } else if (range->limits.size() == 3) {
    // Three tokens in the operator mean `..=`. `1..` may stand without an end, `1..=` may not.
    return Error("inclusive range with no end", range->limits.front().span(), range->limits.back().span());
  }
  return range;
}

}  // namespace

Error nesting_error(const Cursor& c) {
  return Error("nesting too deep: more than " + std::to_string(kMaxNesting) + " levels", c.span());
}

bool can_begin_expr(const Cursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  switch (t->kind()) {
    case TokenKind::Literal:
    case TokenKind::Group:
      return true;
    case TokenKind::Ident: {
      std::string_view s = t->text();
      if (!is_rust_keyword(s)) return true;
      // Keywords missing here, such as `else` or `in`, end the expression before them: a `return`
      // followed by `else` takes no value.
      static constexpr std::array<std::string_view, 23> kExprKeywords = {
          "async",  "become", "break", "const",  "continue", "crate",  "false", "for",
          "if",     "let",    "loop",  "match",  "move",     "return", "self",  "Self",
          "static", "super",  "true",  "unsafe", "while",    "yield",  "_"};
      for (std::string_view kw : kExprKeywords)
        if (s == kw) return true;
      return false;
    }
    case TokenKind::Punct:
      switch (t->punct_char()) {
        case '-':
        case '!':
        case '*':
        case '&':
        case '|':
        case '<':
        case '#':
        case '\'':
          return true;
        case '.':
          // A single `.` continues an expression, but `..` can begin one, as a range with no
          // start. The same goes for `:` and `::` below.
          return c.is_op("..");
        case ':':
          return c.is_op("::");
        default:
          return false;
      }
  }
  return false;
}

// expr: assoc, under the restrictions `r`
Result<P> parse_expr_res(Cursor& c, Restrictions r) { return parse_assoc(c, 0, r); }

// assoc: `..` operand? | `..=` operand | unary (binop assoc)*
Result<P> parse_assoc(Cursor& c, int min_prec, Restrictions r, Attributes attrs) {
  WENDLE_NESTING(c);
  // A leading range is taken whatever `min_prec` is, and returned without parse_assoc_rest, since
  // a range ends its operator sequence.
  if (is_range_op(c)) {
    WENDLE_TRY(P e, parse_range_rest(c, nullptr, r));
    if (!attrs.empty()) e->attrs = attrs;
    return e;
  }
  WENDLE_TRY(P lhs, parse_unary(c, r, attrs));
  return parse_assoc_rest(c, min_prec, lhs, r);
}

// assoc_rest: ( binop assoc | `as` TypeNoBounds )* ( range_op operand? )?,
// `lhs` already read, operators no looser than `min_prec`
Result<P> parse_assoc_rest(Cursor& c, int min_prec, P lhs, Restrictions r) {
  // True while the last operator folded in this loop was a comparison. In `a == b && c == d` the
  // second `==` is read by the nested call for the right side of `&&`, which has a flag of its
  // own, so the two do not clash.
  bool after_compare = false;
  ChainDepth depth(c);
  for (;;) {
    auto op = peek_binop(c);
    // A looser operator belongs to a caller. In `a * b + c` the right side of `*` is read with
    // minimum 12, meets `+` at level 10 and stops; the outer loop then takes the `+`.
    if (!op || op->prec < min_prec) break;
    if (!depth.add()) return nesting_error(c);
    // `...` has a table entry so that it is reported here and not read as `..` with a stray dot.
    if (op->kind == OpKind::Invalid) return c.error("unexpected token");
    if (op->kind == OpKind::Cast) {
      auto* cast = make_expr<ExprCast>(c);
      cast->expr = lhs;
      cast->as_kw = c.bump();
      // The type is read without `+`, so that in `x as usize + 1` the sum is left to this loop.
      WENDLE_TRY(cast->ty, parse_type_no_plus(c));
      lhs = cast;
      continue;
    }
    // Returning here is what keeps ranges from chaining: after `a..b` a second `..` stays unread.
    if (op->kind == OpKind::Range) return parse_range_rest(c, lhs, r);
    if (op->kind == OpKind::Compare && after_compare) return c.error("comparison operators cannot be chained");
    auto* binary = make_expr<ExprBinary>(c);
    binary->left = lhs;
    binary->op = eat_op(c, op->text);
    // Assignment keeps its own level for the right side, so `a = b = c` becomes `a = (b = c)`.
    // Other operators go one higher: in `a - b - c` the first right side is read with minimum 11,
    // takes just `b`, and the loop builds `(a - b) - c`.
    int next_min = op->kind == OpKind::Assign ? op->prec : op->prec + 1;
    WENDLE_TRY(binary->right, parse_assoc(c, next_min, r));
    lhs = binary;
    after_compare = op->kind == OpKind::Compare;
  }
  return lhs;
}

// unary: attrs? (`-` | `!` | `*` | `&` `raw` (`const` | `mut`) | `&` `mut`? | `&&` ...) unary
//      | primary postfix*
Result<P> parse_unary(Cursor& c, Restrictions r, Attributes attrs) {
  WENDLE_NESTING(c);
  if (c.is_punct('#')) {
    WENDLE_TRY(Attributes more, parse_outer_attrs(c));
    // Attributes handed in by the caller stand earlier in the source, so they go first.
    attrs = c.arena().concat(attrs, more);
  }
  const TokenTree* t = c.peek();
  if (t && (t->is_punct('-') || t->is_punct('!') || t->is_punct('*'))) {
    auto* unary = make_expr<ExprUnary>(c, attrs);
    unary->op = c.bump();
    // The operand is another unary expression, not an operator sequence: `-x.f()` negates the
    // call, and `-1 as u8` casts the negated value.
    WENDLE_TRY(unary->expr, parse_unary(c, r));
    return unary;
  }
  if (t && t->is_punct('&')) {
    auto* ref = make_expr<ExprReference>(c, attrs);
    // One `&` is taken at a time. For `&&x` the recursive call below finds the second one, which
    // gives a reference to a reference.
    ref->amp = c.bump();
    // `&raw const x` / `&raw mut x`; `&raw` alone borrows a variable named `raw`.
    if (c.is_ident("raw") && (c.is_ident("const", 1) || c.is_ident("mut", 1))) {
      ref->raw = c.bump();
      ref->const_or_mut = c.bump();
    } else if (c.is_ident("mut")) {
      ref->const_or_mut = c.bump();
    }
    WENDLE_TRY(ref->expr, parse_unary(c, r));
    return ref;
  }
  WENDLE_TRY(P e, parse_primary(c, r));
  WENDLE_TRY(P full, parse_postfix(c, e));
  // The attributes read here come before the ones the primary read itself.
  if (!attrs.empty()) full->attrs = c.arena().concat(attrs, full->attrs);
  return full;
}

int binary_precedence(const Op& op) {
  std::string text = op.text();
  // Whole texts are compared, so the order of the table does not matter here. The fallback 0 is
  // below all the levels.
  for (const BinOp& b : kBinOps)
    if (b.text == text) return b.prec;
  return text == "|" ? kPrecBitOr : 0;
}

}  // namespace expr_detail

// expr: assoc, with assignment at the loosest level
Result<Expr*> parse_expr(Cursor& c) { return expr_detail::parse_expr_res(c, {}); }

}  // namespace wendle::syntax

#include "syntax/regroup.h"

#include "syntax/parse_expr_internal.h"
#include "syntax/visit.h"

namespace wendle::syntax {

using namespace expr_detail;

namespace {

// How tightly an expression binds, on the scale of the parser's levels:
// postfix and primary expressions bind tightest, then the prefix operators,
// then `as` and the binary levels; the forms that reach as far right as they
// can (closures, `return`, `break`, ...) bind loosest.
constexpr int kPrecPrefix = kPrecCast + 1;
constexpr int kPrecPostfix = kPrecPrefix + 1;

int precedence(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Binary:
      return binary_precedence(static_cast<const ExprBinary&>(e).op);
    case ExprKind::Cast:
      return kPrecCast;
    case ExprKind::Range:
      return kPrecRange;
    case ExprKind::Unary:
    case ExprKind::Reference:
      return kPrecPrefix;
    case ExprKind::Closure:
    case ExprKind::Let:
    case ExprKind::Return:
    case ExprKind::Break:
    case ExprKind::Yield:
    case ExprKind::Become:
      return 0;
    case ExprKind::Group:
      return precedence(*static_cast<const ExprGroup&>(e).expr);
    default:
      return kPrecPostfix;
  }
}

bool is_cast(const Expr* e) {
  while (auto* g = as<ExprGroup>(e)) e = g->expr;
  return is<ExprCast>(*e);
}

class Regrouper : public VisitMut {
 public:
  explicit Regrouper(Arena& arena) : arena_(arena) {}

  void visit_expr(Expr& n) override {
    visit(n, [this](auto& node) { operands(node); });
    walk_expr(*this, n);
  }

 private:
  // `slot` as a parenthesised group when it is an invisible group whose
  // contents bind more loosely than `needed`.
  void fix(Expr*& slot, int needed) {
    auto* group = as<ExprGroup>(slot);
    if (!group || precedence(*group) >= needed) return;
    const TokenTree& g = *group->group;
    auto* paren = arena_.make<ExprParen>();
    paren->attrs = group->attrs;
    paren->paren =
        arena_.token(TokenTree::group(Delimiter::Parenthesis, g.stream(), g.span(), g.span_open(), g.span_close()));
    paren->expr = group->expr;
    slot = paren;
  }

  void operands(ExprBinary& n) {
    // Either side may need its own level or tighter; the loose check
    // parenthesises a left operand of the same level too, which reads the
    // same and draws no lint.
    int p = binary_precedence(n.op);
    // A cast before `<` or `<<` would read as the start of generic
    // arguments (`x as usize < 3`).
    bool angle = n.op.front().is_punct('<');
    fix(n.left, angle && is_cast(n.left) ? kPrecPostfix : p + 1);
    fix(n.right, p + 1);
  }
  void operands(ExprCast& n) { fix(n.expr, kPrecPrefix); }
  void operands(ExprRange& n) {
    if (n.start) fix(n.start, kPrecRange + 1);
    if (n.end) fix(n.end, kPrecRange + 1);
  }
  void operands(ExprUnary& n) { fix(n.expr, kPrecPrefix); }
  void operands(ExprReference& n) { fix(n.expr, kPrecPrefix); }
  void operands(ExprMethodCall& n) { fix(n.receiver, kPrecPostfix); }
  void operands(ExprField& n) { fix(n.base, kPrecPostfix); }
  void operands(ExprIndex& n) { fix(n.base, kPrecPostfix); }
  void operands(ExprTry& n) { fix(n.expr, kPrecPostfix); }
  void operands(ExprAwait& n) { fix(n.base, kPrecPostfix); }
  void operands(ExprCall& n) { fix(n.func, kPrecPostfix); }
  // Everything else holds its parts in delimiters or as whole expressions.
  void operands(Expr&) {}

  Arena& arena_;
};

}  // namespace

void parenthesize_grouped_operands(Arena& arena, Expr& expr) {
  Regrouper r(arena);
  r.visit_expr(expr);
}

}  // namespace wendle::syntax

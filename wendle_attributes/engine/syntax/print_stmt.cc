// Printing of blocks and statements back to their tokens. A block or
// statement that came in invisible delimiters prints inside its group.

#include "syntax/parse_expr_internal.h"
#include "syntax/print.h"

namespace wendle::syntax {
namespace {

void print_brace_block(const Block& n, TokenStreamBuilder& out) {
  print_group(n.brace, out, [&](TokenStreamBuilder& b) {
    print(n.inner_attrs, b);
    for (const Stmt* s : n.stmts) print(*s, b);
  });
}

struct StmtPrinter {
  TokenStreamBuilder& out;

  void operator()(const Local& l) {
    print(l.attrs, out);
    out.push(*l.let_kw);
    print(*l.pat, out);
    print(l.eq, out);
    print(l.init, out);
    print(l.else_kw, out);
    print(l.diverge, out);
    if (!l.no_semi) print(l.semi, out);
  }
  void operator()(const StmtItem& n) { print(*n.item, out); }
  void operator()(const StmtExpr& n) {
    print(*n.expr, out);
    print(n.semi, out);
  }
  void operator()(const StmtMacro& n) {
    print(n.attrs, out);
    print(n.mac, out);
    print(n.semi, out);
  }
  void operator()(const StmtEmpty& n) { print(n.semi, out); }
};

// Whether an expression statement without `;` ends where the expression
// does even when read without invisible delimiters.
bool ends_by_itself(const Expr& e) {
  if (expr_detail::is_block_like(e)) return true;
  const Expr* inner = &e;
  while (auto* g = as<ExprGroup>(inner)) inner = g->expr;
  auto* mac = as<ExprMacro>(inner);
  return mac && mac->mac.group->delimiter() == Delimiter::Brace;
}

Span group_span(const Stmt& s) {
  if (s.group) return s.group->span_close();
  if (auto* e = as<StmtExpr>(s))
    if (auto* g = as<ExprGroup>(e->expr)) return g->group->span_close();
  return Span::call_site();
}

}  // namespace

std::optional<TokenTree> stmt_separator(Slice<Stmt*> stmts, size_t i) {
  const Stmt& s = *stmts[i];
  bool last = i + 1 == stmts.size();
  if (!last && is<StmtEmpty>(*stmts[i + 1])) return std::nullopt;
  bool needed = false;
  if (auto* l = as<Local>(s)) {
    // A `let` is never the value, so it takes its `;` even when last.
    needed = l->no_semi;
  } else if (auto* e = as<StmtExpr>(s); e && !e->semi && !last) {
    needed = !ends_by_itself(*e->expr);
  }
  if (!needed) return std::nullopt;
  return TokenTree::punct(';', Spacing::Alone, group_span(s));
}

void print_stmts_separated(Slice<Stmt*> stmts, TokenStreamBuilder& out) {
  for (size_t i = 0; i < stmts.size(); ++i) {
    print(*stmts[i], out);
    if (auto semi = stmt_separator(stmts, i)) out.push(std::move(*semi));
  }
}

void print(const Block& n, TokenStreamBuilder& out) {
  if (n.group)
    print_group(n.group, out, [&](TokenStreamBuilder& b) { print_brace_block(n, b); });
  else
    print_brace_block(n, out);
}

void print(const Stmt& n, TokenStreamBuilder& out) {
  if (n.group)
    print_group(n.group, out, [&](TokenStreamBuilder& b) { visit(n, StmtPrinter{b}); });
  else
    visit(n, StmtPrinter{out});
}

}  // namespace wendle::syntax

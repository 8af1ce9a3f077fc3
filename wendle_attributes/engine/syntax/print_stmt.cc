// Printing of blocks and statements back to their tokens. A block or
// statement that came in invisible delimiters prints inside its group.

#include "syntax/parse_expr_internal.h"
#include "syntax/print.h"

namespace wendle::syntax {
namespace {

void print_brace_block(const Block& n, TokenStreamBuilder& out) {
  print_group(n.brace, out, [&](TokenStreamBuilder& b) {
    print(n.inner_attrs, b);
    for (const Stmt& s : n.stmts) print(s, b);
  });
}

void print_stmt_contents(const Stmt& n, TokenStreamBuilder& out) {
  switch (n.kind) {
    case Stmt::Kind::Local: {
      const Local& l = *n.local;
      print(l.attrs, out);
      out.push(l.let_kw);
      print(*l.pat, out);
      if (l.eq) out.push(*l.eq);
      if (l.init) print(*l.init, out);
      if (l.else_kw) out.push(*l.else_kw);
      if (l.diverge) print(*l.diverge, out);
      if (!l.no_semi) out.push(l.semi);
      return;
    }
    case Stmt::Kind::Item:
      print(*n.item, out);
      return;
    case Stmt::Kind::Expr:
      print(*n.expr, out);
      if (n.semi) out.push(*n.semi);
      return;
    case Stmt::Kind::Macro:
      print(n.mac->attrs, out);
      print(n.mac->mac, out);
      if (n.mac->semi) out.push(*n.mac->semi);
      return;
    case Stmt::Kind::Empty:
      if (n.semi) out.push(*n.semi);
      return;
  }
}

// Whether an expression statement without `;` ends where the expression
// does even when read without invisible delimiters.
bool ends_by_itself(const Expr& e) {
  if (expr_detail::is_block_like(e)) return true;
  const Expr* inner = &e;
  while (auto* g = std::get_if<ExprGroup>(&inner->v)) inner = g->expr.get();
  auto* mac = std::get_if<ExprMacro>(&inner->v);
  return mac && mac->mac.group.delimiter() == Delimiter::Brace;
}

Span group_span(const Stmt& s) {
  if (s.group) return s.group->span_close();
  if (s.kind == Stmt::Kind::Expr)
    if (auto* g = std::get_if<ExprGroup>(&s.expr->v)) return g->group.span_close();
  return Span::call_site();
}

}  // namespace

std::optional<Tok> stmt_separator(const std::vector<Stmt>& stmts, size_t i) {
  const Stmt& s = stmts[i];
  bool last = i + 1 == stmts.size();
  if (!last && stmts[i + 1].kind == Stmt::Kind::Empty) return std::nullopt;
  bool needed = false;
  if (s.kind == Stmt::Kind::Local) {
    // A `let` is never the value, so it takes its `;` even when last.
    needed = s.local->no_semi;
  } else if (s.kind == Stmt::Kind::Expr && !s.semi && !last) {
    needed = !ends_by_itself(*s.expr);
  }
  if (!needed) return std::nullopt;
  return Tok::punct(';', Spacing::Alone, group_span(s));
}

void print_stmts_separated(const std::vector<Stmt>& stmts, TokenStreamBuilder& out) {
  for (size_t i = 0; i < stmts.size(); ++i) {
    print(stmts[i], out);
    if (auto semi = stmt_separator(stmts, i)) out.push(std::move(*semi));
  }
}

void print(const Block& n, TokenStreamBuilder& out) {
  if (n.group)
    print_group(*n.group, out, [&](TokenStreamBuilder& b) { print_brace_block(n, b); });
  else
    print_brace_block(n, out);
}

void print(const Stmt& n, TokenStreamBuilder& out) {
  if (n.group)
    print_group(*n.group, out, [&](TokenStreamBuilder& b) { print_stmt_contents(n, b); });
  else
    print_stmt_contents(n, out);
}

}  // namespace wendle::syntax

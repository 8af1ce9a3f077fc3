// Printing of blocks and statements back to their tokens. A block or
// statement that came in invisible delimiters prints inside its group.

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

}  // namespace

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

// Printing of expressions back to their tokens.

#include <string>

#include "syntax/print.h"

namespace wendle::syntax {
namespace {

template <class T, class F>
void print_list(const Punctuated<T>& list, TokenStreamBuilder& out, F&& item) {
  for (size_t i = 0; i < list.items.size(); ++i) {
    item(list.items[i]);
    if (i < list.seps.size() && list.seps[i]) out.push(*list.seps[i]);
  }
}

void print_exprs(const Punctuated<Expr>& list, TokenStreamBuilder& out) {
  print_list(list, out, [&](const Expr& e) { print(e, out); });
}

void print_opt(const Box<Expr>& e, TokenStreamBuilder& out) {
  if (e) print(*e, out);
}

void print_label(const std::optional<Label>& label, TokenStreamBuilder& out) {
  if (!label) return;
  print(label->name, out);
  out.push(label->colon);
}

void print_path_of(const std::optional<QSelf>& qself, const Path& path, TokenStreamBuilder& out) {
  if (qself)
    print(*qself, path, out);
  else
    print(path, out);
}

// `x.0.1` printed from its one float literal, when the two fields still
// hold the pieces cut from it.
bool print_split_field(const ExprField& outer, TokenStreamBuilder& out) {
  if (!outer.float_literal) return false;
  const auto* inner = std::get_if<ExprField>(&outer.base->v);
  if (!inner || !outer.base->attrs.empty() || inner->float_literal) return false;
  if (std::string(inner->member.text()) + "." + std::string(outer.member.text()) != outer.float_literal->text())
    return false;
  print(*inner->base, out);
  out.push(inner->dot);
  out.push(*outer.float_literal);
  return true;
}

struct ExprPrinter {
  TokenStreamBuilder& out;

  void operator()(const ExprLit& n) { out.push(n.lit); }
  void operator()(const ExprPath& n) { print_path_of(n.qself, n.path, out); }
  void operator()(const ExprCall& n) {
    print(*n.func, out);
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print_exprs(n.args, b); });
  }
  void operator()(const ExprMethodCall& n) {
    print(*n.receiver, out);
    out.push(n.dot);
    out.push(n.method);
    if (n.turbofish) print(*n.turbofish, out);
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print_exprs(n.args, b); });
  }
  void operator()(const ExprField& n) {
    if (print_split_field(n, out)) return;
    print(*n.base, out);
    out.push(n.dot);
    out.push(n.member);
  }
  void operator()(const ExprIndex& n) {
    print(*n.base, out);
    print_group(n.bracket, out, [&](TokenStreamBuilder& b) { print(*n.index, b); });
  }
  void operator()(const ExprUnary& n) {
    out.push(n.op);
    print(*n.expr, out);
  }
  void operator()(const ExprReference& n) {
    out.push(n.amp);
    if (n.raw) out.push(*n.raw);
    if (n.const_or_mut) out.push(*n.const_or_mut);
    print(*n.expr, out);
  }
  void operator()(const ExprBinary& n) {
    print(*n.left, out);
    print(n.op, out);
    print(*n.right, out);
  }
  void operator()(const ExprCast& n) {
    print(*n.expr, out);
    out.push(n.as_kw);
    print(*n.ty, out);
  }
  void operator()(const ExprRange& n) {
    print_opt(n.start, out);
    print(n.limits, out);
    print_opt(n.end, out);
  }
  void operator()(const ExprTry& n) {
    print(*n.expr, out);
    out.push(n.question);
  }
  void operator()(const ExprAwait& n) {
    print(*n.base, out);
    out.push(n.dot);
    out.push(n.await_kw);
  }
  void operator()(const ExprParen& n) {
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print(*n.expr, b); });
  }
  void operator()(const ExprGroup& n) {
    print_group(n.group, out, [&](TokenStreamBuilder& b) { print(*n.expr, b); });
  }
  void operator()(const ExprTuple& n) {
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print_exprs(n.elems, b); });
  }
  void operator()(const ExprArray& n) {
    print_group(n.bracket, out, [&](TokenStreamBuilder& b) { print_exprs(n.elems, b); });
  }
  void operator()(const ExprRepeat& n) {
    print_group(n.bracket, out, [&](TokenStreamBuilder& b) {
      print(*n.expr, b);
      b.push(n.semi);
      print(*n.len, b);
    });
  }
  void operator()(const ExprStruct& n) {
    print_path_of(n.qself, n.path, out);
    print_group(n.brace, out, [&](TokenStreamBuilder& b) {
      print_list(n.fields, b, [&](const FieldValue& f) {
        print(f.attrs, b);
        b.push(f.member);
        if (f.colon) {
          b.push(*f.colon);
          print(*f.expr, b);
        }
      });
      if (n.dot2) print(*n.dot2, b);
      print_opt(n.rest, b);
    });
  }
  void operator()(const ExprBlock& n) {
    print_label(n.label, out);
    print(*n.block, out);
  }
  void operator()(const ExprUnsafe& n) {
    out.push(n.unsafe_kw);
    print(*n.block, out);
  }
  void operator()(const ExprConst& n) {
    out.push(n.const_kw);
    print(*n.block, out);
  }
  void operator()(const ExprAsync& n) {
    out.push(n.async_kw);
    if (n.move_kw) out.push(*n.move_kw);
    print(*n.block, out);
  }
  void operator()(const ExprLet& n) {
    out.push(n.let_kw);
    print(*n.pat, out);
    out.push(n.eq);
    print(*n.expr, out);
  }
  void operator()(const ExprIf& n) {
    out.push(n.if_kw);
    print(*n.cond, out);
    print(*n.then_branch, out);
    if (n.else_kw) out.push(*n.else_kw);
    print_opt(n.else_branch, out);
  }
  void operator()(const ExprWhile& n) {
    print_label(n.label, out);
    out.push(n.while_kw);
    print(*n.cond, out);
    print(*n.body, out);
  }
  void operator()(const ExprForLoop& n) {
    print_label(n.label, out);
    out.push(n.for_kw);
    print(*n.pat, out);
    out.push(n.in_kw);
    print(*n.expr, out);
    print(*n.body, out);
  }
  void operator()(const ExprLoop& n) {
    print_label(n.label, out);
    out.push(n.loop_kw);
    print(*n.body, out);
  }
  void operator()(const ExprMatch& n) {
    out.push(n.match_kw);
    print(*n.expr, out);
    print_group(n.brace, out, [&](TokenStreamBuilder& b) {
      print(n.inner_attrs, b);
      for (const Arm& arm : n.arms) {
        print(arm.attrs, b);
        print(*arm.pat, b);
        if (arm.guard) {
          b.push(arm.guard->first);
          print(*arm.guard->second, b);
        }
        print(arm.fat_arrow, b);
        print(*arm.body, b);
        if (arm.comma) b.push(*arm.comma);
      }
    });
  }
  void operator()(const ExprClosure& n) {
    if (n.lifetimes) print(*n.lifetimes, out);
    for (const Tok& q : n.qualifiers) out.push(q);
    out.push(n.or1);
    print_list(n.inputs, out, [&](const ClosureParam& p) {
      print(p.attrs, out);
      print(*p.pat, out);
    });
    out.push(n.or2);
    print(n.output, out);
    print(*n.body, out);
  }
  void operator()(const ExprBreak& n) {
    out.push(n.break_kw);
    if (n.label) print(*n.label, out);
    print_opt(n.expr, out);
  }
  void operator()(const ExprContinue& n) {
    out.push(n.continue_kw);
    if (n.label) print(*n.label, out);
  }
  void operator()(const ExprReturn& n) {
    out.push(n.return_kw);
    print_opt(n.expr, out);
  }
  void operator()(const ExprYield& n) {
    out.push(n.yield_kw);
    print_opt(n.expr, out);
  }
  void operator()(const ExprBecome& n) {
    out.push(n.become_kw);
    print_opt(n.expr, out);
  }
  void operator()(const ExprMacro& n) { print(n.mac, out); }
  void operator()(const ExprInfer& n) { out.push(n.underscore); }
  void operator()(const ExprVerbatim& n) { out.append(n.tokens); }
};

}  // namespace

void print(const Expr& n, TokenStreamBuilder& out) {
  print(n.attrs, out);
  std::visit(ExprPrinter{out}, n.v);
}

}  // namespace wendle::syntax

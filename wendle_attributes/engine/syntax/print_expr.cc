// Printing of expressions back to their tokens.

#include <string>

#include "syntax/print.h"

namespace wendle::syntax {
namespace {

// Each item printed by `item`, followed by its separator when it has one.
template <class T, class F>
void print_list(const Punctuated<T>& list, TokenStreamBuilder& out, F&& item) {
  for (size_t i = 0; i < list.items.size(); ++i) {
    item(list.items[i]);
    // The last item may have no separator, and an unset one prints nothing, so `a, b` and `a, b,`
    // each come back as they were written.
    print(list.sep(i), out);
  }
}

// A loop or block without a label passes null here and gets no tokens. The colon belongs to the
// label's definition, as in `'a: loop`.
void print_label(const Label* label, TokenStreamBuilder& out) {
  if (!label) return;
  print(label->name, out);
  print(label->colon, out);
}

// `x.0.1` printed from its one float literal, when the two fields still
// hold the pieces cut from it.
bool print_split_field(const ExprField& outer, TokenStreamBuilder& out) {
  // Every test comes before the first token is written, so on false the caller can still print the
  // field piece by piece without repeating anything.
  if (!outer.float_literal) return false;
  const auto* inner = as<ExprField>(outer.base);
  // The base node itself is skipped below, and only its parts are printed, so attributes on it
  // would be lost. Such a field takes the ordinary way.
  if (!inner || !outer.base->attrs.empty() || inner->float_literal) return false;
  // Catches a member that was replaced after parsing: for `x.0.1` the literal is `0.1`, and if the
  // inner member is now `2` the pieces give `2.1`, which differs, so the stale literal is not
  // used.
  if (std::string(inner->member->text()) + "." + std::string(outer.member->text()) != outer.float_literal->text())
    return false;
  // For `x.0.1` this writes `x`, the first dot and the literal `0.1`. The second dot and both
  // members are already inside the literal. Reusing the input's literal also lets an enclosing
  // group count as unchanged.
  print(inner->base, out);
  print(inner->dot, out);
  print(outer.float_literal, out);
  return true;
}

// Has one overload per expression kind, each writing its parts in source order. Child expressions
// go back through `print`, so they get their own attributes and a fresh printer on the same
// builder. Optional keywords and children are passed on unchecked, because `print` adds nothing
// for an unset handle or a null pointer. No overload prints the node's attributes; `print(const
// Expr&)` has done so by then.
struct ExprPrinter {
  TokenStreamBuilder& out;

  void operator()(const ExprLit& n) { print(n.lit, out); }
  void operator()(const ExprPath& n) { print(n.qself, n.path, out); }
  void operator()(const ExprCall& n) {
    print(n.func, out);
    // The lambda must write to `b`, not `out`: `print_group` compares what `b` received with the
    // original contents, and tokens sent to `out` would land in front of the parentheses.
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print(n.args, b); });
  }
  void operator()(const ExprMethodCall& n) {
    print(n.receiver, out);
    print(n.dot, out);
    print(n.method, out);
    // The `::` of `x.collect::<T>()` is part of the turbofish node and is printed with it.
    print(n.turbofish, out);
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print(n.args, b); });
  }
  void operator()(const ExprField& n) {
    // Has to be tried first, since the plain way would turn the single literal of `x.0.1` into
    // separate `0`, `.` and `1` tokens.
    if (print_split_field(n, out)) return;
    print(n.base, out);
    print(n.dot, out);
    print(n.member, out);
  }
  void operator()(const ExprIndex& n) {
    print(n.base, out);
    print_group(n.bracket, out, [&](TokenStreamBuilder& b) { print(n.index, b); });
  }
  void operator()(const ExprUnary& n) {
    print(n.op, out);
    print(n.expr, out);
  }
  void operator()(const ExprReference& n) {
    print(n.amp, out);
    print(n.raw, out);
    print(n.const_or_mut, out);
    print(n.expr, out);
  }
  void operator()(const ExprBinary& n) {
    print(n.left, out);
    print(n.op, out);
    print(n.right, out);
  }
  void operator()(const ExprCast& n) {
    print(n.expr, out);
    print(n.as_kw, out);
    print(n.ty, out);
  }
  void operator()(const ExprRange& n) {
    // Either end may be missing, as in `a..`, `..=b` or `..`; a null child prints nothing.
    print(n.start, out);
    print(n.limits, out);
    print(n.end, out);
  }
  void operator()(const ExprTry& n) {
    print(n.expr, out);
    print(n.question, out);
  }
  void operator()(const ExprAwait& n) {
    print(n.base, out);
    print(n.dot, out);
    print(n.await_kw, out);
  }
  void operator()(const ExprParen& n) {
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print(n.expr, b); });
  }
  void operator()(const ExprGroup& n) {
    // The group stays a tree of its own. Written flat, `1 + 2` inside a group followed by `* 2`
    // would parse as `1 + (2 * 2)`.
    print_group(n.group, out, [&](TokenStreamBuilder& b) { print(n.expr, b); });
  }
  void operator()(const ExprTuple& n) {
    print_group(n.paren, out, [&](TokenStreamBuilder& b) { print(n.elems, b); });
  }
  void operator()(const ExprArray& n) {
    print_group(n.bracket, out, [&](TokenStreamBuilder& b) { print(n.elems, b); });
  }
  void operator()(const ExprRepeat& n) {
    print_group(n.bracket, out, [&](TokenStreamBuilder& b) {
      print(n.expr, b);
      print(n.semi, b);
      print(n.len, b);
    });
  }
  void operator()(const ExprStruct& n) {
    print(n.qself, n.path, out);
    print_group(n.brace, out, [&](TokenStreamBuilder& b) {
      print_list(n.fields, b, [&](const FieldValue& f) {
        print(f.attrs, b);
        print(f.member, b);
        // The shorthand `S { x }` has no colon and prints its member alone, whatever `expr` holds.
        // Code that gives such a field another value must set `colon` too, or the value never
        // reaches the output.
        if (f.colon) {
          print(f.colon, b);
          print(f.expr, b);
        }
      });
      // In `S { a, ..base }` the comma is the separator of `a`, already printed by the list.
      if (n.dot2) print(n.dot2, b);
      print(n.rest, b);
    });
  }
  void operator()(const ExprBlock& n) {
    print_label(n.label, out);
    print(n.block, out);
  }
  void operator()(const ExprUnsafe& n) {
    print(n.unsafe_kw, out);
    print(n.block, out);
  }
  void operator()(const ExprConst& n) {
    print(n.const_kw, out);
    print(n.block, out);
  }
  void operator()(const ExprAsync& n) {
    print(n.async_kw, out);
    print(n.move_kw, out);
    print(n.block, out);
  }
  void operator()(const ExprLet& n) {
    print(n.let_kw, out);
    print(n.pat, out);
    print(n.eq, out);
    print(n.expr, out);
  }
  void operator()(const ExprIf& n) {
    print(n.if_kw, out);
    print(n.cond, out);
    print(n.then_branch, out);
    print(n.else_kw, out);
    print(n.else_branch, out);
  }
  void operator()(const ExprWhile& n) {
    print_label(n.label, out);
    print(n.while_kw, out);
    print(n.cond, out);
    print(n.body, out);
  }
  void operator()(const ExprForLoop& n) {
    print_label(n.label, out);
    print(n.for_kw, out);
    print(n.pat, out);
    print(n.in_kw, out);
    print(n.expr, out);
    print(n.body, out);
  }
  void operator()(const ExprLoop& n) {
    print_label(n.label, out);
    print(n.loop_kw, out);
    print(n.body, out);
  }
  void operator()(const ExprMatch& n) {
    print(n.match_kw, out);
    print(n.expr, out);
    print_group(n.brace, out, [&](TokenStreamBuilder& b) {
      print(n.inner_attrs, b);
      // Arms are a plain list in which each one carries its own comma, because the comma may be
      // left out after a block body: `A => {} B => 1,`.
      for (const Arm& arm : n.arms) {
        print(arm.attrs, b);
        print(arm.pat, b);
        print(arm.if_kw, b);
        print(arm.guard, b);
        print(arm.fat_arrow, b);
        print(arm.body, b);
        print(arm.comma, b);
      }
    });
  }
  void operator()(const ExprClosure& n) {
    print(n.lifetimes, out);
    for (Tok q : n.qualifiers) print(q, out);
    print(n.or1, out);
    // The bars are ordinary tokens and form no group, so the parameters go straight to `out`. With
    // no parameters, `or1` and `or2` come out side by side as `||`.
    print_list(n.inputs, out, [&](const ClosureParam& p) {
      print(p.attrs, out);
      print(p.pat, out);
    });
    print(n.or2, out);
    print(n.output, out);
    print(n.body, out);
  }
  void operator()(const ExprBreak& n) {
    print(n.break_kw, out);
    // A use of a label has no colon, so this does not go through `print_label`.
    print(n.label, out);
    print(n.expr, out);
  }
  void operator()(const ExprContinue& n) {
    print(n.continue_kw, out);
    print(n.label, out);
  }
  void operator()(const ExprReturn& n) {
    print(n.return_kw, out);
    print(n.expr, out);
  }
  void operator()(const ExprYield& n) {
    print(n.yield_kw, out);
    print(n.expr, out);
  }
  void operator()(const ExprBecome& n) {
    print(n.become_kw, out);
    print(n.expr, out);
  }
  void operator()(const ExprMacro& n) { print(n.mac, out); }
  void operator()(const ExprInfer& n) { print(n.underscore, out); }
  void operator()(const ExprVerbatim& n) { print(n.tokens, out); }
};

}  // namespace

// Attributes are kept on the base `Expr` and printed here once for every kind. Patterns differ:
// there each overload prints its own.
void print(const Expr& n, TokenStreamBuilder& out) {
  print(n.attrs, out);
  visit(n, ExprPrinter{out});
}

}  // namespace wendle::syntax

// The walker over expressions, blocks and statements.
//
// Every child expression goes through `visit_expr`, patterns through
// `visit_pat`, types (cast targets, closure parameter and return types) through
// `visit_type`, generic arguments of method calls through
// `visit_generic_argument`, paths through `visit_path`, field, method and
// struct-literal field names through `visit_ident`, labels through
// `visit_lifetime`, and macro invocations through `visit_macro`. Attributes
// and the tokens inside macro invocations are not examined.
#include "syntax/visit.h"

namespace wendle::syntax {
namespace {

// Walks expressions, blocks and statements by double dispatch: `visit` picks the overload of
// `ExprWalker` or `StmtWalker` that fits the node, and that overload hands the children back to
// the hooks of `v`. Recursion therefore passes through the virtual hooks, so an override sees
// nested nodes at any depth it lets the walk reach. The `walk_*` functions never call the hook for
// the node they were given, which is why an override can call its matching one without looping.
// The walkers hold nothing but the reference to the visitor.
void visit_opt(VisitMut& v, Expr* e) {
  if (e) v.visit_expr(*e);
}

void visit_exprs(VisitMut& v, Punctuated<Expr*>& list) {
  for (Expr* e : list.items) v.visit_expr(*e);
}

void visit_label(VisitMut& v, Label* label) {
  if (label) v.visit_lifetime(label->name);
}

// There is no hook for a qualified self, so `walk_qself` is called directly; its type and trait
// still reach their own hooks, before the path does.
void walk_path_of(VisitMut& v, QSelf* qself, Path& path) {
  if (qself) walk_qself(v, *qself);
  v.visit_path(path);
}

// A struct-literal field: the member name reaches `visit_ident` once. For the
// shorthand `S { x }`, the implied path expression `x` is then set to the
// (possibly rewritten) member, so that the two stay one name.
void walk_field_value(VisitMut& v, FieldValue& f) {
  // A tuple index, as in `S { 0: x }`, is not an identifier and is left out.
  if (f.member->is_ident()) v.visit_ident(f.member);
  if (!f.colon) {
    if (auto* p = as<ExprPath>(f.expr); p && !p->qself && p->path.segments.size() == 1)
      p->path.segments.items[0].ident = f.member;
    // Returning here keeps the implied expression away from `visit_expr`. With a hook that appends
    // `_1`, `S { x }` ends with member and expression both `x_1`; a second visit would make the
    // expression `x_1_1`.
    return;
  }
  v.visit_expr(*f.expr);
}

// Children that a node must have are dereferenced unchecked, so a tree built or rewritten by hand
// has to set them; optional ones go through `visit_opt`, `visit_label` or a test.
struct ExprWalker {
  VisitMut& v;

  void operator()(ExprLit&) {}
  void operator()(ExprPath& n) { walk_path_of(v, n.qself, n.path); }
  void operator()(ExprCall& n) {
    v.visit_expr(*n.func);
    visit_exprs(v, n.args);
  }
  void operator()(ExprMethodCall& n) {
    v.visit_expr(*n.receiver);
    v.visit_ident(n.method);
    if (n.turbofish)
      for (GenericArgument* g : n.turbofish->args.items) v.visit_generic_argument(*g);
    visit_exprs(v, n.args);
  }
  void operator()(ExprField& n) {
    v.visit_expr(*n.base);
    if (n.member->is_ident()) v.visit_ident(n.member);
  }
  void operator()(ExprIndex& n) {
    v.visit_expr(*n.base);
    v.visit_expr(*n.index);
  }
  void operator()(ExprUnary& n) { v.visit_expr(*n.expr); }
  void operator()(ExprReference& n) { v.visit_expr(*n.expr); }
  void operator()(ExprBinary& n) {
    v.visit_expr(*n.left);
    v.visit_expr(*n.right);
  }
  void operator()(ExprCast& n) {
    v.visit_expr(*n.expr);
    v.visit_type(*n.ty);
  }
  // Either end may be absent, and for `..` nothing is visited.
  void operator()(ExprRange& n) {
    visit_opt(v, n.start);
    visit_opt(v, n.end);
  }
  void operator()(ExprTry& n) { v.visit_expr(*n.expr); }
  void operator()(ExprAwait& n) { v.visit_expr(*n.base); }
  void operator()(ExprParen& n) { v.visit_expr(*n.expr); }
  void operator()(ExprGroup& n) { v.visit_expr(*n.expr); }
  void operator()(ExprTuple& n) { visit_exprs(v, n.elems); }
  void operator()(ExprArray& n) { visit_exprs(v, n.elems); }
  void operator()(ExprRepeat& n) {
    v.visit_expr(*n.expr);
    v.visit_expr(*n.len);
  }
  void operator()(ExprStruct& n) {
    walk_path_of(v, n.qself, n.path);
    for (FieldValue& f : n.fields.items) walk_field_value(v, f);
    visit_opt(v, n.rest);
  }
  void operator()(ExprBlock& n) {
    visit_label(v, n.label);
    v.visit_block(*n.block);
  }
  void operator()(ExprUnsafe& n) { v.visit_block(*n.block); }
  void operator()(ExprConst& n) { v.visit_block(*n.block); }
  void operator()(ExprAsync& n) { v.visit_block(*n.block); }
  // The pattern comes before the expression, as written, so a hook that records bindings meets
  // them before the value they are matched against.
  void operator()(ExprLet& n) {
    v.visit_pat(*n.pat);
    v.visit_expr(*n.expr);
  }
  void operator()(ExprIf& n) {
    v.visit_expr(*n.cond);
    v.visit_block(*n.then_branch);
    // The else branch is itself an expression, so an `else if` chain recurses through
    // `visit_expr`, one link at a time.
    visit_opt(v, n.else_branch);
  }
  void operator()(ExprWhile& n) {
    visit_label(v, n.label);
    v.visit_expr(*n.cond);
    v.visit_block(*n.body);
  }
  void operator()(ExprForLoop& n) {
    visit_label(v, n.label);
    v.visit_pat(*n.pat);
    v.visit_expr(*n.expr);
    v.visit_block(*n.body);
  }
  void operator()(ExprLoop& n) {
    visit_label(v, n.label);
    v.visit_block(*n.body);
  }
  void operator()(ExprMatch& n) {
    v.visit_expr(*n.expr);
    for (Arm& arm : n.arms) {
      v.visit_pat(*arm.pat);
      visit_opt(v, arm.guard);
      v.visit_expr(*arm.body);
    }
  }
  void operator()(ExprClosure& n) {
    if (n.lifetimes) {
      for (GenericParam* p : n.lifetimes->params.items) {
        if (auto* l = as<LifetimeParam>(p)) {
          v.visit_lifetime(l->lifetime);
          // An empty bound list is not reported, so here `visit_bounds` can count on at least one
          // bound.
          if (!l->bounds.empty()) v.visit_bounds(l->bounds);
        } else if (auto* t = as<TypeParam>(p); t && !t->bounds.empty()) {
          v.visit_bounds(t->bounds);
        }
      }
    }
    for (ClosureParam& p : n.inputs.items) v.visit_pat(*p.pat);
    if (n.output.ty) v.visit_type(*n.output.ty);
    v.visit_expr(*n.body);
  }
  void operator()(ExprBreak& n) {
    // The label of a `break` or `continue` is a bare lifetime, not a `Label`, hence the direct
    // call.
    if (n.label) v.visit_lifetime(*n.label);
    visit_opt(v, n.expr);
  }
  void operator()(ExprContinue& n) {
    if (n.label) v.visit_lifetime(*n.label);
  }
  void operator()(ExprReturn& n) { visit_opt(v, n.expr); }
  void operator()(ExprYield& n) { visit_opt(v, n.expr); }
  void operator()(ExprBecome& n) { visit_opt(v, n.expr); }
  void operator()(ExprMacro& n) { v.visit_macro(n.mac); }
  void operator()(ExprInfer&) {}
  void operator()(ExprVerbatim&) {}
};

struct StmtWalker {
  VisitMut& v;

  // For `let x = x else { return };` the order is the new `x`, the initializer, then the diverging
  // block.
  void operator()(Local& n) {
    v.visit_pat(*n.pat);
    visit_opt(v, n.init);
    if (n.diverge) v.visit_block(*n.diverge);
  }
  void operator()(StmtItem& n) {
    // Of nested items only functions are entered; other kinds reach no hook.
    if (auto* fn = as<ItemFn>(n.item)) v.visit_item_fn(*fn);
  }
  void operator()(StmtExpr& n) { v.visit_expr(*n.expr); }
  void operator()(StmtMacro& n) { v.visit_macro(n.mac); }
  void operator()(StmtEmpty&) {}
};

}  // namespace

void walk_expr(VisitMut& v, Expr& n) { visit(n, ExprWalker{v}); }

// Hooks may rewrite a statement in place, but must not add to or remove from `stmts` while this
// loop is iterating over it.
void walk_block(VisitMut& v, Block& n) {
  for (Stmt* s : n.stmts) v.visit_stmt(*s);
}

void walk_stmt(VisitMut& v, Stmt& n) { visit(n, StmtWalker{v}); }

}  // namespace wendle::syntax

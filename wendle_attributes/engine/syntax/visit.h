// A mutable walker over the syntax tree.
//
// Override a hook to rewrite nodes in place; a hook's default walks into all
// children (`walk_*`), and an override calls the matching `walk_*` to go on
// walking below the node. Every type node reached goes through `visit_type`,
// every identifier outside a type through `visit_ident` (path segments, field
// and method names, struct-literal and struct-pattern field names, identifier
// patterns, labels and lifetimes, macro paths). Generic arguments, cast
// targets and other type positions go to `visit_type`. The tokens inside a
// macro invocation are not examined. The default `visit_type` walks into the
// type, reaching its identifiers through `visit_ident`.
#pragma once

#include "syntax/tree.h"

namespace wendle::syntax {

class VisitMut {
 public:
  virtual ~VisitMut() = default;
  virtual void visit_type(Type& n);
  virtual void visit_ident(Tok& ident);
  virtual void visit_expr(Expr& n);
  virtual void visit_pat(Pat& n);
  virtual void visit_path(Path& n);
  virtual void visit_lifetime(Lifetime& n);
  virtual void visit_block(Block& n);
  virtual void visit_stmt(Stmt& n);
  virtual void visit_item_fn(ItemFn& n);
  virtual void visit_signature(Signature& n);
  virtual void visit_generic_argument(GenericArgument& n);
  virtual void visit_bounds(Bounds& n);
  virtual void visit_macro(Macro& n);
};

void walk_type(VisitMut& v, Type& n);
void walk_expr(VisitMut& v, Expr& n);
void walk_pat(VisitMut& v, Pat& n);
void walk_path(VisitMut& v, Path& n);
void walk_qself(VisitMut& v, QSelf& n);
void walk_lifetime(VisitMut& v, Lifetime& n);
void walk_block(VisitMut& v, Block& n);
void walk_stmt(VisitMut& v, Stmt& n);
void walk_item_fn(VisitMut& v, ItemFn& n);
void walk_signature(VisitMut& v, Signature& n);
void walk_generic_argument(VisitMut& v, GenericArgument& n);
void walk_bounds(VisitMut& v, Bounds& n);
void walk_macro(VisitMut& v, Macro& n);

}  // namespace wendle::syntax

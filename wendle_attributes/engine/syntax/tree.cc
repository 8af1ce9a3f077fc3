// The checks of every node struct of the syntax tree, compiled once.
#include <type_traits>

#include "syntax/tree.h"

namespace wendle::syntax {

// Every node is trivially destructible and copyable: the arena never runs a
// node's destructor, and a shallow copy is a plain copy.
#define WENDLE_TRIVIAL(kind, node)                                                            \
  static_assert(std::is_trivially_destructible_v<node> && std::is_trivially_copyable_v<node>, \
                #node " must be trivially destructible");
#define WENDLE_NODE(base, kinds, kind, node) WENDLE_TRIVIAL(kind, node)
#include "syntax/tree.def"
WENDLE_TRIVIAL(, Attribute)
WENDLE_TRIVIAL(, Lifetime)
WENDLE_TRIVIAL(, Visibility)
WENDLE_TRIVIAL(, Op)
WENDLE_TRIVIAL(, ReturnType)
WENDLE_TRIVIAL(, PathSegment)
WENDLE_TRIVIAL(, Path)
WENDLE_TRIVIAL(, QSelf)
WENDLE_TRIVIAL(, BoundLifetimes)
WENDLE_TRIVIAL(, Generics)
WENDLE_TRIVIAL(, WhereClause)
WENDLE_TRIVIAL(, Macro)
WENDLE_TRIVIAL(, AttributedDots)
WENDLE_TRIVIAL(, BareFnArg)
WENDLE_TRIVIAL(, Abi)
WENDLE_TRIVIAL(, FieldPat)
WENDLE_TRIVIAL(, Label)
WENDLE_TRIVIAL(, FieldValue)
WENDLE_TRIVIAL(, Arm)
WENDLE_TRIVIAL(, ClosureParam)
WENDLE_TRIVIAL(, Block)
WENDLE_TRIVIAL(, FnArg)
WENDLE_TRIVIAL(, Variadic)
WENDLE_TRIVIAL(, Signature)
#undef WENDLE_TRIVIAL

// Each node struct derives from its family's base and names, in `kKind`,
// the kind tree.def gives it: a slip there would make `as` cast to the
// wrong struct.
#define WENDLE_NODE(base, kinds, kind, node)                                  \
  static_assert(std::is_base_of_v<base, node>, #node " derives from " #base); \
  static_assert(node::kKind == kinds::kind, #node "::kKind is " #kinds "::" #kind " in tree.def");
#include "syntax/tree.def"

}  // namespace wendle::syntax

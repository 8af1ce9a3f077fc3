// Functions whose body builds and returns a boxed, pinned future, as the
// `async-trait` code generator writes them (or as people write by hand).
//
// Detection finds the statement that builds the future: a final `async`
// block, bare or as the first argument of a `...Box::pin` call, or a
// `Box::pin(inner(...))` call of an `async fn inner` declared in the same
// body. Rewriting instruments that future instead of its construction; the
// tree is read, never changed or copied.
#pragma once

#include "expand/context.h"
#include "syntax/tree.h"

namespace wendle::expand {

struct AsyncInfo {
  enum class Shape : uint8_t { None, AsyncBlock, InnerFunction };
  Shape shape = Shape::None;

  // AsyncBlock: the `async` block, bare or, when `boxed`, the first argument
  // of the `...Box::pin(...)` call `call`. A callee that names the standard
  // `Box::pin` is written out as `::std::boxed::Box::pin`; any other call is
  // kept as written, only its first argument replaced.
  const syntax::ExprAsync* block_expression = nullptr;
  bool boxed = false;
  const syntax::ExprCall* call = nullptr;

  // InnerFunction: the inner `async fn`, and the self type its `_self`
  // parameter names, if any.
  const syntax::ItemFn* inner_function = nullptr;
  const syntax::TypePath* receiver_type = nullptr;

  // The statement of the outer function's body that the rewrite replaces:
  // the expression statement of the block, or the item statement of the
  // inner function.
  const syntax::Stmt* replaced_statement = nullptr;
  const syntax::ItemFn* outer_function = nullptr;

  // False when the function has neither shape.
  explicit operator bool() const { return shape != Shape::None; }

  static AsyncInfo from_fn(const syntax::ItemFn& function);
  // Whether `from_fn` may find a shape once the contents of the body's opaque
  // groups are known: the tests that do not look into them pass, or what
  // they look at is one of those groups.
  static bool may_match(const syntax::ItemFn& function);
  // The whole rewritten outer function, under the context's name and with
  // its arguments. The self type is the one the shape gives (the inner
  // function's `_self`, or none for a block), not the context's.
  syntax::TokenStream gen_async(const Context& cx) const;
};

}  // namespace wendle::expand

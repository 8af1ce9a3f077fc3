// Functions whose body builds and returns a boxed, pinned future, as the
// `async-trait` code generator writes them (or as people write by hand).
//
// Detection finds the statement that builds the future: a final `async`
// block, bare or as the first argument of a `...Box::pin` call, or a
// `Box::pin(inner(...))` call of an `async fn inner` declared in the same
// body. Rewriting instruments that future instead of its construction.
#pragma once

#include <optional>
#include <string_view>

#include "attr/args.h"
#include "syntax/tree.h"

namespace wendle::expand {

struct AsyncInfo {
  struct InnerFunction {
    const syntax::ItemFn* function;
  };
  struct AsyncBlock {
    const syntax::Expr* block_expression;  // an `ExprAsync`
    bool boxed = false;
    // The `...Box::pin(...)` call when boxed. A callee that names the
    // standard `Box::pin` is written out as `::std::boxed::Box::pin`; any
    // other call is kept as written, only its first argument replaced.
    const syntax::ExprCall* call = nullptr;
  };

  const syntax::Stmt* replaced_statement = nullptr;
  std::variant<InnerFunction, AsyncBlock> shape;
  std::optional<syntax::TypePath> receiver_type;
  const syntax::ItemFn* outer_function = nullptr;

  static std::optional<AsyncInfo> from_fn(const syntax::ItemFn& function);
  // The whole rewritten outer function.
  syntax::TokenStream gen_async(attr::InstrumentArgs args, std::string_view fn_name) const;
};

}  // namespace wendle::expand

// Function reassembly: the function's attributes and signature around an
// instrumented body.
//
// In front of the user's body goes a branch that is never taken and that
// returns a value of the declared return type (every `impl Trait` in it
// erased to `_`), so that the body keeps being checked against that type.
// The argument warnings open the rewritten body.
#pragma once

#include <string_view>

#include "attr/args.h"
#include "lib/item_fn.h"
#include "syntax/tree.h"
#include "syntax/visit.h"

namespace wendle::expand {

syntax::TokenStream gen_function(const lib::MaybeItemFnView& fn, attr::InstrumentArgs args, std::string_view fn_name,
                                 const syntax::TypePath* self_type);

// A copy of `ty` with every `impl Trait`, at any depth, replaced by `_`.
syntax::Type erase_impl_trait(const syntax::Type& ty);

class ImplTraitEraser : public syntax::VisitMut {
 public:
  void visit_type(syntax::Type& node) override;
};

}  // namespace wendle::expand

// Function reassembly: the function's attributes and signature around an
// instrumented body.
//
// In front of the user's body goes a branch that is never taken and that
// returns a value of the declared return type, so that the body keeps being
// checked against that type. That type is printed with every `impl Trait` the
// walker reaches in it (at any depth, not inside another one) as `_` spanned
// over the written `impl Trait`, and `!` as `_`; the tree is left as it is.
// The argument warnings open the rewritten body.
#pragma once

#include <string_view>

#include "attr/args.h"
#include "item/item_fn.h"
#include "syntax/arena.h"
#include "syntax/tree.h"

namespace wendle::expand {

// Span construction rewrites the values of `args.fields` in place (see
// span.h); new tokens are kept in `arena`.
syntax::TokenStream gen_function(syntax::Arena& arena, const item::MaybeItemFn& fn, attr::InstrumentArgs& args,
                                 std::string_view fn_name, const syntax::TypePath* self_type);

}  // namespace wendle::expand

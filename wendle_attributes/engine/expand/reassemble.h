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

#include "expand/context.h"
#include "syntax/token.h"

namespace wendle::expand {

// The context's function (`cx.fn`, never null here) with its body instrumented.
syntax::TokenStream gen_function(const Context& cx);

}  // namespace wendle::expand

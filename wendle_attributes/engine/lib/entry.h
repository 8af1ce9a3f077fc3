// The macro's front door: one call of `#[instrument(args)]` on `item`.
//
// `instrument` never fails: errors become compile-error tokens in its output.
// Everything it builds belongs to this call.
#pragma once

#include "syntax/token.h"

namespace wendle::lib {

syntax::TokenStream instrument(const syntax::TokenStream& args, const syntax::TokenStream& item);

}  // namespace wendle::lib

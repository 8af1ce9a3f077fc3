// The macro's front door: one call of `#[instrument(args)]` on `item`.
//
// The arguments are parsed first; then the item is read as a complete
// function (the precise path, which alone rejects `const fn` and recognises
// async-trait bodies) and, only when that fails, with its body left as raw
// tokens (the speculative path). Errors become compile-error tokens in the
// output, in place of the item. One arena holds every node of the call and
// is released when it returns; the output holds no reference into it.
#pragma once

#include "syntax/error.h"
#include "syntax/token.h"

namespace wendle::front {

syntax::TokenStream instrument(const syntax::TokenStream& args, const syntax::TokenStream& item);

// One `::core::compile_error! { "message" }` per message of the error: the
// path and `!` at the message's start span, the braces and literal at its end.
syntax::TokenStream render_error(const syntax::Error& error);

}  // namespace wendle::front

// `#[instrument]` on an `impl` block, a trait implementation or a trait
// definition: every function in it that has a body is instrumented as if the
// attribute were written on it, with the block's type (an `impl`'s) as the
// self type. Left as written: a function with an `instrument` attribute of
// its own (by the path's last segment: it expands itself, with its own
// arguments), a `const fn`, a function without a body, and every item that
// is no function.
//
// Each function gets the block's arguments restricted to its parameters: a
// `skip(name)` applies where a parameter has that name, and a custom field
// whose value names a parameter of some function of the block (a variable
// `name`, or `name` among a macro's tokens) is left out where that parameter
// is missing. A skipped name that no function has is the usual error, given
// once, in the first function.
#pragma once

#include "front/instrument.h"
#include "syntax/token.h"

namespace wendle::front {

// One call on a block, whose groups may be opaque: the groups to open into
// `e.open`, or once nothing is asked, the block with its functions
// instrumented (or compile-error tokens alone) into `e.tokens`. The head and
// every function's signature are opened whole, the functions' bodies as a
// function written alone would be, and the bodies of functions left as
// written never.
void instrument_assoc_block(const syntax::TokenStream& args, const syntax::TokenStream& item, Expansion& e);

}  // namespace wendle::front

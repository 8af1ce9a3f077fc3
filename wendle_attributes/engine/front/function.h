// One function item instrumented, read the two ways the entry reads it: as
// a complete function (the precise path) and, when that fails, with its body
// left as raw tokens (the speculative path). Used by the entry for a
// function written alone and for each function of an `impl` block or trait,
// where the block gives the self type. The item holds no opaque group.
#pragma once

#include "attr/args.h"
#include "syntax/arena.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace wendle::front {

syntax::TokenStream instrument_fn(syntax::Arena& arena, attr::InstrumentArgs& args, const syntax::TokenStream& item,
                                  const syntax::TypePath* self_type);

}  // namespace wendle::front

// One function item instrumented, read the two ways the entry reads it: as
// a complete function (the precise path) and, when that fails, with its body
// left as raw tokens (the speculative path). Used by the entry for a
// function written alone and for each function of an `impl` block or trait,
// where the block gives the self type.
//
// The item may come with opaque groups (front/instrument.h): `fn_openings`
// says which to open first, and `instrument_fn` may still ask for the whole
// body when a rule must see inside it.
#pragma once

#include <optional>
#include <vector>

#include "attr/args.h"
#include "front/instrument.h"
#include "syntax/arena.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace wendle::front {

// The groups of the function `item` to open before it is read, appended to
// `open`: every tree but the body whole and the body's own trees, and once
// `open` holds nothing, the whole body when a statement in it came from a
// macro's fragment. `partial` tells whether the body's trees still hold
// opaque groups once nothing is asked.
void fn_openings(const syntax::TokenStream& item, std::vector<Opening>& open, bool& partial);

// The output for `item` once `fn_openings` asks for nothing; with `partial`,
// nothing when the body's opaque groups must be opened whole first.
std::optional<syntax::TokenStream> instrument_fn(syntax::Arena& arena, attr::InstrumentArgs& args,
                                                 const syntax::TokenStream& item, const syntax::TypePath* self_type,
                                                 bool partial);

// Every opaque group among `trees`, to be opened whole.
void open_all(const syntax::TokenStream& trees, std::vector<Opening>& open);

}  // namespace wendle::front

// The macro's front door: one call of `#[instrument(args)]` on `item`.
//
// The arguments are parsed first; then the item is read as a complete
// function (the precise path, which alone rejects `const fn` and recognises
// async-trait bodies) and, only when that fails, with its body left as raw
// tokens (the speculative path). Errors become compile-error tokens in the
// output, in place of the item. One arena holds every node of the call and
// is released when it returns; the output holds no reference into it.
//
// The host may send input groups opaque (`TokenTree::is_opaque`): their
// contents are not walked until the expansion asks for them. The arguments
// and the signature are read in full; of the body, only its own trees,
// unless a rule needs to see inside: the `const` check and the async-trait
// shapes, any item that does not parse so, and any whose precise reading
// differs from the speculative one (inner attributes taken out of the body,
// its stream rebuilt): an opaque group parses whatever it holds, so only a
// full walk tells which path such an item takes. An opaque group that is
// never opened goes back to the host unchanged, and the compiler parses it
// later.
#pragma once

#include <cstdint>
#include <vector>

#include "syntax/error.h"
#include "syntax/token.h"

namespace wendle::front {

// An opaque input group whose contents the expansion needs: its own trees
// (groups among them opaque), or all of it (`whole`).
struct Opening {
  uint32_t group = 0;  // the group's origin
  bool whole = true;
};

// What a call gives: the output, or the groups to open before calling again
// (never empty then; each call opens more, and once every group is open the
// output comes).
struct Expansion {
  syntax::TokenStream tokens;
  std::vector<Opening> open;
};

Expansion instrument_call(const syntax::TokenStream& args, const syntax::TokenStream& item);

// The output for streams with no opaque group.
syntax::TokenStream instrument(const syntax::TokenStream& args, const syntax::TokenStream& item);

// One `compile_error! { "message" }` per message of the error: the name and
// `!` at the message's start span, the braces and literal at its end.
syntax::TokenStream render_error(const syntax::Error& error);

}  // namespace wendle::front

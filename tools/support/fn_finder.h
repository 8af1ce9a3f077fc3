// Finding the function items of a token stream, at any depth, without
// parsing the items around them.
//
// Every `fn NAME` starts a candidate, and the tokens before it that belong
// to the item (qualifiers, `extern "abi"`, a visibility, outer attributes)
// give its start. That reaches functions in modules, impls, traits, extern
// blocks and other functions' bodies, however deep. Left out, as not
// function items: a `fn` whose signature ends in `;` (trait and extern
// declarations); anything inside a macro invocation or a `macro_rules!` body,
// which is token soup until the macro expands; anything inside an attribute.
//
// Used by the CLI, the tests and the benchmarks; not part of the engine.
#pragma once

#include <vector>

#include "syntax/token.h"

namespace wendle::tools {

using syntax::Span;
using syntax::TokenStream;

// A function item that starts at `stream[start]`; a cursor over `stream`
// with end span `end_span`, advanced to `start`, reads it.
struct FnCandidate {
  TokenStream stream;
  Span end_span;
  size_t start;
};

// The candidates of `s` and of every group inside it, in source order
// (an enclosing function before the functions in its body).
std::vector<FnCandidate> find_fn_items(const TokenStream& s, Span end_span);

// An `impl` block or trait definition that starts at `stream[start]` (its
// outer attributes), with its braces at `stream[body]`.
struct BlockCandidate {
  TokenStream stream;
  size_t start;
  size_t body;
};

// The `impl` blocks and trait definitions of `s` and of every group inside
// it, found where an item can start (after a `;`, a brace group or an
// attribute, or first in a brace group), in the places `find_fn_items`
// looks. An `impl Trait` type never stands there.
std::vector<BlockCandidate> find_assoc_blocks(const TokenStream& s);

}  // namespace wendle::tools

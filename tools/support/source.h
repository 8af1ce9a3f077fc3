// Running the macro over source files, as the compiler would, for the CLI
// and the golden tests.
//
// An `instrument` attribute is an outer attribute whose path ends in the
// segment `instrument` (`#[instrument]`, `#[wendle::instrument(...)]`). The
// compiler hands the macro the tokens inside the attribute's parentheses and
// the item without that attribute; these helpers do the same.
//
// Used by the CLI, the golden tests and the benchmarks; not part of the
// engine.
#pragma once

#include <optional>

#include "syntax/token.h"

namespace wendle::tools {

struct SplitItem {
  syntax::TokenStream args;  // the tokens between the attribute's parentheses
  syntax::TokenStream item;  // the item without the attribute
};

// Takes the first `instrument` attribute out of the outer attributes that
// start `item`; nothing when it has none.
std::optional<SplitItem> split_instrument_attribute(const syntax::TokenStream& item);

// Every function in `file` (at any depth) that carries an `instrument`
// attribute, replaced by the macro's output.
syntax::TokenStream expand_file(const syntax::TokenStream& file);

}  // namespace wendle::tools

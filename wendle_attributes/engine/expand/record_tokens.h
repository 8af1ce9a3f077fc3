// The argument record written out: the parts of `#[instrument(...)]` that
// the generated code repeats (levels, the target, custom fields) and the
// warnings for unrecognised input.
//
// New tokens carry the call-site span and the user's tokens (a level path,
// a target, dotted names, expressions, commas) keep theirs. A custom field
// is written as one of
//
//   name = sigil value        (a value; the sigil, if any, moved after `=`)
//   name = ::wendle::field::Empty
//   sigil name
//
// and a braced name inside a new call-site brace group.
#pragma once

#include "attr/args.h"
#include "syntax/token.h"

namespace wendle::expand {

// `::wendle::Level::INFO` for a named level, or the path as written.
syntax::TokenStream level_tokens(const attr::Level& level);

// The span's target: `target` as written, or `module_path!()` at the call site.
syntax::TokenStream target_tokens(const attr::InstrumentArgs& args);

// One custom field, its value the field's own (or a rewritten copy put in
// its place by the caller).
void emit_field(const attr::Field& field, syntax::TokenStreamBuilder& out);

// Every field of `fields`, each followed by its comma as written.
void emit_fields(const attr::Fields& fields, syntax::TokenStreamBuilder& out);

// One deprecation-warning block per unrecognised input, inside one brace group.
syntax::TokenTree warnings(const attr::InstrumentArgs& args);

}  // namespace wendle::expand

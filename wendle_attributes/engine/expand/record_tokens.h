// The argument record written out: the parts of `#[instrument(...)]` that
// the generated code repeats (levels, the target) and the warnings for
// unrecognised input, written once per expansion into its context
// (`RecordTokens`). Custom fields are written by span construction
// (expand/span.h), after their values are rewritten.
//
// New tokens carry the call-site span and the user's tokens (a level path,
// a target) keep theirs.
#pragma once

#include "attr/args.h"
#include "syntax/token.h"

namespace wendle::expand {

// `::wendle::Level::INFO` for a named level, or the path as written.
syntax::TokenStream level_tokens(const attr::Level& level);

// The span's target: `target` as written, or `module_path!()` at the call site.
syntax::TokenStream target_tokens(const attr::InstrumentArgs& args);

// One deprecation-warning block per unrecognised input, inside one brace group.
syntax::TokenTree warnings(const attr::InstrumentArgs& args);

// What the generators repeat of the record, written once per expansion.
struct RecordTokens {
  syntax::TokenStream target;      // target_tokens
  syntax::TokenStream span_level;  // the span's level
  syntax::TokenStream err_level;   // the `err` event's level (default `ERROR`), or nothing without `err`
  syntax::TokenStream ret_level;   // the `ret` event's level (default the span's), or nothing without `ret`
  syntax::TokenTree warnings;      // warnings

  static RecordTokens of(const attr::InstrumentArgs& args);
};

}  // namespace wendle::expand

// Span construction: the span's name, the `::wendle::span!` expression and
// the follows-from statement that body generation places.
#pragma once

#include <string_view>

#include "attr/args.h"
#include "syntax/arena.h"
#include "syntax/tree.h"

namespace wendle::expand {

// The `name` argument as written, or a string literal of the function's name.
syntax::TokenStream gen_span_name(const attr::InstrumentArgs& args, std::string_view fn_name);

// `for cause in «expr» { __wendle_attr_span.follows_from(cause); }`, or nothing.
// Invisible groups inside «expr» that the host would drop become
// parentheses where the grouping decides the meaning (new nodes in `arena`).
syntax::TokenStream gen_follows_from(syntax::Arena& arena, attr::InstrumentArgs& args);

// `::wendle::span!(target: ..., level, name, fields...)`, or the
// `compile_error!` for a skipped name that is no parameter. Rewrites the
// values of `args.fields` in place (parameter names they use become the
// bindings, `Self` the self type) and, like `args.parent`, makes invisible
// groups inside them parentheses where the grouping decides the meaning;
// new nodes and tokens are kept in `arena`.
// A recorded parameter that a `cfg` may remove is declared empty; `records` receives the
// statements, each under the parameter's `cfg`s, that record it on `__wendle_attr_span` once
// the span is made (nothing with the `compile_error!`).
syntax::TokenStream gen_span(syntax::Arena& arena, const syntax::Punctuated<syntax::FnArg>& params,
                             const syntax::TypePath* self_type, attr::InstrumentArgs& args, const attr::Level& level,
                             const syntax::TokenStream& span_name, syntax::TokenStream& records);

}  // namespace wendle::expand

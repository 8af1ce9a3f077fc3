// Body instrumentation: the new body of an instrumented function.
//
// A plain body runs inside the entered span; an async body becomes a future
// instrumented with the span. `err` and `ret` add events for the error and
// the returned value. The result is the body's statements and final
// expression, without braces.
#pragma once

#include <string_view>

#include "attr/args.h"
#include "syntax/arena.h"
#include "syntax/tree.h"

namespace wendle::expand {

// A body that prints itself: its tokens and its span taken as a whole.
struct Body {
  syntax::TokenStream tokens;
  syntax::Span span;
  static Body from_tokens(syntax::TokenStream tokens);
  static Body from_block(const syntax::Block& block);
};

// Span construction rewrites the values of `args.fields` in place (see
// span.h); new tokens are kept in `arena`.
syntax::TokenStream gen_block(syntax::Arena& arena, const Body& body, const syntax::Punctuated<syntax::FnArg>& params,
                              bool is_async, attr::InstrumentArgs& args, std::string_view fn_name,
                              const syntax::TypePath* self_type);

}  // namespace wendle::expand

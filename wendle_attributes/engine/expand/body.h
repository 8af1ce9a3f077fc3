// Body instrumentation: the new body of an instrumented function.
//
// A plain body runs inside the entered span; an async body becomes a future
// instrumented with the span. `err` and `ret` add events for the error and
// the returned value. The result is the body's statements and final
// expression, without braces.
#pragma once

#include "expand/context.h"
#include "syntax/tree.h"

namespace wendle::expand {

// A body that prints itself: its tokens and its span taken as a whole.
struct Body {
  syntax::TokenStream tokens;
  syntax::Span span;
  static Body from_tokens(syntax::TokenStream tokens);
  static Body from_block(const syntax::Block& block);
};

// `body` instrumented with the context's span: async when the context is.
syntax::TokenStream gen_block(const Context& cx, const Body& body);

}  // namespace wendle::expand

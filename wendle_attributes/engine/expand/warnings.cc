// Unrecognised argument input as compiler warnings: each recorded error
// becomes a block that declares a deprecated constant and uses it, so that
// the deprecation lint reports a warning, with the error's message as its
// note, at the unrecognised tokens. Every token of a block carries the
// error's span; the blocks stand together in one call-site brace group.
// Clippy would reject the `since` text (a deny-by-default lint), which is
// allowed on the constant; the use binds the unit pattern `()`, which no
// lint flags (`let _` would draw `let_unit_value` and, under pedantic,
// `ignored_unit_patterns`). The deprecation warning stays the only
// diagnostic.
#include "expand/record_tokens.h"
#include "syntax/quote.h"

namespace wendle::expand {

using syntax::Error;
using syntax::Span;
using syntax::TokenStreamBuilder;
using syntax::TokenTree;

TokenTree warnings(const attr::InstrumentArgs& args) {
  static const syntax::Template kWarning(R"(
    #[warn(deprecated)]
    {
        #[allow(clippy::deprecated_semver)]
        #[deprecated(since = "not actually deprecated", note = #note)]
        const WENDLE_INSTRUMENT_WARNING: () = ();
        let () = WENDLE_INSTRUMENT_WARNING;
    }
  )");
  TokenStreamBuilder blocks;
  for (const Error& e : args.unrecognized) {
    Span at = syntax::join(e.start(), e.end());
    kWarning.expand_into(blocks, at,
                         {{"note", syntax::string_literal("found unrecognized input, " + e.message(), at)}});
  }
  return TokenTree::group(syntax::Delimiter::Brace, std::move(blocks).build(), Span::call_site());
}

}  // namespace wendle::expand

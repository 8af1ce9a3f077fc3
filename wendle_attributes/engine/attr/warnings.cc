// Unrecognised argument input as compiler warnings: each recorded error
// becomes a block that declares a deprecated constant and uses it, so that
// the deprecation lint reports a warning, with the error's message as its
// note, at the unrecognised tokens. Every token of a block carries the
// error's span; the blocks stand together in one call-site brace group.
#include "attr/args.h"
#include "syntax/quote.h"

namespace wendle::attr {

TokenTree InstrumentArgs::warnings() const {
  static const syntax::Template kWarning(R"(
    #[warn(deprecated)]
    {
        #[deprecated(since = "not actually deprecated", note = #note)]
        const WENDLE_INSTRUMENT_WARNING: () = ();
        let _ = WENDLE_INSTRUMENT_WARNING;
    }
  )");
  TokenStreamBuilder blocks;
  for (const Error& e : unrecognized) {
    Span at = syntax::join(e.start(), e.end());
    kWarning.expand_into(blocks, at,
                         {{"note", syntax::string_literal("found unrecognized input, " + e.message(), at)}});
  }
  return TokenTree::group(syntax::Delimiter::Brace, std::move(blocks).build(), Span::call_site());
}

}  // namespace wendle::attr

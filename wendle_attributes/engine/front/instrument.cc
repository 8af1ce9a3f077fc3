#include "front/instrument.h"

#include <string>

#include "attr/args.h"
#include "expand/async_trait.h"
#include "expand/reassemble.h"
#include "item/item_fn.h"
#include "syntax/arena.h"
#include "syntax/parse.h"
#include "syntax/quote.h"

namespace wendle::front {

using namespace syntax;

TokenStream render_error(const Error& error) {
  static const Template kPath("::core::compile_error!");
  TokenStreamBuilder out;
  for (const ErrorEntry& e : error.entries()) {
    kPath.expand_into(out, e.start);
    out.push(TokenTree::group(Delimiter::Brace, TokenStream({string_literal(e.message, e.end)}), e.end));
  }
  return std::move(out).build();
}

namespace {

// The output, or the parse error that sends the item down the speculative
// path; the arguments are untouched then.
Result<TokenStream> instrument_precise(Arena& arena, attr::InstrumentArgs& args, const TokenStream& item) {
  Cursor c(arena, item, Span::call_site());
  WENDLE_TRY(ItemFn* fn, parse_all(c, parse_item_fn));
  std::string name = std::string(fn->sig.ident->text());
  if (fn->sig.const_kw) {
    // Braces make the invocation complete on its own wherever the function stood: as an item, an
    // associated item or a statement, rustc then reports this error and no other.
    static const Template kConstFn(
        "compile_error! { \"the `#[instrument]` attribute may not be used with `const fn`s\" }");
    return kConstFn.expand(Span::call_site());
  }
  if (expand::AsyncInfo info = expand::AsyncInfo::from_fn(*fn)) return info.gen_async(arena, args, name);
  item::MaybeItemFn f = item::from_item_fn(arena, *fn);
  return expand::gen_function(arena, f, args, name, nullptr);
}

TokenStream instrument_speculative(Arena& arena, attr::InstrumentArgs& args, const TokenStream& item) {
  Cursor c(arena, item, Span::call_site());
  auto f = parse_all(c, item::parse_maybe_item_fn);
  if (!f.ok()) return render_error(f.error());
  std::string name = std::string(f->signature.ident->text());
  return expand::gen_function(arena, *f, args, name, nullptr);
}

}  // namespace

TokenStream instrument(const TokenStream& args_tokens, const TokenStream& item) {
  Arena arena;
  auto args = attr::parse_instrument_args(arena, args_tokens);
  if (!args.ok()) return render_error(args.error());
  auto precise = instrument_precise(arena, *args, item);
  if (precise.ok()) return std::move(precise).value();
  return instrument_speculative(arena, *args, item);
}

}  // namespace wendle::front

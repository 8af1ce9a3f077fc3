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

// The macro's name is written without a path: `::core::…` names the crate
// root in a 2015-edition crate, where `core` is not, and rustc would report
// that instead of the message. The tokens carry the user's spans, so they
// resolve in the user's edition; the prelude's `compile_error!` is there in
// every edition.
TokenStream render_error(const Error& error) {
  static const Template kPath("compile_error!");
  TokenStreamBuilder out;
  for (const ErrorEntry& e : error.entries()) {
    kPath.expand_into(out, e.start);
    out.push(TokenTree::group(Delimiter::Brace, TokenStream({string_literal(e.message, e.end)}), e.end));
  }
  return std::move(out).build();
}

namespace {

// The precise path: the output, or the parse error that sends the item down
// the speculative path; the arguments are untouched then. With `partial`
// (some of the body's groups are opaque), nothing when a rule must see
// inside them first.
Result<TokenStream> instrument_precise(Arena& arena, attr::InstrumentArgs& args, const TokenStream& item, bool partial,
                                       bool& needs_whole) {
  Cursor c(arena, item, Span::call_site());
  WENDLE_TRY(ItemFn* fn, parse_all(c, parse_item_fn));
  // The `const` error stands only when the whole body parses; an async-trait
  // shape is read and rewritten inside the body.
  if (partial && (fn->sig.const_kw || expand::AsyncInfo::may_match(*fn))) {
    needs_whole = true;
    return TokenStream();
  }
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
  // The opaque groups parsed as verbatim nodes, but their contents may not
  // parse, and a full walk then takes the speculative path. That path reads
  // the same function (the same parsers of attributes, visibility and
  // signature, the same body) unless the precise one took inner attributes
  // out of the body or rebuilt its stream: only then can the two differ.
  if (partial && (!f.inner_attributes.empty() || f.body.origin() == kNoOrigin)) {
    needs_whole = true;
    return TokenStream();
  }
  return expand::gen_function(arena, f, args, name, nullptr);
}

TokenStream instrument_speculative(Arena& arena, attr::InstrumentArgs& args, const TokenStream& item) {
  Cursor c(arena, item, Span::call_site());
  auto f = parse_all(c, item::parse_maybe_item_fn);
  if (!f.ok()) return render_error(f.error());
  std::string name = std::string(f->signature.ident->text());
  return expand::gen_function(arena, *f, args, name, nullptr);
}

// Opens every opaque group among `trees` whole.
void open_all(const TokenStream& trees, std::vector<Opening>& open) {
  for (const TokenTree& t : trees)
    if (t.is_opaque()) open.push_back({t.origin(), true});
}

}  // namespace

Expansion instrument_call(const TokenStream& args_tokens, const TokenStream& item) {
  Expansion e;
  // The arguments and the signature in full, and the body's own trees: the
  // body is the last tree, in braces (in invisible delimiters, a macro's
  // `$b:block`, it is opened whole).
  open_all(args_tokens, e.open);
  const TokenTree* body = item.size() ? &item[item.size() - 1] : nullptr;
  for (const TokenTree& t : item)
    if (t.is_opaque()) e.open.push_back({t.origin(), &t != body || !t.is_group(Delimiter::Brace)});
  if (!e.open.empty()) return e;

  bool partial = false;
  if (body && body->is_group()) {
    for (const TokenTree& t : body->stream()) {
      partial |= t.is_opaque();
      // A statement from a macro's fragment is opened whole with the rest.
      if (t.is_opaque() && t.is_group(Delimiter::None)) open_all(body->stream(), e.open);
      if (!e.open.empty()) return e;
    }
  }

  Arena arena;
  auto args = attr::parse_instrument_args(arena, args_tokens);
  if (!args.ok()) {
    e.tokens = render_error(args.error());
    return e;
  }
  bool needs_whole = false;
  auto precise = instrument_precise(arena, *args, item, partial, needs_whole);
  if (precise.ok() && !needs_whole) {
    e.tokens = std::move(precise).value();
  } else if (partial) {
    // The answer depends on what the opaque groups hold: open them all,
    // and the next call decides as if the body had been sent whole.
    open_all(body->stream(), e.open);
  } else {
    e.tokens = instrument_speculative(arena, *args, item);
  }
  return e;
}

TokenStream instrument(const TokenStream& args, const TokenStream& item) { return instrument_call(args, item).tokens; }

}  // namespace wendle::front

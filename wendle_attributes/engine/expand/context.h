// The expansion context: everything the generators read about one
// instrumented function, gathered once by the front and passed down whole.
//
// It holds the arena the expansion allocates in, the function model (when
// the whole function is reassembled; null when only a body is generated), the
// parameters the span records, the self type (null outside an `impl` block
// and for free functions), the function's name, whether the body is async,
// the argument record, and the parts of the record that several generators
// write, written once when the context is made. The record is read only:
// generators that need a rewritten expression of it work on a copy in the
// arena.
#pragma once

#include <string_view>

#include "attr/args.h"
#include "expand/record_tokens.h"
#include "item/item_fn.h"
#include "syntax/arena.h"
#include "syntax/print.h"
#include "syntax/tree.h"

namespace wendle::expand {

struct Context {
  syntax::Arena& arena;
  const item::MaybeItemFn* fn;
  const syntax::Punctuated<syntax::FnArg>& params;
  const syntax::TypePath* self_type;
  std::string_view name;
  bool is_async;
  const attr::InstrumentArgs& args;
  RecordTokens written;
  // The span of the declared return type (the call site when there is none): where a
  // returned value or error that lacks the trait its event needs is reported.
  syntax::Span output_span = syntax::Span::call_site();

  static syntax::Span output_span_of(const syntax::Signature& sig) {
    return sig.output.ty ? syntax::span_of(syntax::to_tokens(*sig.output.ty)) : syntax::Span::call_site();
  }
  // The context of a function with signature `sig`, under its own name,
  // without a function model.
  static Context for_signature(syntax::Arena& arena, const syntax::Signature& sig, const attr::InstrumentArgs& args,
                               const syntax::TypePath* self_type) {
    return {arena,     nullptr, sig.inputs, self_type, sig.ident->text(), bool(sig.async_kw),
            args,      RecordTokens::of(args), output_span_of(sig)};
  }
  // The context of reassembling `fn` whole, under its own name.
  static Context for_function(syntax::Arena& arena, const item::MaybeItemFn& fn, const attr::InstrumentArgs& args,
                              const syntax::TypePath* self_type) {
    Context cx = for_signature(arena, fn.signature, args, self_type);
    cx.fn = &fn;
    return cx;
  }
  // The same expansion reassembling another function model (keeping the name).
  Context with_function(const item::MaybeItemFn& other, const syntax::TypePath* other_self_type) const {
    return {arena, &other,  other.signature.inputs,        other_self_type, name, bool(other.signature.async_kw),
            args,  written, output_span_of(other.signature)};
  }
};

}  // namespace wendle::expand

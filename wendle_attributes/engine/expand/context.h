// The expansion context: everything the generators read about one
// instrumented function, gathered once by the front and passed down whole.
//
// It holds the arena the expansion allocates in, the function model (when
// the whole function is reassembled; null when only a body is generated), the
// parameters the span records, the self type (null outside an `impl` block
// and for free functions), the function's name, whether the body is async,
// and the argument record. The record is read only: generators that need a
// rewritten expression of it work on a copy in the arena.
#pragma once

#include <string_view>

#include "attr/args.h"
#include "item/item_fn.h"
#include "syntax/arena.h"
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

  // The context of reassembling `fn` whole, under its own name.
  static Context for_function(syntax::Arena& arena, const item::MaybeItemFn& fn, const attr::InstrumentArgs& args,
                              const syntax::TypePath* self_type) {
    return {arena, &fn, fn.signature.inputs, self_type, fn.signature.ident->text(), bool(fn.signature.async_kw), args};
  }
  // The same expansion reassembling another function model (keeping the name).
  Context with_function(const item::MaybeItemFn& other, const syntax::TypePath* other_self_type) const {
    return {arena, &other, other.signature.inputs, other_self_type, name, bool(other.signature.async_kw), args};
  }
};

}  // namespace wendle::expand

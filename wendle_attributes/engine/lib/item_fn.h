// The function item model: a function whose body is held as raw tokens.
//
// A `MaybeItemFn` is built by its own parser (the signature parsed, the body
// left unparsed and unchecked) or by conversion from a fully parsed function.
// It owns its members and is never changed after it is built; code generation
// reads it through the borrowed `MaybeItemFnView`.
#pragma once

#include "syntax/cursor.h"
#include "syntax/tree.h"

namespace wendle::lib {

using syntax::Attributes;
using syntax::Signature;
using syntax::Span;
using syntax::TokenStream;
using syntax::Visibility;

// The three spans of the braces around a body.
struct BraceSpans {
  Span whole, open, close;
};

struct MaybeItemFn {
  Attributes outer_attributes;
  Attributes inner_attributes;
  Visibility visibility;
  Signature signature;
  BraceSpans body_braces;
  TokenStream body;
};

struct MaybeItemFnView {
  const Attributes& outer_attributes;
  const Attributes& inner_attributes;
  const Visibility& visibility;
  const Signature& signature;
  const BraceSpans& body_braces;
  const TokenStream& body;
};

// outer attributes, visibility, signature, inner attributes, `{ tokens }`.
syntax::Result<MaybeItemFn> parse_maybe_item_fn(syntax::Cursor& c);
// Moves a fully parsed function over, its body printed back to tokens.
MaybeItemFn from_item_fn(syntax::ItemFn&& item);
MaybeItemFnView as_ref(const MaybeItemFn& f);

}  // namespace wendle::lib

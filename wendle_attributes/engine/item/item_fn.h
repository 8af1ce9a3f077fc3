// The function item model: a function whose body is held as raw tokens.
//
// A `MaybeItemFn` is built by its own parser (the signature parsed, the body
// left unparsed and unchecked) or from a fully parsed function. Its parts are
// nodes and slices of the expansion's arena, or handles to the streams the
// arena keeps; the model itself is a small value that code generation reads
// and never changes.
#pragma once

#include "syntax/cursor.h"
#include "syntax/tree.h"

namespace wendle::item {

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

// outer attributes, visibility, signature, inner attributes, `{ tokens }`.
syntax::Result<MaybeItemFn> parse_maybe_item_fn(syntax::Cursor& c);
// A fully parsed function as the model, its body printed back to tokens; the
// attribute lists are the function's and its block's, the signature a
// shallow copy.
MaybeItemFn from_item_fn(const syntax::ItemFn& item);

}  // namespace wendle::item

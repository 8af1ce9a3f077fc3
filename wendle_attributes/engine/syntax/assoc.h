// `impl` blocks and trait definitions, read only as far as their functions.
//
// The head (everything before the braces) is kept as tokens, with the type
// an `impl` is for parsed out of it. Inside the braces, each associated item
// is found by its extent: a function is read to the end of its signature and
// its body taken as one tree, unparsed; every other item (`type`, `const`, a
// macro invocation) stays tokens. The tokens of the head and the items are
// the input's, in place, so printing them back gives the input exactly.
#pragma once

#include "syntax/cursor.h"
#include "syntax/tree.h"

namespace wendle::syntax {

struct AssocBlockHead {
  Slice<const TokenTree> tokens;  // attributes, visibility, keywords, up to the braces
  Type* self_ty = nullptr;        // an `impl`'s type; null for a trait
};

struct AssocItem {
  Slice<const TokenTree> tokens;  // the whole item, attributes included
  Attributes attrs;               // its outer attributes
  Signature* sig = nullptr;       // a function's signature; null for another item
  bool has_body = false;          // a function followed by a block rather than `;`
};

// True when `item`, after outer attributes (and a visibility), starts an
// `impl` block or a trait: `unsafe`? `impl`, or `unsafe`? `auto`? `trait`.
// Looks at top-level trees only; the groups may be opaque.
bool at_assoc_block(const TokenStream& item);

// The head of an `impl` block or a trait definition; the cursor is left at
// its brace group.
Result<AssocBlockHead> parse_assoc_block_head(Cursor& c);
// One associated item at the cursor, which must not be at the end.
Result<AssocItem> parse_assoc_item(Cursor& c);

}  // namespace wendle::syntax

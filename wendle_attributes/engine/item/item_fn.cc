#include "item/item_fn.h"

#include "syntax/parse.h"
#include "syntax/print.h"

namespace wendle::item {

using syntax::Delimiter;
using syntax::Result;
using syntax::TokenTree;

// MaybeItemFn: OuterAttribute* Visibility? Signature InnerAttribute* `{` TokenTree* `}`
Result<MaybeItemFn> parse_maybe_item_fn(syntax::Cursor& c) {
  MaybeItemFn f;
  WENDLE_TRY(f.outer_attributes, syntax::parse_outer_attrs(c));
  WENDLE_TRY(f.visibility, syntax::parse_visibility(c));
  WENDLE_TRY(f.signature, syntax::parse_signature(c));
  WENDLE_TRY(f.inner_attributes, syntax::parse_inner_attrs(c));
  // The body: braces, or braces in invisible delimiters (a macro's `$b:block`).
  const TokenTree* body = c.peek();
  if (body && body->is_group(Delimiter::None) && body->stream().size() == 1) body = &body->stream()[0];
  if (!body || !body->is_group(Delimiter::Brace)) return c.error("expected curly braces");
  c.advance();
  f.body_braces = {body->span(), body->span_open(), body->span_close()};
  f.body = body->stream();
  return f;
}

MaybeItemFn from_item_fn(const syntax::ItemFn& item) {
  MaybeItemFn f;
  f.outer_attributes = item.attrs;
  f.inner_attributes = item.block->inner_attrs;
  f.visibility = item.vis;
  f.signature = item.sig;
  const TokenTree& brace = *item.block->brace;
  f.body_braces = {brace.span(), brace.span_open(), brace.span_close()};
  // Statements that print back to exactly the braces' contents (no inner
  // attributes were taken out) are that input stream, which the host can
  // then pass on by reference. A new stream gives statements from invisible
  // groups the `;` those groups stood for. Statements print back as they
  // were read, so only inner attributes or invisible groups among the
  // braces' trees call for printing them to see.
  bool plain = f.inner_attributes.empty();
  for (const TokenTree& t : brace.stream()) plain = plain && !t.is_group(Delimiter::None);
  syntax::TokenStreamBuilder body;
  if (!plain)
    for (const syntax::Stmt* s : item.block->stmts) syntax::print(*s, body);
  if (plain || syntax::same_origins(body.trees(), brace.stream())) {
    f.body = brace.stream();
  } else {
    syntax::TokenStreamBuilder separated;
    syntax::print_stmts_separated(item.block->stmts, separated);
    f.body = std::move(separated).build();
  }
  return f;
}

}  // namespace wendle::item

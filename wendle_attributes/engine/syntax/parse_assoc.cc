/*
 * Recognises `impl` and `trait` blocks and reads their heads and members. `at_assoc_block` is a
 * test on raw trees that parses nothing, while the head and item parsers run the full grammar,
 * largely to find where each piece ends, and keep the covered tokens as a range. The head parser
 * stops in front of the brace group, so the body is still there for the caller to enter.
 */
#include "syntax/assoc.h"
#include "syntax/parse.h"
#include "syntax/parse_detail.h"
#include "syntax/parse_util.h"

namespace wendle::syntax {

namespace {

// Past outer attributes and a visibility, looking at trees only.
size_t skip_attrs_and_vis(const TokenStream& s) {
  size_t i = 0;
  while (i + 1 < s.size() && s[i].is_punct('#') && s[i + 1].is_group(Delimiter::Bracket)) i += 2;
  if (i < s.size() && s[i].is_ident("pub")) {
    ++i;
    if (i < s.size() && s[i].is_group(Delimiter::Parenthesis)) ++i;
  }
  return i;
}

// FunctionQualifiers `fn` at the cursor, with `default` before them.
bool at_assoc_fn(const Cursor& c) {
  size_t i = 0;
  // Qualifiers are accepted in any order, since only the final `fn` decides: `extern "C" fn` steps
  // over three trees to reach it, while `const N: usize` stops at `N` and gives false.
  while (c.is_ident("default", i) || c.is_ident("const", i) || c.is_ident("async", i) || c.is_ident("unsafe", i) ||
         c.is_ident("safe", i) || c.is_ident("extern", i)) {
    if (c.is_ident("extern", i) && at_abi_name(c, i + 1)) ++i;
    ++i;
  }
  return c.is_ident("fn", i);
}

}  // namespace

bool at_assoc_block(const TokenStream& item) {
  size_t i = skip_attrs_and_vis(item);
  auto is = [&](size_t k, std::string_view word) { return k < item.size() && item[k].is_ident(word); };
  if (is(i, "unsafe")) ++i;
  if (is(i, "impl")) return true;
  if (is(i, "auto")) ++i;
  return is(i, "trait");
}

// Implementation: `unsafe`? `impl` GenericParams? `!`? TypePath `for` Type WhereClause? `{`
//   | `unsafe`? `impl` GenericParams? Type WhereClause? `{`
// Trait: Visibility? `unsafe`? `auto`? `trait` IDENTIFIER GenericParams? ( `:` TypeParamBounds? )?
//   WhereClause? `{`
Result<AssocBlockHead> parse_assoc_block_head(Cursor& c) {
  AssocBlockHead head;
  size_t start = c.position();
  WENDLE_RETURN_IF_ERROR(parse_outer_attrs(c));
  WENDLE_TRY(Visibility vis, parse_visibility(c));
  eat_keyword(c, "unsafe");
  if (c.is_ident("impl") && vis.empty()) {
    c.bump();
    WENDLE_RETURN_IF_ERROR(parse_generics(c));
    bool negative = bool(eat_punct(c, '!'));
    WENDLE_TRY(Type * ty, parse_type(c));
    // Before `for`, the type just read was the trait; the one after it replaces it as the self
    // type. A negative impl has no inherent form, so there `for` is required.
    if (c.is_ident("for")) {
      c.bump();
      WENDLE_TRY(ty, parse_type(c));
    } else if (negative) {
      return c.error("expected `for`");
    }
    head.self_ty = ty;
    if (c.is_ident("where")) {
      WENDLE_RETURN_IF_ERROR(parse_where_clause(c));
    }
  } else {
    eat_keyword(c, "auto");
    WENDLE_RETURN_IF_ERROR(expect_keyword(c, "trait"));
    WENDLE_RETURN_IF_ERROR(expect_ident(c));
    WENDLE_RETURN_IF_ERROR(parse_generics(c));
    if (c.is_punct(':') && !c.is_op("::")) {
      c.bump();
      WENDLE_RETURN_IF_ERROR(parse_bounds(c));
    }
    if (c.is_ident("where")) {
      WENDLE_RETURN_IF_ERROR(parse_where_clause(c));
    }
  }
  if (!c.is_group(Delimiter::Brace)) return c.error("expected curly braces");
  // The range starts at the outer attributes and excludes the brace group, which is checked but
  // not consumed.
  head.tokens = c.range_from(start);
  return head;
}

// AssociatedItem: OuterAttribute* ( MacroInvocationSemi
//   | Visibility? ( TypeAlias | ConstantItem | Function ) )
Result<AssocItem> parse_assoc_item(Cursor& c) {
  AssocItem item;
  size_t start = c.position();
  // Work happens on a copy, so `c` stays at the start of the item if anything fails.
  Cursor a = c;
  WENDLE_TRY(item.attrs, parse_outer_attrs(a));
  WENDLE_RETURN_IF_ERROR(parse_visibility(a));
  if (at_assoc_fn(a)) {
    WENDLE_TRY(Signature sig, parse_signature(a));
    item.sig = a.arena().copy(sig);
    if (a.is_punct(';')) {
      a.bump();
    } else if (a.is_group(Delimiter::Brace) || a.is_group(Delimiter::None)) {
      a.bump();
      item.has_body = true;
    } else {
      return a.error("expected curly braces");
    }
  } else {
    // Rewinds to before the attributes and visibility, because `parse_item` reads them itself;
    // `item.attrs` keeps those already read.
    a = c;
    WENDLE_RETURN_IF_ERROR(parse_item(a));
  }
  c = a;
  item.tokens = c.range_from(start);
  return item;
}

}  // namespace wendle::syntax

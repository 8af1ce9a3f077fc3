// Attributes and visibilities.

#include "syntax/parse.h"
#include "syntax/parse_util.h"

namespace wendle::syntax {

// OuterAttribute: `#` `[` ... `]`
Result<Attributes> parse_outer_attrs(Cursor& c) {
  SliceBuilder<Attribute> out;
  while (c.is_punct('#') && c.is_group(Delimiter::Bracket, 1)) {
    Attribute a;
    a.pound = c.bump();
    a.bracket = c.bump();
    out.push_back(a);
  }
  return c.arena().slice(out);
}

// InnerAttribute: `#` `!` `[` ... `]`
Result<Attributes> parse_inner_attrs(Cursor& c) {
  SliceBuilder<Attribute> out;
  while (c.is_punct('#') && c.is_punct('!', 1) && c.is_group(Delimiter::Bracket, 2)) {
    Attribute a;
    a.pound = c.bump();
    a.bang = c.bump();
    a.bracket = c.bump();
    out.push_back(a);
  }
  return c.arena().slice(out);
}

// True when the group holds a visibility restriction: `crate`, `self`,
// `super`, or `in path`. Anything else (`pub (A, B)` in a tuple struct field)
// is a type and not part of the visibility.
static bool is_restriction(const TokenTree& paren) {
  const TokenStream& s = paren.stream();
  if (s.empty()) return false;
  if (s[0].is_ident("in")) return s.size() > 1;
  return s.size() == 1 && (s[0].is_ident("crate") || s[0].is_ident("self") || s[0].is_ident("super"));
}

// Visibility: `pub` ( `(` crate | self | super | in SimplePath `)` )?
Result<Visibility> parse_visibility(Cursor& c) {
  Visibility v;
  if (c.is_group(Delimiter::None)) {
    // A `$vis:vis` fragment: its contents are a whole visibility, possibly none.
    Cursor inner = c.enter();
    if (inner.eof() || inner.is_ident("pub")) {
      auto r = parse_all(inner, parse_visibility);
      if (r.ok() && !r->group) {
        v = *r;
        v.group = c.bump();
        return v;
      }
    }
    return v;
  }
  if (!c.is_ident("pub")) return v;
  v.pub_kw = c.bump();
  if (c.is_group(Delimiter::Parenthesis) && is_restriction(*c.peek())) v.paren = c.bump();
  return v;
}

}  // namespace wendle::syntax

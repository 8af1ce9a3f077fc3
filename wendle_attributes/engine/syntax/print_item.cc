// Printing of parameters, signatures and items.
#include "syntax/print.h"

namespace wendle::syntax {

void print(const FnArg& n, TokenStreamBuilder& out) {
  print(n.attrs, out);
  if (n.is_receiver) {
    if (n.amp) out.push(*n.amp);
    if (n.lifetime) print(*n.lifetime, out);
    if (n.mut_kw) out.push(*n.mut_kw);
    out.push(n.self_kw);
  } else if (n.pat) {
    print(*n.pat, out);
  }
  if (n.colon) out.push(*n.colon);
  if (n.ty) print(*n.ty, out);
}

void print(const Variadic& n, TokenStreamBuilder& out) {
  print(n.attrs, out);
  if (n.name) {
    out.push(n.name->first);
    out.push(n.name->second);
  }
  print(n.dots, out);
  if (n.comma) out.push(*n.comma);
}

void print(const Signature& n, TokenStreamBuilder& out) {
  if (n.default_kw) out.push(*n.default_kw);
  if (n.const_kw) out.push(*n.const_kw);
  if (n.async_kw) out.push(*n.async_kw);
  if (n.unsafe_kw) out.push(*n.unsafe_kw);
  if (n.safe_kw) out.push(*n.safe_kw);
  if (n.abi) print(*n.abi, out);
  out.push(n.fn_kw);
  out.push(n.ident);
  print(n.generics, out);
  print_group(n.paren, out, [&](TokenStreamBuilder& b) {
    print(n.inputs, b);
    if (n.variadic) print(*n.variadic, b);
  });
  print(n.output, out);
  if (n.where_clause) print(*n.where_clause, out);
}

// The outer attributes come before the signature; the inner ones, which the
// parser moved from the body to `attrs`, go back just inside the braces.
void print(const ItemFn& n, TokenStreamBuilder& out) {
  for (const Attribute& a : n.attrs)
    if (!a.is_inner()) print(a, out);
  print(n.vis, out);
  print(n.sig, out);
  if (!n.block) return;
  const Block& body = *n.block;
  auto braces = [&](TokenStreamBuilder& o) {
    print_group(body.brace, o, [&](TokenStreamBuilder& b) {
      for (const Attribute& a : n.attrs)
        if (a.is_inner()) print(a, b);
      print(body.inner_attrs, b);
      for (const Stmt& s : body.stmts) print(s, b);
    });
  };
  if (body.group)
    print_group(*body.group, out, braces);  // a `$b:block` body
  else
    braces(out);
}

void print(const Item& n, TokenStreamBuilder& out) {
  if (n.kind == Item::Kind::Fn && n.fn)
    print(*n.fn, out);
  else
    out.append(n.tokens);
}

}  // namespace wendle::syntax

// Printing of parameters, signatures and items.
#include "syntax/print.h"

namespace wendle::syntax {

void print(const FnArg& n, TokenStreamBuilder& out) {
  print(n.attrs, out);
  // A receiver such as `&'a mut self` has no pattern: its tokens are printed one by one and
  // `self_kw` must be set, since it is dereferenced untested.
  if (n.is_receiver) {
    print(n.amp, out);
    print(n.lifetime, out);
    print(n.mut_kw, out);
    out.push(*n.self_kw);
  } else {
    print(n.pat, out);
  }
  print(n.colon, out);
  print(n.ty, out);
}

void print(const Variadic& n, TokenStreamBuilder& out) {
  print(n.attrs, out);
  if (n.pat) print(*n.pat, out);
  print(n.colon, out);
  print(n.dots, out);
  print(n.comma, out);
}

void print(const Signature& n, TokenStreamBuilder& out) {
  print(n.default_kw, out);
  print(n.const_kw, out);
  print(n.async_kw, out);
  print(n.unsafe_kw, out);
  print(n.safe_kw, out);
  print(n.abi, out);
  out.push(*n.fn_kw);
  out.push(*n.ident);
  print(n.generics, out);
  // The variadic goes inside the parentheses after the inputs, whose own separators supply the
  // comma before it. Printed in source order, an unchanged parameter list matches the original
  // group and is re-emitted as it came.
  print_group(n.paren, out, [&](TokenStreamBuilder& b) {
    print(n.inputs, b);
    print(n.variadic, b);
  });
  print(n.output, out);
  print(n.where_clause, out);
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
  // Takes its builder as a parameter so that the braces can go either straight to `out` or into
  // the group around them.
  auto braces = [&](TokenStreamBuilder& o) {
    print_group(body.brace, o, [&](TokenStreamBuilder& b) {
      for (const Attribute& a : n.attrs)
        if (a.is_inner()) print(a, b);
      // Inner attributes still held by the block follow those moved to `attrs`; both must precede
      // the statements, where Rust accepts them.
      print(body.inner_attrs, b);
      for (const Stmt* s : body.stmts) print(*s, b);
    });
  };
  if (body.group)
    print_group(body.group, out, braces);  // a `$b:block` body
  else
    braces(out);
}

namespace {

// A verbatim item is copied tree by tree, so a type substitution never sees the types in it.
struct ItemPrinter {
  TokenStreamBuilder& out;

  void operator()(const ItemFn& n) { print(n, out); }
  void operator()(const ItemVerbatim& n) { print(n.tokens, out); }
};

}  // namespace

void print(const Item& n, TokenStreamBuilder& out) { visit(n, ItemPrinter{out}); }

}  // namespace wendle::syntax

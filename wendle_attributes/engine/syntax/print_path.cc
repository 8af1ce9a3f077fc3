// Printing of attributes, visibilities, lifetimes, paths, generic arguments
// and macro invocations.
#include "syntax/print.h"

namespace wendle::syntax {

bool same_origins(const std::vector<TokenTree>& printed, const TokenStream& original) {
  if (printed.size() != original.size()) return false;
  for (size_t i = 0; i < printed.size(); ++i) {
    uint32_t o = printed[i].origin();
    if (o == kNoOrigin || o != original[i].origin()) return false;
  }
  return true;
}

void print(const Op& n, TokenStreamBuilder& out) {
  for (const Tok& t : n.chars) out.push(t);
}

void print(const Attribute& n, TokenStreamBuilder& out) {
  out.push(n.pound);
  if (n.bang) out.push(*n.bang);
  out.push(n.bracket);
}

void print(const Attributes& n, TokenStreamBuilder& out) {
  for (const Attribute& a : n) print(a, out);
}

void print(const Lifetime& n, TokenStreamBuilder& out) {
  if (n.group) {
    print_group(*n.group, out, [&](TokenStreamBuilder& b) {
      b.push(n.apostrophe);
      b.push(n.ident);
    });
    return;
  }
  out.push(n.apostrophe);
  out.push(n.ident);
}

static void print_visibility_contents(const Visibility& n, TokenStreamBuilder& out) {
  if (n.pub_kw) out.push(*n.pub_kw);
  if (n.paren) out.push(*n.paren);
}

void print(const Visibility& n, TokenStreamBuilder& out) {
  if (n.group)
    print_group(*n.group, out, [&](TokenStreamBuilder& b) { print_visibility_contents(n, b); });
  else
    print_visibility_contents(n, out);
}

void print(const AngleArgs& n, TokenStreamBuilder& out) {
  if (n.colon2) print(*n.colon2, out);
  out.push(n.lt);
  print(n.args, out);
  out.push(n.gt);
}

void print(const GenericArgument& n, TokenStreamBuilder& out) {
  using K = GenericArgument::Kind;
  switch (n.kind) {
    case K::Lifetime:
      print(n.lifetime, out);
      return;
    case K::Type:
      if (n.ty) print(*n.ty, out);
      return;
    case K::Const:
      if (n.expr) print(*n.expr, out);
      return;
    case K::AssocType:
    case K::AssocConst:
    case K::Constraint:
      out.push(n.ident);
      if (n.assoc_args) print(*n.assoc_args, out);
      if (n.eq_or_colon) out.push(*n.eq_or_colon);
      if (n.kind == K::AssocType && n.ty) print(*n.ty, out);
      if (n.kind == K::AssocConst && n.expr) print(*n.expr, out);
      if (n.kind == K::Constraint) print(n.bounds, out);
      return;
  }
}

static void print_segment(const PathSegment& s, TokenStreamBuilder& out) {
  out.push(s.ident);
  if (auto* a = std::get_if<AngleArgs>(&s.args)) {
    print(*a, out);
  } else if (auto* p = std::get_if<ParenArgs>(&s.args)) {
    print_group(p->paren, out, [&](TokenStreamBuilder& b) { print(p->inputs, b); });
    print(p->output, out);
  }
}

static void print_path_contents(const Path& n, TokenStreamBuilder& out) {
  if (n.leading_colon) print(*n.leading_colon, out);
  for (size_t i = 0; i < n.segments.items.size(); ++i) {
    print_segment(n.segments.items[i], out);
    if (i < n.segments.seps.size() && n.segments.seps[i]) print(*n.segments.seps[i], out);
  }
}

void print(const Path& n, TokenStreamBuilder& out) {
  if (n.group)
    print_group(*n.group, out, [&](TokenStreamBuilder& b) { print_path_contents(n, b); });
  else
    print_path_contents(n, out);
}

void print(const QSelf& qself, const Path& path, TokenStreamBuilder& out) {
  out.push(qself.lt);
  if (qself.ty) print(*qself.ty, out);
  if (qself.as_kw) out.push(*qself.as_kw);
  if (qself.trait_path) print(*qself.trait_path, out);
  out.push(qself.gt);
  print(path, out);
}

void print(const Macro& n, TokenStreamBuilder& out) {
  print(n.path, out);
  out.push(n.bang);
  if (n.ident) out.push(*n.ident);
  out.push(n.group);
}

void print(const Abi& n, TokenStreamBuilder& out) {
  out.push(n.extern_kw);
  if (n.name) out.push(*n.name);
}

}  // namespace wendle::syntax

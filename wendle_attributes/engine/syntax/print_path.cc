// Printing of attributes, visibilities, lifetimes, paths, generic arguments
// and macro invocations.
#include "syntax/print.h"

namespace wendle::syntax {

// Compares position by position, so a reordered list fails too: origins 4, 5 against 5, 4 give
// false. The test for `kNoOrigin` is needed because two trees without an origin would otherwise
// compare equal. Two empty lists match.
bool same_origins(const std::vector<TokenTree>& printed, const TokenStream& original) {
  if (printed.size() != original.size()) return false;
  for (size_t i = 0; i < printed.size(); ++i) {
    uint32_t o = printed[i].origin();
    if (o == kNoOrigin || o != original[i].origin()) return false;
  }
  return true;
}

// `original` must be a group. Its contents are printed into a separate builder first, because only
// the finished list can be compared with the input.
void print_group(const TokenTree& original, TokenStreamBuilder& out, GroupContents fill) {
  // The inner builder inherits the substitution; without it, types inside brackets would be
  // printed unreplaced.
  TokenStreamBuilder inner(out.substitution());
  inner.reserve(original.stream().size());
  fill(inner);
  if (same_origins(inner.trees(), original.stream())) {
    out.push(original);
    return;
  }
  // Only the contents are new here: the delimiter and all three spans are taken from the original,
  // so positions reported for the group stay the same.
  out.push(TokenTree::group(original.delimiter(), std::move(inner).build(), original.span(), original.span_open(),
                            original.span_close()));
}

// An operator is held as one tree per character, so `->` appends two trees, each with its own
// span.
void print(const Op& n, TokenStreamBuilder& out) {
  for (const TokenTree& t : n) out.push(t);
}

// The bracket is pushed whole, so nothing inside an attribute is offered to a substitution.
void print(const Attribute& n, TokenStreamBuilder& out) {
  out.push(*n.pound);
  print(n.bang, out);
  out.push(*n.bracket);
}

void print(const Attributes& n, TokenStreamBuilder& out) {
  for (const Attribute& a : n) print(a, out);
}

void print(const Lifetime& n, TokenStreamBuilder& out) {
  // A lifetime is two trees, the apostrophe and the name. When it came in a group, both go back
  // inside that group.
  if (n.group) {
    print_group(n.group, out, [&](TokenStreamBuilder& b) {
      b.push(*n.apostrophe);
      b.push(*n.ident);
    });
    return;
  }
  out.push(*n.apostrophe);
  out.push(*n.ident);
}

static void print_visibility_contents(const Visibility& n, TokenStreamBuilder& out) {
  print(n.pub_kw, out);
  print(n.paren, out);
}

void print(const Visibility& n, TokenStreamBuilder& out) {
  if (n.group)
    print_group(n.group, out, [&](TokenStreamBuilder& b) { print_visibility_contents(n, b); });
  else
    print_visibility_contents(n, out);
}

// `colon2` is the optional `::` before the `<`, as in `Vec::<u8>`; the angle brackets themselves
// must be set.
void print(const AngleArgs& n, TokenStreamBuilder& out) {
  print(n.colon2, out);
  out.push(*n.lt);
  print(n.args, out);
  out.push(*n.gt);
}

namespace {

struct GenericArgumentPrinter {
  TokenStreamBuilder& out;

  void operator()(const LifetimeArg& n) { print(n.lifetime, out); }
  void operator()(const TypeArg& n) { print(n.ty, out); }
  void operator()(const ConstArg& n) { print(n.expr, out); }
  // Generic arguments of the associated name stand before the `=`, as in `Item<'a> = T`.
  void operator()(const AssocType& n) {
    out.push(*n.ident);
    print(n.assoc_args, out);
    print(n.eq, out);
    print(n.ty, out);
  }
  void operator()(const AssocConst& n) {
    out.push(*n.ident);
    print(n.assoc_args, out);
    print(n.eq, out);
    print(n.expr, out);
  }
  void operator()(const Constraint& n) {
    out.push(*n.ident);
    print(n.assoc_args, out);
    print(n.colon, out);
    print(n.bounds, out);
  }
};

}  // namespace

void print(const GenericArgument& n, TokenStreamBuilder& out) { visit(n, GenericArgumentPrinter{out}); }

static void print_segment(const PathSegment& s, TokenStreamBuilder& out) {
  out.push(*s.ident);
  // Arguments are angle-bracketed, parenthesized or absent. For `Fn(A) -> B` only `A` is inside
  // the group; the arrow and `B` are appended after it.
  if (auto* a = as<AngleArgs>(s.args)) {
    print(*a, out);
  } else if (auto* p = as<ParenArgs>(s.args)) {
    print_group(p->paren, out, [&](TokenStreamBuilder& b) { print(p->inputs, b); });
    print(p->output, out);
  }
}

static void print_path_contents(const Path& n, TokenStreamBuilder& out) {
  print(n.leading_colon, out);
  for (size_t i = 0; i < n.segments.items.size(); ++i) {
    print_segment(n.segments.items[i], out);
    print(n.segments.sep(i), out);
  }
}

void print(const Path& n, TokenStreamBuilder& out) {
  if (n.group)
    print_group(n.group, out, [&](TokenStreamBuilder& b) { print_path_contents(n, b); });
  else
    print_path_contents(n, out);
}

// For `<T as Iterator>::Item`, `trait_path` supplies `Iterator` before the `>`, and `path`
// supplies `::Item` after it. Nothing here adds the `::`, so it has to be the path's own leading
// colon.
void print(const QSelf* qself, const Path& path, TokenStreamBuilder& out) {
  if (qself) {
    out.push(*qself->lt);
    print(qself->ty, out);
    print(qself->as_kw, out);
    print(qself->trait_path, out);
    out.push(*qself->gt);
  }
  print(path, out);
}

// `ident` is the optional name between the `!` and the group, as in `macro_rules! name { }`. The
// group is pushed whole: macro arguments are plain tokens, and a substitution does not reach types
// written there.
void print(const Macro& n, TokenStreamBuilder& out) {
  print(n.path, out);
  out.push(*n.bang);
  print(n.ident, out);
  out.push(*n.group);
}

void print(const Abi& n, TokenStreamBuilder& out) {
  out.push(*n.extern_kw);
  print(n.name, out);
}

}  // namespace wendle::syntax

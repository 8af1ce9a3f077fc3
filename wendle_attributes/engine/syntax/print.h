// Printing of syntax nodes back to tokens.
//
// Printing appends every token a node was parsed from, with its own span, in
// source order. A bracketed part whose printed contents are exactly the
// original group's (same input trees, unchanged) is re-emitted as the
// original group, so input groups reach the output by reference; otherwise a
// new group with the original delimiter and spans holds the printed contents.
#pragma once

#include <optional>

#include "syntax/tree.h"

namespace wendle::syntax {

void print(const Attribute& n, TokenStreamBuilder& out);
void print(const Attributes& n, TokenStreamBuilder& out);
void print(const Lifetime& n, TokenStreamBuilder& out);
void print(const Visibility& n, TokenStreamBuilder& out);
void print(const Path& n, TokenStreamBuilder& out);
// `<T as Trait>::path`, or the path alone when `qself` is null.
void print(const QSelf* qself, const Path& path, TokenStreamBuilder& out);
void print(const Type& n, TokenStreamBuilder& out);
void print(const ReturnType& n, TokenStreamBuilder& out);
void print(const Generics& n, TokenStreamBuilder& out);  // `<...>` only, no where clause
void print(const WhereClause& n, TokenStreamBuilder& out);
void print(const Bounds& n, TokenStreamBuilder& out);
void print(const Macro& n, TokenStreamBuilder& out);
void print(const Pat& n, TokenStreamBuilder& out);
void print(const Expr& n, TokenStreamBuilder& out);
void print(const Block& n, TokenStreamBuilder& out);
void print(const Stmt& n, TokenStreamBuilder& out);
// Statements one after another, each printed as `print` prints it, with a
// `;` added where the boundary between two statements was only an invisible
// group: after a `let` that ended with its group, and after an expression
// statement that is a whole group, does not end by itself (block-like, or a
// braced macro call) and is not the last; never before a `;` already there.
// The printed statements then parse the same when a reader drops every
// invisible delimiter among them, as a host reads the groups of a stream
// built anew, and the last expression statement stays the value.
void print_stmts_separated(Slice<Stmt*> stmts, TokenStreamBuilder& out);
// The `;` `print_stmts_separated` adds after `stmts[i]`, if any (a new
// token; none is an empty optional).
std::optional<TokenTree> stmt_separator(Slice<Stmt*> stmts, size_t i);
void print(const FnArg& n, TokenStreamBuilder& out);
void print(const Variadic& n, TokenStreamBuilder& out);
void print(const Signature& n, TokenStreamBuilder& out);
void print(const ItemFn& n, TokenStreamBuilder& out);
void print(const Item& n, TokenStreamBuilder& out);
void print(const Op& n, TokenStreamBuilder& out);
void print(const AngleArgs& n, TokenStreamBuilder& out);
void print(const GenericArgument& n, TokenStreamBuilder& out);
void print(const GenericParam& n, TokenStreamBuilder& out);
void print(const BoundLifetimes& n, TokenStreamBuilder& out);
void print(const TypeParamBound& n, TokenStreamBuilder& out);
void print(const Abi& n, TokenStreamBuilder& out);

// A token handle: the tree it names, if set.
inline void print(Tok t, TokenStreamBuilder& out) {
  if (t) out.push(*t);
}
// Verbatim tokens (a run of a stream), as they are.
inline void print(Slice<const TokenTree> tokens, TokenStreamBuilder& out) {
  for (const TokenTree& t : tokens) out.push(t);
}
// A child node, if set.
template <class T>
void print(const T* n, TokenStreamBuilder& out) {
  if (n) print(*n, out);
}
// Each item followed by its separator, when it has one.
template <class T, class Sep>
void print(const Punctuated<T, Sep>& n, TokenStreamBuilder& out) {
  for (size_t i = 0; i < n.items.size(); ++i) {
    print(n.items[i], out);
    if (i < n.seps.size()) print(n.seps[i], out);
  }
}

// Printing with some types replaced, without changing the tree: a builder
// made with a `TypeSubstitution` offers every type the printer reaches
// through it to `print_instead`, which either appends what stands in its
// place and returns true, or returns false to have the type printed as usual
// (its parts are offered in turn).
class TypeSubstitution {
 public:
  virtual bool print_instead(const Type& type, TokenStreamBuilder& out) const = 0;

 protected:
  ~TypeSubstitution() = default;
};

template <class T>
TokenStream to_tokens(const T& node) {
  TokenStreamBuilder b;
  print(node, b);
  return std::move(b).build();
}
// `node` printed with the types `substitution` replaces.
template <class T>
TokenStream to_tokens(const T& node, const TypeSubstitution& substitution) {
  TokenStreamBuilder b(&substitution);
  print(node, b);
  return std::move(b).build();
}

// What prints a group's contents: any callable taking the builder, held by
// reference as a function pointer and the callable's address. `print_group`
// takes one of these rather than a template parameter, so that it is compiled
// once and each caller adds only its own lambda's body.
class GroupContents {
 public:
  template <class F>
  GroupContents(const F& fill)
      : fill_(&fill), call_([](const void* f, TokenStreamBuilder& b) { (*static_cast<const F*>(f))(b); }) {}
  void operator()(TokenStreamBuilder& b) const { call_(fill_, b); }

 private:
  const void* fill_;
  void (*call_)(const void*, TokenStreamBuilder&);
};

// Emits the group `original` with contents printed by `fill(builder)`; the
// original group itself when the contents came out unchanged.
void print_group(const TokenTree& original, TokenStreamBuilder& out, GroupContents fill);
inline void print_group(Tok original, TokenStreamBuilder& out, GroupContents fill) {
  print_group(*original, out, fill);
}

// True when `printed` holds exactly the trees of `original` (each with the
// origin of the tree at the same place, none of them new).
bool same_origins(const std::vector<TokenTree>& printed, const TokenStream& original);

}  // namespace wendle::syntax

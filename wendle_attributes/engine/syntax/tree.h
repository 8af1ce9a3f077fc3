// The syntax tree of Rust function items and everything a body may hold.
//
// Nodes are plain structs that keep every token they were parsed from
// (keywords, punctuation characters one by one, and the delimiter group of
// every bracketed part), so that printing a node gives back exactly the input
// tokens with their spans. A bracketed part keeps the original group token in
// a member named `group`/`paren`/`brace`/`bracket`: the printer re-emits that
// very group when the children it prints are unchanged, and a new group with
// the same delimiter and spans otherwise.
//
// Ownership is by value: `Box<T>` is an owning pointer whose copy is a deep
// copy, so copying any node copies the whole subtree. Multi-character
// operators are stored as their single characters (`Op`), as the token model
// holds them.
//
// Items that nothing looks into (structs, impls, uses, ...) are kept as
// verbatim tokens with their exact extent.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "syntax/token.h"

namespace wendle::syntax {

using Tok = TokenTree;

// An owning pointer with value semantics: copies are deep.
template <class T>
class Box {
 public:
  Box() = default;
  Box(T&& value) : p_(std::make_unique<T>(std::move(value))) {}
  Box(const T& value) : p_(std::make_unique<T>(value)) {}
  Box(const Box& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  std::unique_ptr<T> p_;
};

// Up to three tokens held in place: the characters of one operator.
class OpChars {
 public:
  void push_back(Tok t) { toks_[n_++] = std::move(t); }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const Tok& operator[](size_t i) const { return toks_[i]; }
  Tok& operator[](size_t i) { return toks_[i]; }
  const Tok& front() const { return toks_[0]; }
  const Tok& back() const { return toks_[n_ - 1]; }
  const Tok* begin() const { return toks_.data(); }
  const Tok* end() const { return toks_.data() + n_; }
  Tok* begin() { return toks_.data(); }
  Tok* end() { return toks_.data() + n_; }

 private:
  std::array<Tok, 3> toks_;
  uint8_t n_ = 0;
};

// One to three punctuation characters forming an operator (`::`, `->`, `..=`).
struct Op {
  OpChars chars;
  std::string text() const;
};

// A list with separators: `items[i]` is followed by `seps[i]` when that
// entry exists and is set (the last item has one only for a trailing
// separator; `seps` may be shorter than `items`).
template <class T, class Sep = Tok>
struct Punctuated {
  std::vector<T> items;
  std::vector<std::optional<Sep>> seps;
  size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
};

struct Type;
struct Expr;
struct Pat;
struct Block;
struct Stmt;
struct Item;
struct ItemFn;

// ----- attributes, names -------------------------------------------------

// `#[...]` or `#![...]`; the contents stay tokens.
struct Attribute {
  Tok pound;
  std::optional<Tok> bang;
  Tok bracket;
  bool is_inner() const { return bang.has_value(); }
};
using Attributes = std::vector<Attribute>;

// `'a`: the `'` punct (joint) and the identifier.
struct Lifetime {
  Tok apostrophe;
  Tok ident;
  // A lifetime that came in invisible delimiters (`$l:lifetime`); the members
  // above hold its contents.
  std::optional<Tok> group;
};

// `pub`, `pub(crate)`, `pub(super)`, `pub(self)`, `pub(in path)`; empty when
// `pub_kw` is absent.
struct Visibility {
  std::optional<Tok> pub_kw;
  std::optional<Tok> paren;  // the `( ... )` group, contents kept as tokens
  // A visibility that came in invisible delimiters (`$vis:vis`); `pub_kw` and
  // `paren` then hold its contents, which may be empty.
  std::optional<Tok> group;
  bool empty() const { return !pub_kw && !group; }
};

// ----- paths -----------------------------------------------------------------

struct GenericArgument;
struct ReturnType {
  std::optional<Op> arrow;  // `->`
  Box<Type> ty;             // set exactly when `arrow` is
  bool empty() const { return !arrow; }
};

// `<A, B = C, 'a, { N }>`, with an optional turbofish `::` before it.
struct AngleArgs {
  std::optional<Op> colon2;
  Tok lt;
  Punctuated<GenericArgument> args;
  Tok gt;
};
// `(A, B) -> C`, as in `Fn(A, B) -> C`.
struct ParenArgs {
  Tok paren;
  Punctuated<Type> inputs;
  ReturnType output;
};
struct PathSegment {
  Tok ident;
  std::variant<std::monostate, AngleArgs, ParenArgs> args;
};
struct Path {
  std::optional<Op> leading_colon;
  Punctuated<PathSegment, Op> segments;  // separators are `::`
  // A path that came whole in invisible delimiters (`$p:path`); the members
  // above hold its contents.
  std::optional<Tok> group;
};
// `<T as Trait>::` before a path; `path` then holds what follows the `>`, and
// `path.leading_colon` is the `::` after it.
struct QSelf {
  Tok lt;
  Box<Type> ty;
  std::optional<Tok> as_kw;
  std::optional<Path> trait_path;
  Tok gt;
};

// ----- generics and bounds -------------------------------------------------------

// `for<'a, 'b>`
struct BoundLifetimes {
  Tok for_kw;
  Tok lt;
  Punctuated<struct GenericParam> params;
  Tok gt;
};
struct TraitBound {
  std::optional<Tok> paren;   // `(?Sized)` style parenthesised bound
  std::vector<Tok> modifiers;  // `?`, `~`, `const`, `async` as written
  std::optional<BoundLifetimes> lifetimes;
  bool lifetimes_first = false;  // `for<'a> ?Trait` rather than `?for<'a> Trait`
  Path path;
};
// `use<'a, T>` precise capturing; contents kept as tokens.
struct PreciseCapture {
  Tok use_kw;
  std::vector<Tok> tokens;  // `<` ... `>` as written
};
struct TypeParamBound {
  std::variant<TraitBound, Lifetime, PreciseCapture, Box<Type>> v;  // Type: an invisible-group bound
};
using Bounds = Punctuated<TypeParamBound>;  // separators are `+`


struct GenericParam {
  Attributes attrs;
  enum class Kind : uint8_t { Lifetime, Type, Const } kind = Kind::Type;
  std::optional<Tok> const_kw;   // Const
  Lifetime lifetime;             // Lifetime
  Tok ident;                     // Type, Const
  std::optional<Tok> colon;
  Bounds bounds;                 // Type; for Lifetime: lifetimes as bounds
  Box<Type> const_ty;            // Const
  std::optional<Tok> eq;
  Box<Type> default_ty;          // Type default
  Box<Expr> default_expr;        // Const default
};
struct Generics {
  std::optional<Tok> lt;
  Punctuated<GenericParam> params;
  std::optional<Tok> gt;
};
struct WherePredicate {
  std::optional<BoundLifetimes> lifetimes;
  std::variant<Box<Type>, Lifetime> bounded;
  Tok colon;
  Bounds bounds;
};
struct WhereClause {
  Tok where_kw;
  Punctuated<WherePredicate> predicates;
};

struct GenericArgument {
  enum class Kind : uint8_t { Lifetime, Type, Const, AssocType, AssocConst, Constraint } kind = Kind::Type;
  Lifetime lifetime;        // Lifetime
  Box<Type> ty;             // Type, AssocType (the value)
  Box<Expr> expr;           // Const, AssocConst (a literal, block or path)
  Tok ident;                // Assoc*, Constraint
  std::optional<AngleArgs> assoc_args;  // `Item<'a> = T`
  std::optional<Tok> eq_or_colon;
  Bounds bounds;            // Constraint
};

// ----- macros ------------------------------------------------------------

// `path! group`; the tokens inside are not parsed.
struct Macro {
  Path path;
  Tok bang;
  std::optional<Tok> ident;  // `macro_rules! name { }`
  Tok group;
};

// ----- types -------------------------------------------------------------

struct TypePath { std::optional<QSelf> qself; Path path; };
struct TypeReference { Tok amp; std::optional<Lifetime> lifetime; std::optional<Tok> mut_kw; Box<Type> elem; };
struct TypePtr { Tok star; Tok const_or_mut; Box<Type> elem; };
struct TypeSlice { Tok bracket; Box<Type> elem; };
struct TypeArray { Tok bracket; Box<Type> elem; Tok semi; Box<Expr> len; };
struct TypeTuple { Tok paren; Punctuated<Type> elems; };
struct TypeParen { Tok paren; Box<Type> elem; };
struct TypeGroup { Tok group; Box<Type> elem; };  // invisible delimiters
struct TypeImplTrait { Tok impl_kw; Bounds bounds; };
struct TypeTraitObject { std::optional<Tok> dyn_kw; Bounds bounds; };
struct BareFnArg { Attributes attrs; std::optional<std::pair<Tok, Tok>> name; Box<Type> ty; };  // `name:` or `_:`
struct Abi { Tok extern_kw; std::optional<Tok> name; };  // `name`: a literal, or one in invisible delimiters
struct TypeBareFn {
  std::optional<BoundLifetimes> lifetimes;
  std::optional<Tok> unsafe_kw;
  std::optional<Abi> abi;
  Tok fn_kw;
  Tok paren;
  Punctuated<BareFnArg> inputs;
  std::optional<std::pair<Attributes, Op>> variadic;  // `...`
  std::optional<Tok> variadic_comma;                  // `..., )`
  ReturnType output;
};
struct TypeNever { Tok bang; };
struct TypeInfer { Tok underscore; };
struct TypeMacro { Macro mac; };
struct TypeVerbatim { TokenStream tokens; };

struct Type {
  std::variant<TypePath, TypeReference, TypePtr, TypeSlice, TypeArray, TypeTuple, TypeParen, TypeGroup,
               TypeImplTrait, TypeTraitObject, TypeBareFn, TypeNever, TypeInfer, TypeMacro, TypeVerbatim>
      v;
};

// ----- patterns ----------------------------------------------------------

struct PatIdent {
  Attributes attrs;
  std::optional<Tok> ref_kw;
  std::optional<Tok> mut_kw;
  Tok ident;
  std::optional<Tok> at;
  Box<Pat> subpat;
};
struct PatReference { Attributes attrs; Tok amp; std::optional<Tok> mut_kw; Box<Pat> pat; };  // `&&p` is two nested
struct FieldPat {
  Attributes attrs;
  Tok member;                 // identifier or tuple index literal
  std::optional<Tok> colon;   // absent for shorthand
  Box<Pat> pat;               // for shorthand: the binding pattern (`ref mut x`, `box x`)
};
struct PatStruct {
  Attributes attrs;
  std::optional<QSelf> qself;
  Path path;
  Tok brace;
  Punctuated<FieldPat> fields;
  std::optional<std::pair<Attributes, Op>> rest;  // `..`
};
struct PatTuple { Attributes attrs; Tok paren; Punctuated<Pat> elems; };
struct PatTupleStruct { Attributes attrs; std::optional<QSelf> qself; Path path; Tok paren; Punctuated<Pat> elems; };
struct PatParen { Attributes attrs; Tok paren; Box<Pat> pat; };
struct PatGroup { Tok group; Box<Pat> pat; };
struct PatSlice { Attributes attrs; Tok bracket; Punctuated<Pat> elems; };
struct PatWild { Attributes attrs; Tok underscore; };
struct PatRest { Attributes attrs; Op dots; };
struct PatOr { Attributes attrs; std::optional<Tok> leading_vert; Punctuated<Pat> cases; };
struct PatLit { Attributes attrs; Box<Expr> expr; };  // a literal, possibly negated
struct PatRange { Attributes attrs; Box<Expr> start; Op limits; Box<Expr> end; };  // either end may be absent
struct PatPath { Attributes attrs; std::optional<QSelf> qself; Path path; };
struct PatConst { Attributes attrs; Tok const_kw; Box<Block> block; };
struct PatMacro { Attributes attrs; Macro mac; };
struct PatBox { Attributes attrs; Tok box_kw; Box<Pat> pat; };
struct PatType { Attributes attrs; Box<Pat> pat; Tok colon; Box<Type> ty; };  // `pat: Type` (closure params)
struct PatVerbatim { TokenStream tokens; };

struct Pat {
  std::variant<PatIdent, PatReference, PatStruct, PatTuple, PatTupleStruct, PatParen, PatGroup, PatSlice, PatWild,
               PatRest, PatOr, PatLit, PatRange, PatPath, PatConst, PatMacro, PatBox, PatType, PatVerbatim>
      v;
};

// ----- expressions -------------------------------------------------------

struct Label { Lifetime name; Tok colon; };  // `'a:`

struct ExprLit { Tok lit; };  // also `true`/`false` as identifiers
struct ExprPath { std::optional<QSelf> qself; Path path; };
struct ExprCall { Box<Expr> func; Tok paren; Punctuated<Expr> args; };
struct ExprMethodCall {
  Box<Expr> receiver;
  Tok dot;
  Tok method;
  std::optional<AngleArgs> turbofish;
  Tok paren;
  Punctuated<Expr> args;
};
struct ExprField {
  Box<Expr> base;
  Tok dot;
  Tok member;  // identifier or integer literal
  // `x.0.1` reaches the parser as `x`, `.`, and the one float literal `0.1`,
  // read as two fields. The outer field keeps that literal here; its `dot`
  // and `member` and the inner field's `member` are pieces cut from it, and
  // the printer emits the literal once in their place.
  std::optional<Tok> float_literal;
};
struct ExprIndex { Box<Expr> base; Tok bracket; Box<Expr> index; };
struct ExprUnary { Tok op; Box<Expr> expr; };  // `-`, `!`, `*`
struct ExprReference { Tok amp; std::optional<Tok> raw; std::optional<Tok> const_or_mut; Box<Expr> expr; };
struct ExprBinary { Box<Expr> left; Op op; Box<Expr> right; };  // also assignment and compound assignment
struct ExprCast { Box<Expr> expr; Tok as_kw; Box<Type> ty; };
struct ExprRange { Box<Expr> start; Op limits; Box<Expr> end; };  // `..` or `..=`; either end may be absent
struct ExprTry { Box<Expr> expr; Tok question; };
struct ExprAwait { Box<Expr> base; Tok dot; Tok await_kw; };
struct ExprParen { Tok paren; Box<Expr> expr; };
struct ExprGroup { Tok group; Box<Expr> expr; };  // invisible delimiters
struct ExprTuple { Tok paren; Punctuated<Expr> elems; };
struct ExprArray { Tok bracket; Punctuated<Expr> elems; };
struct ExprRepeat { Tok bracket; Box<Expr> expr; Tok semi; Box<Expr> len; };
struct FieldValue {
  Attributes attrs;
  Tok member;                // identifier or tuple index literal
  std::optional<Tok> colon;  // absent for shorthand
  Box<Expr> expr;            // for shorthand: the path expression of `member`
};
struct ExprStruct {
  std::optional<QSelf> qself;
  Path path;
  Tok brace;
  Punctuated<FieldValue> fields;
  std::optional<Op> dot2;  // `..`
  Box<Expr> rest;          // `..base`, absent for `..` alone
};
struct ExprBlock { std::optional<Label> label; Box<Block> block; };
struct ExprUnsafe { Tok unsafe_kw; Box<Block> block; };
struct ExprConst { Tok const_kw; Box<Block> block; };
struct ExprAsync { Tok async_kw; std::optional<Tok> move_kw; Box<Block> block; };
struct ExprLet { Tok let_kw; Box<Pat> pat; Tok eq; Box<Expr> expr; };  // in conditions
struct ExprIf {
  Tok if_kw;
  Box<Expr> cond;
  Box<Block> then_branch;
  std::optional<Tok> else_kw;
  Box<Expr> else_branch;  // an `if` or a block expression
};
struct ExprWhile { std::optional<Label> label; Tok while_kw; Box<Expr> cond; Box<Block> body; };
struct ExprForLoop { std::optional<Label> label; Tok for_kw; Box<Pat> pat; Tok in_kw; Box<Expr> expr; Box<Block> body; };
struct ExprLoop { std::optional<Label> label; Tok loop_kw; Box<Block> body; };
struct Arm {
  Attributes attrs;
  Box<Pat> pat;
  std::optional<std::pair<Tok, Box<Expr>>> guard;  // `if cond`
  Op fat_arrow;
  Box<Expr> body;
  std::optional<Tok> comma;
};
struct ExprMatch { Tok match_kw; Box<Expr> expr; Tok brace; Attributes inner_attrs; std::vector<Arm> arms; };
struct ClosureParam { Attributes attrs; Box<Pat> pat; };  // `x` or `x: T` (as PatType)
struct ExprClosure {
  std::optional<BoundLifetimes> lifetimes;
  std::vector<Tok> qualifiers;  // `const`, `static`, `async`, `move` as written
  Tok or1;                      // `|`, or the first char of `||`
  Punctuated<ClosureParam> inputs;
  Tok or2;                      // the closing `|`
  ReturnType output;
  Box<Expr> body;
};
struct ExprBreak { Tok break_kw; std::optional<Lifetime> label; Box<Expr> expr; };
struct ExprContinue { Tok continue_kw; std::optional<Lifetime> label; };
struct ExprReturn { Tok return_kw; Box<Expr> expr; };
struct ExprYield { Tok yield_kw; Box<Expr> expr; };
struct ExprBecome { Tok become_kw; Box<Expr> expr; };
struct ExprMacro { Macro mac; };
struct ExprInfer { Tok underscore; };  // `_` in assignment destructuring
struct ExprVerbatim { TokenStream tokens; };

struct Expr {
  Attributes attrs;  // outer attributes on the expression
  std::variant<ExprLit, ExprPath, ExprCall, ExprMethodCall, ExprField, ExprIndex, ExprUnary, ExprReference,
               ExprBinary, ExprCast, ExprRange, ExprTry, ExprAwait, ExprParen, ExprGroup, ExprTuple, ExprArray,
               ExprRepeat, ExprStruct, ExprBlock, ExprUnsafe, ExprConst, ExprAsync, ExprLet, ExprIf, ExprWhile,
               ExprForLoop, ExprLoop, ExprMatch, ExprClosure, ExprBreak, ExprContinue, ExprReturn, ExprYield,
               ExprBecome, ExprMacro, ExprInfer, ExprVerbatim>
      v;
};

// ----- statements, blocks, items -------------------------------------------

struct Block {
  Tok brace;
  std::vector<Stmt> stmts;  // inner attributes of a block body stand in `inner_attrs`
  Attributes inner_attrs;
  // A block that came in invisible delimiters (`$b:block`) around `brace`.
  std::optional<Tok> group;
};

struct Local {
  Attributes attrs;
  Tok let_kw;
  Box<Pat> pat;  // `x: T` is a PatType
  std::optional<Tok> eq;
  Box<Expr> init;
  std::optional<Tok> else_kw;
  Box<Block> diverge;  // `let ... else { }`
  Tok semi;
  // A `let` that fills an invisible group (`$s:stmt`) ends with the group:
  // it has no `;`, and `semi` is unset.
  bool no_semi = false;
};
struct StmtMacro { Attributes attrs; Macro mac; std::optional<Tok> semi; };

struct Stmt {
  enum class Kind : uint8_t { Local, Item, Expr, Macro, Empty } kind = Kind::Empty;
  Box<Local> local;
  Box<Item> item;
  Box<Expr> expr;
  Box<StmtMacro> mac;
  std::optional<Tok> semi;  // Expr: the trailing `;`; Empty: the lone `;`
  // A `let` or an empty statement that came whole in invisible delimiters
  // (`$s:stmt`); the members above hold its contents. A `;` after the group
  // is an empty statement of its own. (An expression statement in a group
  // is an `ExprGroup`, an item statement a verbatim item holding the group.)
  std::optional<Tok> group;
};

struct FnArg {
  Attributes attrs;
  // A receiver: `self`, `mut self`, `&self`, `&'a mut self`, `self: Type`.
  bool is_receiver = false;
  std::optional<Tok> amp;
  std::optional<Lifetime> lifetime;
  std::optional<Tok> mut_kw;
  Tok self_kw;
  // A typed parameter `pat: ty`; for `self: Type` only `colon` and `ty`.
  Box<Pat> pat;
  std::optional<Tok> colon;
  Box<Type> ty;
};

struct Variadic {
  Attributes attrs;
  std::optional<std::pair<Tok, Tok>> name;  // `args:`
  Op dots;
  std::optional<Tok> comma;
};

struct Signature {
  std::optional<Tok> default_kw;  // `default fn` in a specializing impl
  std::optional<Tok> const_kw;
  std::optional<Tok> async_kw;
  std::optional<Tok> unsafe_kw;
  std::optional<Tok> safe_kw;
  std::optional<Abi> abi;
  Tok fn_kw;
  Tok ident;
  Generics generics;
  Tok paren;
  Punctuated<FnArg> inputs;
  std::optional<Variadic> variadic;
  ReturnType output;
  std::optional<WhereClause> where_clause;
};

// A function with a body. `attrs` holds the outer attributes and then the
// inner attributes read just inside the body's braces, in source order.
struct ItemFn {
  Attributes attrs;
  Visibility vis;
  Signature sig;
  Box<Block> block;
};

struct Item {
  enum class Kind : uint8_t { Fn, Verbatim } kind = Kind::Verbatim;
  Box<ItemFn> fn;          // Fn
  TokenStream tokens;      // Verbatim: every token of the item, attributes included
};

}  // namespace wendle::syntax

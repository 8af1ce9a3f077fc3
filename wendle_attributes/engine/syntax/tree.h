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
// Every node lives in the `Arena` of one expansion and is trivially
// destructible: children are pointers into the arena (null when absent), lists
// are `Slice`s of arena memory, and tokens are `Tok` handles to trees of the
// streams the node was parsed from (or to trees the arena keeps). Nothing is
// deep-copied; a rewrite edits nodes in place.
//
// Sum types (expressions, patterns, types, statements, items, generic
// parameters and arguments, bounds, path arguments, where predicates) are a
// base struct holding a kind tag, and one derived struct per kind. The kinds
// come from one table, `tree.def`, which also writes `visit` (dispatch on the
// kind) below; `as<T>(node)` is the checked downcast.
//
// Items that nothing looks into (structs, impls, uses, ...) are kept as
// verbatim tokens with their exact extent.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "syntax/arena.h"
#include "syntax/token.h"

namespace wendle::syntax {

// A handle to a token tree that outlives the tree holding it: a tree of a
// stream the arena keeps alive, or one the arena made. Null means absent
// (an optional token that was not written).
class Tok {
 public:
  constexpr Tok() = default;
  Tok(const TokenTree& tree) : p_(&tree) {}
  // A handle to a temporary would dangle: keep new trees in the arena.
  Tok(TokenTree&&) = delete;

  explicit operator bool() const { return p_ != nullptr; }
  const TokenTree& operator*() const { return *p_; }
  const TokenTree* operator->() const { return p_; }
  const TokenTree* get() const { return p_; }

 private:
  const TokenTree* p_ = nullptr;
};
static_assert(sizeof(Tok) == sizeof(void*) && std::is_trivially_copyable_v<Tok>);

// One to three punctuation characters forming an operator (`::`, `->`, `..=`):
// the first character's tree and the count of trees in a row from it. A count
// of zero means absent.
struct Op {
  const TokenTree* first = nullptr;
  uint8_t count = 0;

  explicit operator bool() const { return count != 0; }
  size_t size() const { return count; }
  const TokenTree* begin() const { return first; }
  const TokenTree* end() const { return first + count; }
  const TokenTree& operator[](size_t i) const { return first[i]; }
  const TokenTree& front() const { return first[0]; }
  const TokenTree& back() const { return first[count - 1]; }
  std::string text() const;
};

// A list with separators: `items[i]` is followed by `seps[i]` when that
// entry exists and is set (the last item has one only for a trailing
// separator; `seps` may be shorter than `items`).
template <class T, class Sep = Tok>
struct Punctuated {
  Slice<T> items;
  Slice<Sep> seps;
  size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
  // The separator after `items[i]`, or an unset one.
  Sep sep(size_t i) const { return i < seps.size() ? seps[i] : Sep{}; }
};

// A `Punctuated` being read: items and separators collected, then copied
// into the arena in one piece.
template <class T, class Sep = Tok>
struct PunctuatedBuilder {
  SliceBuilder<T> items;
  SliceBuilder<Sep> seps;
  Punctuated<T, Sep> build(Arena& arena) const { return {arena.slice(items), arena.slice(seps)}; }
};

// The kind enums of every sum type.
#define WENDLE_KIND(kind, node) kind,
enum class ExprKind : uint8_t {
#define WENDLE_EXPR WENDLE_KIND
#include "syntax/tree.def"
};
enum class PatKind : uint8_t {
#define WENDLE_PAT WENDLE_KIND
#include "syntax/tree.def"
};
enum class TypeKind : uint8_t {
#define WENDLE_TYPE WENDLE_KIND
#include "syntax/tree.def"
};
enum class StmtKind : uint8_t {
#define WENDLE_STMT WENDLE_KIND
#include "syntax/tree.def"
};
enum class ItemKind : uint8_t {
#define WENDLE_ITEM WENDLE_KIND
#include "syntax/tree.def"
};
enum class GenericParamKind : uint8_t {
#define WENDLE_GENERIC_PARAM WENDLE_KIND
#include "syntax/tree.def"
};
enum class GenericArgumentKind : uint8_t {
#define WENDLE_GENERIC_ARGUMENT WENDLE_KIND
#include "syntax/tree.def"
};
enum class BoundKind : uint8_t {
#define WENDLE_BOUND WENDLE_KIND
#include "syntax/tree.def"
};
enum class PathArgumentsKind : uint8_t {
#define WENDLE_PATH_ARGUMENTS WENDLE_KIND
#include "syntax/tree.def"
};
enum class WherePredicateKind : uint8_t {
#define WENDLE_WHERE_PREDICATE WENDLE_KIND
#include "syntax/tree.def"
};
#undef WENDLE_KIND

// Every node struct, declared.
#define WENDLE_NODE(base, kinds, kind, node) struct node;
#include "syntax/tree.def"

struct Type;
struct Expr;
struct Pat;
struct Block;
struct Stmt;
struct Item;
struct GenericParam;
struct GenericArgument;
struct TypeParamBound;
struct PathArguments;
struct WherePredicate;

// ----- attributes, names -------------------------------------------------

// `#[...]` or `#![...]`; the contents stay tokens.
struct Attribute {
  Tok pound;
  Tok bang;
  Tok bracket;
  bool is_inner() const { return bool(bang); }
};
using Attributes = Slice<Attribute>;

// `'a`: the `'` punct (joint) and the identifier.
struct Lifetime {
  Tok apostrophe;
  Tok ident;
  // A lifetime that came in invisible delimiters (`$l:lifetime`); the members
  // above hold its contents.
  Tok group;
};

// `pub`, `pub(crate)`, `pub(super)`, `pub(self)`, `pub(in path)`; empty when
// `pub_kw` is absent.
struct Visibility {
  Tok pub_kw;
  Tok paren;  // the `( ... )` group, contents kept as tokens
  // A visibility that came in invisible delimiters (`$vis:vis`); `pub_kw` and
  // `paren` then hold its contents, which may be empty.
  Tok group;
  bool empty() const { return !pub_kw && !group; }
};

// ----- paths -----------------------------------------------------------------

struct ReturnType {
  Op arrow;            // `->`
  Type* ty = nullptr;  // set exactly when `arrow` is
  bool empty() const { return !arrow; }
};

// The arguments of a path segment: `<...>` or `(...) -> T`.
struct PathArguments {
  PathArgumentsKind kind;
};
// `<A, B = C, 'a, { N }>`, with an optional turbofish `::` before it.
struct AngleArgs : PathArguments {
  static constexpr PathArgumentsKind kKind = PathArgumentsKind::Angle;
  Op colon2;
  Tok lt;
  Punctuated<GenericArgument*> args;
  Tok gt;
};
// `(A, B) -> C`, as in `Fn(A, B) -> C`.
struct ParenArgs : PathArguments {
  static constexpr PathArgumentsKind kKind = PathArgumentsKind::Paren;
  Tok paren;
  Punctuated<Type*> inputs;
  ReturnType output;
};
struct PathSegment {
  Tok ident;
  PathArguments* args = nullptr;  // none when null
};
struct Path {
  Op leading_colon;
  Punctuated<PathSegment, Op> segments;  // separators are `::`
  // A path that came whole in invisible delimiters (`$p:path`); the members
  // above hold its contents.
  Tok group;
};
// `<T as Trait>::` before a path; `path` then holds what follows the `>`, and
// `path.leading_colon` is the `::` after it.
struct QSelf {
  Tok lt;
  Type* ty = nullptr;
  Tok as_kw;
  Path* trait_path = nullptr;  // set exactly when `as_kw` is
  Tok gt;
};

// ----- generics and bounds -------------------------------------------------------

// `for<'a, 'b>`
struct BoundLifetimes {
  Tok for_kw;
  Tok lt;
  Punctuated<GenericParam*> params;
  Tok gt;
};

struct TypeParamBound {
  BoundKind kind;
};
struct TraitBound : TypeParamBound {
  static constexpr BoundKind kKind = BoundKind::Trait;
  Tok paren;             // `(?Sized)` style parenthesised bound
  Slice<Tok> modifiers;  // `?`, `~`, `const`, `async` as written
  BoundLifetimes* lifetimes = nullptr;
  bool lifetimes_first = false;  // `for<'a> ?Trait` rather than `?for<'a> Trait`
  Path path;
};
struct LifetimeBound : TypeParamBound {
  static constexpr BoundKind kKind = BoundKind::Lifetime;
  Lifetime lifetime;
};
// `use<'a, T>` precise capturing; contents kept as tokens.
struct PreciseCapture : TypeParamBound {
  static constexpr BoundKind kKind = BoundKind::PreciseCapture;
  Tok use_kw;
  Slice<Tok> tokens;  // `<` ... `>` as written
};
// A bound in invisible delimiters; `ty` is the `TypeGroup` holding it.
struct GroupBound : TypeParamBound {
  static constexpr BoundKind kKind = BoundKind::Group;
  Type* ty = nullptr;
};
using Bounds = Punctuated<TypeParamBound*>;  // separators are `+`

struct GenericParam {
  GenericParamKind kind;
  Attributes attrs;
};
struct LifetimeParam : GenericParam {
  static constexpr GenericParamKind kKind = GenericParamKind::Lifetime;
  Lifetime lifetime;
  Tok colon;
  Bounds bounds;  // lifetimes as bounds
};
struct TypeParam : GenericParam {
  static constexpr GenericParamKind kKind = GenericParamKind::Type;
  Tok ident;
  Tok colon;
  Bounds bounds;
  Tok eq;
  Type* default_ty = nullptr;
};
struct ConstParam : GenericParam {
  static constexpr GenericParamKind kKind = GenericParamKind::Const;
  Tok const_kw;
  Tok ident;
  Tok colon;
  Type* const_ty = nullptr;
  Tok eq;
  Expr* default_expr = nullptr;
};
struct Generics {
  Tok lt;
  Punctuated<GenericParam*> params;
  Tok gt;
};

struct WherePredicate {
  WherePredicateKind kind;
  BoundLifetimes* lifetimes = nullptr;
  Tok colon;
  Bounds bounds;
};
struct PredicateType : WherePredicate {
  static constexpr WherePredicateKind kKind = WherePredicateKind::Type;
  Type* bounded = nullptr;
};
struct PredicateLifetime : WherePredicate {
  static constexpr WherePredicateKind kKind = WherePredicateKind::Lifetime;
  Lifetime bounded;
};
struct WhereClause {
  Tok where_kw;
  Punctuated<WherePredicate*> predicates;
};

struct GenericArgument {
  GenericArgumentKind kind;
};
struct LifetimeArg : GenericArgument {
  static constexpr GenericArgumentKind kKind = GenericArgumentKind::Lifetime;
  Lifetime lifetime;
};
struct TypeArg : GenericArgument {
  static constexpr GenericArgumentKind kKind = GenericArgumentKind::Type;
  Type* ty = nullptr;
};
struct ConstArg : GenericArgument {
  static constexpr GenericArgumentKind kKind = GenericArgumentKind::Const;
  Expr* expr = nullptr;  // a literal, block or path
};
// `Item<'a> = T`
struct AssocType : GenericArgument {
  static constexpr GenericArgumentKind kKind = GenericArgumentKind::AssocType;
  Tok ident;
  AngleArgs* assoc_args = nullptr;
  Tok eq;
  Type* ty = nullptr;
};
// `N = 3`
struct AssocConst : GenericArgument {
  static constexpr GenericArgumentKind kKind = GenericArgumentKind::AssocConst;
  Tok ident;
  AngleArgs* assoc_args = nullptr;
  Tok eq;
  Expr* expr = nullptr;
};
// `Item: Bound`
struct Constraint : GenericArgument {
  static constexpr GenericArgumentKind kKind = GenericArgumentKind::Constraint;
  Tok ident;
  AngleArgs* assoc_args = nullptr;
  Tok colon;
  Bounds bounds;
};

// ----- macros ------------------------------------------------------------

// `path! group`; the tokens inside are not parsed.
struct Macro {
  Path path;
  Tok bang;
  Tok ident;  // `macro_rules! name { }`
  Tok group;
};

// Attributes and `..`: the rest of a struct pattern, or a bare function
// type's variadic.
struct AttributedDots {
  Attributes attrs;
  Op dots;
};

// ----- types -------------------------------------------------------------

struct Type {
  TypeKind kind;
};
struct TypePath : Type {
  static constexpr TypeKind kKind = TypeKind::Path;
  QSelf* qself = nullptr;
  Path path;
};
struct TypeReference : Type {
  static constexpr TypeKind kKind = TypeKind::Reference;
  Tok amp;
  Lifetime* lifetime = nullptr;
  Tok mut_kw;
  Type* elem = nullptr;
};
struct TypePtr : Type {
  static constexpr TypeKind kKind = TypeKind::Ptr;
  Tok star;
  Tok const_or_mut;
  Type* elem = nullptr;
};
struct TypeSlice : Type {
  static constexpr TypeKind kKind = TypeKind::Slice;
  Tok bracket;
  Type* elem = nullptr;
};
struct TypeArray : Type {
  static constexpr TypeKind kKind = TypeKind::Array;
  Tok bracket;
  Type* elem = nullptr;
  Tok semi;
  Expr* len = nullptr;
};
struct TypeTuple : Type {
  static constexpr TypeKind kKind = TypeKind::Tuple;
  Tok paren;
  Punctuated<Type*> elems;
};
struct TypeParen : Type {
  static constexpr TypeKind kKind = TypeKind::Paren;
  Tok paren;
  Type* elem = nullptr;
};
// A type in invisible delimiters.
struct TypeGroup : Type {
  static constexpr TypeKind kKind = TypeKind::Group;
  Tok group;
  Type* elem = nullptr;
};
struct TypeImplTrait : Type {
  static constexpr TypeKind kKind = TypeKind::ImplTrait;
  Tok impl_kw;
  Bounds bounds;
};
struct TypeTraitObject : Type {
  static constexpr TypeKind kKind = TypeKind::TraitObject;
  Tok dyn_kw;
  Bounds bounds;
};
// A parameter of a bare function type: `Type`, `name: Type` or `_: Type`.
struct BareFnArg {
  Attributes attrs;
  Tok name;  // the name or `_`, with `colon`; both unset when absent
  Tok colon;
  Type* ty = nullptr;
};
// `extern` and its ABI name: a literal, or one in invisible delimiters.
struct Abi {
  Tok extern_kw;
  Tok name;
};
struct TypeBareFn : Type {
  static constexpr TypeKind kKind = TypeKind::BareFn;
  BoundLifetimes* lifetimes = nullptr;
  Tok unsafe_kw;
  Abi* abi = nullptr;
  Tok fn_kw;
  Tok paren;
  Punctuated<BareFnArg> inputs;
  AttributedDots* variadic = nullptr;  // `...`
  Tok variadic_comma;                  // `..., )`
  ReturnType output;
};
struct TypeNever : Type {
  static constexpr TypeKind kKind = TypeKind::Never;
  Tok bang;
};
struct TypeInfer : Type {
  static constexpr TypeKind kKind = TypeKind::Infer;
  Tok underscore;
};
struct TypeMacro : Type {
  static constexpr TypeKind kKind = TypeKind::Macro;
  Macro mac;
};
struct TypeVerbatim : Type {
  static constexpr TypeKind kKind = TypeKind::Verbatim;
  Slice<const TokenTree> tokens;
};

// ----- patterns ----------------------------------------------------------

// Every pattern may carry outer attributes (a group or verbatim one has none).
struct Pat {
  PatKind kind;
  Attributes attrs;
};
struct PatIdent : Pat {
  static constexpr PatKind kKind = PatKind::Ident;
  Tok ref_kw;
  Tok mut_kw;
  Tok ident;
  Tok at;
  Pat* subpat = nullptr;
};
// `&p`, `&mut p`; `&&p` is two nested.
struct PatReference : Pat {
  static constexpr PatKind kKind = PatKind::Reference;
  Tok amp;
  Tok mut_kw;
  Pat* pat = nullptr;
};
struct FieldPat {
  Attributes attrs;
  Tok member;          // identifier or tuple index literal
  Tok colon;           // absent for shorthand
  Pat* pat = nullptr;  // for shorthand: the binding pattern (`ref mut x`, `box x`)
};
struct PatStruct : Pat {
  static constexpr PatKind kKind = PatKind::Struct;
  QSelf* qself = nullptr;
  Path path;
  Tok brace;
  Punctuated<FieldPat> fields;
  AttributedDots* rest = nullptr;  // `..`
};
struct PatTuple : Pat {
  static constexpr PatKind kKind = PatKind::Tuple;
  Tok paren;
  Punctuated<Pat*> elems;
};
struct PatTupleStruct : Pat {
  static constexpr PatKind kKind = PatKind::TupleStruct;
  QSelf* qself = nullptr;
  Path path;
  Tok paren;
  Punctuated<Pat*> elems;
};
struct PatParen : Pat {
  static constexpr PatKind kKind = PatKind::Paren;
  Tok paren;
  Pat* pat = nullptr;
};
struct PatGroup : Pat {
  static constexpr PatKind kKind = PatKind::Group;
  Tok group;
  Pat* pat = nullptr;
};
struct PatSlice : Pat {
  static constexpr PatKind kKind = PatKind::Slice;
  Tok bracket;
  Punctuated<Pat*> elems;
};
struct PatWild : Pat {
  static constexpr PatKind kKind = PatKind::Wild;
  Tok underscore;
};
struct PatRest : Pat {
  static constexpr PatKind kKind = PatKind::Rest;
  Op dots;
};
struct PatOr : Pat {
  static constexpr PatKind kKind = PatKind::Or;
  Tok leading_vert;
  Punctuated<Pat*> cases;
};
// A literal, possibly negated.
struct PatLit : Pat {
  static constexpr PatKind kKind = PatKind::Lit;
  Expr* expr = nullptr;
};
// Either end may be absent.
struct PatRange : Pat {
  static constexpr PatKind kKind = PatKind::Range;
  Expr* start = nullptr;
  Op limits;
  Expr* end = nullptr;
};
struct PatPath : Pat {
  static constexpr PatKind kKind = PatKind::Path;
  QSelf* qself = nullptr;
  Path path;
};
struct PatConst : Pat {
  static constexpr PatKind kKind = PatKind::Const;
  Tok const_kw;
  Block* block = nullptr;
};
struct PatMacro : Pat {
  static constexpr PatKind kKind = PatKind::Macro;
  Macro mac;
};
struct PatBox : Pat {
  static constexpr PatKind kKind = PatKind::Box;
  Tok box_kw;
  Pat* pat = nullptr;
};
// `pat: Type` (closure parameters, `let`).
struct PatType : Pat {
  static constexpr PatKind kKind = PatKind::Type;
  Pat* pat = nullptr;
  Tok colon;
  Type* ty = nullptr;
};
struct PatVerbatim : Pat {
  static constexpr PatKind kKind = PatKind::Verbatim;
  Slice<const TokenTree> tokens;
};

// ----- expressions -------------------------------------------------------

struct Label {
  Lifetime name;
  Tok colon;
};  // `'a:`

struct Expr {
  ExprKind kind;
  Attributes attrs;  // outer attributes on the expression
};
// Also `true`/`false` as identifiers.
struct ExprLit : Expr {
  static constexpr ExprKind kKind = ExprKind::Lit;
  Tok lit;
};
struct ExprPath : Expr {
  static constexpr ExprKind kKind = ExprKind::Path;
  QSelf* qself = nullptr;
  Path path;
};
struct ExprCall : Expr {
  static constexpr ExprKind kKind = ExprKind::Call;
  Expr* func = nullptr;
  Tok paren;
  Punctuated<Expr*> args;
};
struct ExprMethodCall : Expr {
  static constexpr ExprKind kKind = ExprKind::MethodCall;
  Expr* receiver = nullptr;
  Tok dot;
  Tok method;
  AngleArgs* turbofish = nullptr;
  Tok paren;
  Punctuated<Expr*> args;
};
struct ExprField : Expr {
  static constexpr ExprKind kKind = ExprKind::Field;
  Expr* base = nullptr;
  Tok dot;
  Tok member;  // identifier or integer literal
  // `x.0.1` reaches the parser as `x`, `.`, and the one float literal `0.1`,
  // read as two fields. The outer field keeps that literal here; its `dot`
  // and `member` and the inner field's `member` are pieces cut from it (trees
  // the arena keeps), and the printer emits the literal once in their place.
  Tok float_literal;
};
struct ExprIndex : Expr {
  static constexpr ExprKind kKind = ExprKind::Index;
  Expr* base = nullptr;
  Tok bracket;
  Expr* index = nullptr;
};
// `-`, `!`, `*`
struct ExprUnary : Expr {
  static constexpr ExprKind kKind = ExprKind::Unary;
  Tok op;
  Expr* expr = nullptr;
};
struct ExprReference : Expr {
  static constexpr ExprKind kKind = ExprKind::Reference;
  Tok amp;
  Tok raw;
  Tok const_or_mut;
  Expr* expr = nullptr;
};
// Also assignment and compound assignment.
struct ExprBinary : Expr {
  static constexpr ExprKind kKind = ExprKind::Binary;
  Expr* left = nullptr;
  Op op;
  Expr* right = nullptr;
};
struct ExprCast : Expr {
  static constexpr ExprKind kKind = ExprKind::Cast;
  Expr* expr = nullptr;
  Tok as_kw;
  Type* ty = nullptr;
};
// `..` or `..=`; either end may be absent.
struct ExprRange : Expr {
  static constexpr ExprKind kKind = ExprKind::Range;
  Expr* start = nullptr;
  Op limits;
  Expr* end = nullptr;
};
struct ExprTry : Expr {
  static constexpr ExprKind kKind = ExprKind::Try;
  Expr* expr = nullptr;
  Tok question;
};
struct ExprAwait : Expr {
  static constexpr ExprKind kKind = ExprKind::Await;
  Expr* base = nullptr;
  Tok dot;
  Tok await_kw;
};
struct ExprParen : Expr {
  static constexpr ExprKind kKind = ExprKind::Paren;
  Tok paren;
  Expr* expr = nullptr;
};
// An expression in invisible delimiters.
struct ExprGroup : Expr {
  static constexpr ExprKind kKind = ExprKind::Group;
  Tok group;
  Expr* expr = nullptr;
};
struct ExprTuple : Expr {
  static constexpr ExprKind kKind = ExprKind::Tuple;
  Tok paren;
  Punctuated<Expr*> elems;
};
struct ExprArray : Expr {
  static constexpr ExprKind kKind = ExprKind::Array;
  Tok bracket;
  Punctuated<Expr*> elems;
};
struct ExprRepeat : Expr {
  static constexpr ExprKind kKind = ExprKind::Repeat;
  Tok bracket;
  Expr* expr = nullptr;
  Tok semi;
  Expr* len = nullptr;
};
struct FieldValue {
  Attributes attrs;
  Tok member;            // identifier or tuple index literal
  Tok colon;             // absent for shorthand
  Expr* expr = nullptr;  // for shorthand: the path expression of `member`
};
struct ExprStruct : Expr {
  static constexpr ExprKind kKind = ExprKind::Struct;
  QSelf* qself = nullptr;
  Path path;
  Tok brace;
  Punctuated<FieldValue> fields;
  Op dot2;               // `..`
  Expr* rest = nullptr;  // `..base`, absent for `..` alone
};
struct ExprBlock : Expr {
  static constexpr ExprKind kKind = ExprKind::Block;
  Label* label = nullptr;
  Block* block = nullptr;
};
struct ExprUnsafe : Expr {
  static constexpr ExprKind kKind = ExprKind::Unsafe;
  Tok unsafe_kw;
  Block* block = nullptr;
};
struct ExprConst : Expr {
  static constexpr ExprKind kKind = ExprKind::Const;
  Tok const_kw;
  Block* block = nullptr;
};
struct ExprAsync : Expr {
  static constexpr ExprKind kKind = ExprKind::Async;
  Tok async_kw;
  Tok move_kw;
  Block* block = nullptr;
};
// `let pat = expr` in conditions.
struct ExprLet : Expr {
  static constexpr ExprKind kKind = ExprKind::Let;
  Tok let_kw;
  Pat* pat = nullptr;
  Tok eq;
  Expr* expr = nullptr;
};
struct ExprIf : Expr {
  static constexpr ExprKind kKind = ExprKind::If;
  Tok if_kw;
  Expr* cond = nullptr;
  Block* then_branch = nullptr;
  Tok else_kw;
  Expr* else_branch = nullptr;  // an `if` or a block expression
};
struct ExprWhile : Expr {
  static constexpr ExprKind kKind = ExprKind::While;
  Label* label = nullptr;
  Tok while_kw;
  Expr* cond = nullptr;
  Block* body = nullptr;
};
struct ExprForLoop : Expr {
  static constexpr ExprKind kKind = ExprKind::ForLoop;
  Label* label = nullptr;
  Tok for_kw;
  Pat* pat = nullptr;
  Tok in_kw;
  Expr* expr = nullptr;
  Block* body = nullptr;
};
struct ExprLoop : Expr {
  static constexpr ExprKind kKind = ExprKind::Loop;
  Label* label = nullptr;
  Tok loop_kw;
  Block* body = nullptr;
};
struct Arm {
  Attributes attrs;
  Pat* pat = nullptr;
  Tok if_kw;  // a guard `if cond`: `if_kw` and `guard` are set together
  Expr* guard = nullptr;
  Op fat_arrow;
  Expr* body = nullptr;
  Tok comma;
};
struct ExprMatch : Expr {
  static constexpr ExprKind kKind = ExprKind::Match;
  Tok match_kw;
  Expr* expr = nullptr;
  Tok brace;
  Attributes inner_attrs;
  Slice<Arm> arms;
};
// `x` or `x: T` (as a `PatType`).
struct ClosureParam {
  Attributes attrs;
  Pat* pat = nullptr;
};
struct ExprClosure : Expr {
  static constexpr ExprKind kKind = ExprKind::Closure;
  BoundLifetimes* lifetimes = nullptr;
  Slice<Tok> qualifiers;  // `const`, `static`, `async`, `move` as written
  Tok or1;                // `|`, or the first char of `||`
  Punctuated<ClosureParam> inputs;
  Tok or2;  // the closing `|`
  ReturnType output;
  Expr* body = nullptr;
};
struct ExprBreak : Expr {
  static constexpr ExprKind kKind = ExprKind::Break;
  Tok break_kw;
  Lifetime* label = nullptr;
  Expr* expr = nullptr;
};
struct ExprContinue : Expr {
  static constexpr ExprKind kKind = ExprKind::Continue;
  Tok continue_kw;
  Lifetime* label = nullptr;
};
struct ExprReturn : Expr {
  static constexpr ExprKind kKind = ExprKind::Return;
  Tok return_kw;
  Expr* expr = nullptr;
};
struct ExprYield : Expr {
  static constexpr ExprKind kKind = ExprKind::Yield;
  Tok yield_kw;
  Expr* expr = nullptr;
};
struct ExprBecome : Expr {
  static constexpr ExprKind kKind = ExprKind::Become;
  Tok become_kw;
  Expr* expr = nullptr;
};
struct ExprMacro : Expr {
  static constexpr ExprKind kKind = ExprKind::Macro;
  Macro mac;
};
// `_` in assignment destructuring.
struct ExprInfer : Expr {
  static constexpr ExprKind kKind = ExprKind::Infer;
  Tok underscore;
};
struct ExprVerbatim : Expr {
  static constexpr ExprKind kKind = ExprKind::Verbatim;
  Slice<const TokenTree> tokens;
};

// ----- statements, blocks, items -------------------------------------------

struct Block {
  Tok brace;
  Slice<Stmt*> stmts;  // inner attributes of a block body stand in `inner_attrs`
  Attributes inner_attrs;
  // A block that came in invisible delimiters (`$b:block`) around `brace`.
  Tok group;
};

struct Stmt {
  StmtKind kind;
  // A `let` or an empty statement that came whole in invisible delimiters
  // (`$s:stmt`); the members of the statement hold its contents. A `;` after
  // the group is an empty statement of its own. (An expression statement in
  // a group is an `ExprGroup`, an item statement a verbatim item holding the
  // group.)
  Tok group;
};
struct Local : Stmt {
  static constexpr StmtKind kKind = StmtKind::Local;
  Attributes attrs;
  Tok let_kw;
  Pat* pat = nullptr;  // `x: T` is a PatType
  Tok eq;
  Expr* init = nullptr;
  Tok else_kw;
  Block* diverge = nullptr;  // `let ... else { }`
  Tok semi;
  // A `let` that fills an invisible group (`$s:stmt`) ends with the group:
  // it has no `;`, and `semi` is unset.
  bool no_semi = false;
};
struct StmtItem : Stmt {
  static constexpr StmtKind kKind = StmtKind::Item;
  Item* item = nullptr;
};
struct StmtExpr : Stmt {
  static constexpr StmtKind kKind = StmtKind::Expr;
  Expr* expr = nullptr;
  Tok semi;  // the trailing `;`
};
struct StmtMacro : Stmt {
  static constexpr StmtKind kKind = StmtKind::Macro;
  Attributes attrs;
  Macro mac;
  Tok semi;
};
// A lone `;`.
struct StmtEmpty : Stmt {
  static constexpr StmtKind kKind = StmtKind::Empty;
  Tok semi;
};

struct FnArg {
  Attributes attrs;
  // A receiver: `self`, `mut self`, `&self`, `&'a mut self`, `self: Type`.
  bool is_receiver = false;
  Tok amp;
  Lifetime* lifetime = nullptr;
  Tok mut_kw;
  Tok self_kw;
  // A typed parameter `pat: ty`; for `self: Type` only `colon` and `ty`.
  Pat* pat = nullptr;
  Tok colon;
  Type* ty = nullptr;
};

struct Variadic {
  Attributes attrs;
  Pat* pat = nullptr;  // `mut args:`: the pattern and `colon`, both unset when absent
  Tok colon;
  Op dots;
  Tok comma;
};

struct Signature {
  Tok default_kw;  // `default fn` in a specializing impl
  Tok const_kw;
  Tok async_kw;
  Tok unsafe_kw;
  Tok safe_kw;
  Abi* abi = nullptr;
  Tok fn_kw;
  Tok ident;
  Generics generics;
  Tok paren;
  Punctuated<FnArg> inputs;
  Variadic* variadic = nullptr;
  ReturnType output;
  WhereClause* where_clause = nullptr;
};

struct Item {
  ItemKind kind;
};
// A function with a body. `attrs` holds its outer attributes; the inner ones,
// read just inside the body's braces, are the block's.
struct ItemFn : Item {
  static constexpr ItemKind kKind = ItemKind::Fn;
  Attributes attrs;
  Visibility vis;
  Signature sig;
  Block* block = nullptr;
};
// Every token of an item nothing looks into, attributes included.
struct ItemVerbatim : Item {
  static constexpr ItemKind kKind = ItemKind::Verbatim;
  Slice<const TokenTree> tokens;
};

// ----- kinds: the checked downcast and dispatch ------------------------------

// `node` as the kind `T` if it is one, else null.
template <class T, class Base>
T* as(Base* node) {
  static_assert(std::is_base_of_v<Base, T>);
  return node && node->kind == T::kKind ? static_cast<T*>(node) : nullptr;
}
template <class T, class Base>
const T* as(const Base* node) {
  static_assert(std::is_base_of_v<Base, T>);
  return node && node->kind == T::kKind ? static_cast<const T*>(node) : nullptr;
}
template <class T, class Base>
T* as(Base& node) {
  return as<T>(&node);
}
template <class T, class Base>
const T* as(const Base& node) {
  return as<T>(&node);
}
template <class T, class Base>
bool is(const Base& node) {
  return node.kind == T::kKind;
}

namespace detail {
template <class From, class To>
using like_const = std::conditional_t<std::is_const_v<From>, const To, To>;
}  // namespace detail

// The base structs of the table's families.
template <class T>
inline constexpr bool is_family_base = false
#define WENDLE_NODE(base, kinds, kind, node) || std::is_same_v<T, base>
#include "syntax/tree.def"
    ;

// `visit(node, f)` calls `f` with `node` as its kind's struct, as
// `std::visit` does: one switch over the kinds of the node's family, written
// from tree.def. Every entry of the table gives a case; those of the other
// families take values no kind has (a kind fits in a byte, and each entry's
// line of tree.def is its own), and are never reached.
template <class N, class F>
requires is_family_base<std::remove_const_t<N>>
decltype(auto) visit(N& n, F&& f) {
  using Base = std::remove_const_t<N>;
  switch (static_cast<int>(n.kind)) {
// clang-format off
#define WENDLE_NODE(base, kinds, kind, node)                                          \
  case (std::is_same_v<Base, base> ? static_cast<int>(kinds::kind) : 256 + __LINE__): \
    if constexpr (std::is_same_v<Base, base>)                                         \
      return f(static_cast<detail::like_const<N, node>&>(n));                         \
    break;
// clang-format on
#include "syntax/tree.def"
  }
  __builtin_unreachable();
}

// Every node is trivially destructible and copyable, and derives from its
// family's base with the kind tree.def gives it: `tree.cc` checks that, once
// rather than in every unit that includes this header (the checks complete
// every node struct, a third of this header's compile time).

}  // namespace wendle::syntax

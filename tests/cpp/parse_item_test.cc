// Signatures, function items and the extent of other items: what each
// parses to, where parsing stops, that it prints back exactly, and errors.
#include <gtest/gtest.h>

#include <string>

#include "expr_test_util.h"
#include "parse_test_util.h"
#include "syntax/parse.h"
#include "syntax/parse_util.h"
#include "syntax/print.h"
#include "syntax/visit.h"

namespace wendle::syntax {
namespace {

using testing::run_parser;

// Renders a node through its tokens, so the spacing is the printer's and not the source's:
// `Box<Self>` comes out as `Box < Self >`. Expected strings in the tables below must use that
// spacing.
template <class T>
std::string text(const T& node) {
  return to_string(to_tokens(node));
}

// `qualifiers fn name <params> (args) variadic -> ret where(n)`, with each
// parameter summarised by its kind.
std::string describe(const Signature& s) {
  // Pieces are appended in a fixed order whatever the source held, so the summary alone does not
  // prove the order of the qualifiers. The tests pair it with a check that the node prints back
  // its input.
  std::string out;
  for (const auto* q : {&s.default_kw, &s.const_kw, &s.async_kw, &s.unsafe_kw, &s.safe_kw})
    if (*q) out += std::string((*q)->text()) + " ";
  // An `extern` without a name still has an abi node with a null name, so `extern fn f()` gives
  // `extern fn f ()`, while a missing abi adds nothing.
  if (s.abi) out += "extern" + std::string(s.abi->name ? " " + to_string(*s.abi->name) : "") + " ";
  out += "fn " + std::string(s.ident->text());
  // The test is on the `<` token, not on the number of parameters, so `fn f<>()` is shown as `fn f
  // <> ()` and stays distinct from `fn f()`.
  if (s.generics.lt) {
    out += " <";
    for (size_t i = 0; i < s.generics.params.items.size(); ++i) {
      const GenericParam& p = *s.generics.params.items[i];
      // Indexed by the numeric value of the parameter's kind. The words must stay in the same
      // order as the enumerators, or every shape with generics is mislabelled.
      static const char* kKinds[] = {"lifetime", "type", "const"};
      out += (i ? " " : "") + std::string(kKinds[static_cast<int>(p.kind)]);
      // Only lifetimes and types carry bounds here, and only types and consts carry a default.
      // `'b: 'a` gives `lifetime:1`, `T: ?Sized + Clone = u8` gives `type:2=` and `const N: usize
      // = 3` gives `const=`. A count of zero is left out, so a plain `T` is just `type`.
      size_t bounds = 0;
      bool eq = false;
      if (auto* l = as<LifetimeParam>(p)) bounds = l->bounds.size();
      // The comma operator keeps both assignments under the one `if`; a semicolon in its place
      // would run the second with a null `t`.
      if (auto* t = as<TypeParam>(p)) bounds = t->bounds.size(), eq = bool(t->eq);
      if (auto* c = as<ConstParam>(p)) eq = bool(c->eq);
      if (bounds) out += ":" + std::to_string(bounds);
      if (eq) out += "=";
    }
    out += ">";
  }
  out += " (";
  for (size_t i = 0; i < s.inputs.items.size(); ++i) {
    const FnArg& a = s.inputs.items[i];
    if (i) out += ", ";
    // Attributes are only counted, so `#[a] #[b] b: u8` becomes `#2 b: u8`.
    if (!a.attrs.empty()) out += "#" + std::to_string(a.attrs.size()) + " ";
    // A receiver has its own optional parts instead of a pattern: `&'a mut self` gives `self[&'a
    // mut]`, and a type is added only where one was written, as in `self[: Box < Self >]`. The
    // other branch dereferences the pattern and the type unchecked, so an ordinary parameter must
    // have both.
    if (a.is_receiver) {
      out += "self[" + std::string(a.amp ? "&" : "") +
             (a.lifetime ? "'" + std::string(a.lifetime->ident->text()) + " " : "") + (a.mut_kw ? "mut" : "") +
             (a.ty ? ": " + text(*a.ty) : "") + "]";
    } else {
      out += text(*a.pat) + ": " + text(*a.ty);
    }
  }
  // The variadic is kept apart from the inputs, so it needs its own separator, and only when some
  // input precedes it. A pattern before it shows as `named`: `x: i32, mut args: ...` ends in `x:
  // i32, named ...`.
  if (s.variadic) out += std::string(s.inputs.empty() ? "" : ", ") + (s.variadic->pat ? "named " : "") + "...";
  out += ")";
  if (s.output.ty) out += " -> " + text(*s.output.ty);
  // Counts predicates, not commas: `T: Clone, for<'a> &'a T: Into<u8>, 'b: 'c,` has three commas
  // with the trailing one and three predicates.
  if (s.where_clause) out += " where(" + std::to_string(s.where_clause->predicates.size()) + ")";
  return out;
}

// Every keyword the parsers refuse as a name, and words that differ from
// one by a letter, its case, its length or a byte past the eighth.
TEST(Keywords, ExactlyTheReservedWords) {
  for (std::string_view kw :
       {"_",      "as",     "do",     "fn",     "if",      "in",       "box",      "dyn",    "for",   "let",
        "mod",    "mut",    "pub",    "ref",    "try",     "use",      "Self",     "else",   "enum",  "impl",
        "loop",   "move",   "priv",   "self",   "true",    "type",     "async",    "await",  "break", "const",
        "crate",  "false",  "final",  "macro",  "match",   "super",    "trait",    "where",  "while", "yield",
        "become", "extern", "return", "static", "struct",  "typeof",   "unsafe",   "unsized", "virtual",
        "abstract", "continue", "override"})
    EXPECT_TRUE(is_rust_keyword(kw)) << kw;
  // Near misses. `continues` and `abstracts` agree with a keyword in their first eight bytes and
  // differ only in the ninth, so a comparison cut off at eight would accept them. `r#fn` is not
  // reserved because the raw prefix counts as part of the word, and the empty string must be
  // refused too.
  for (std::string_view word : {"", "a", "__", "As", "fN", "gen", "union", "raw", "SELF", "selfs", "elf", "asyncs",
                                "continues", "abstracts", "overrid", "virtua", "unsafe_", "r#fn", "Fn", "matches"})
    EXPECT_FALSE(is_rust_keyword(word)) << word;
}

TEST(ParseSignature, QualifiersGenericsParametersAndReturn) {
  struct Case {
    const char* input;
    const char* shape;
  };
  // The cases that need look-ahead matter most. `&self::X(a)` starts like the receiver `&self`,
  // and only the `::` after `self` shows it to be a pattern. `...` may stand alone, follow a
  // pattern and take a trailing comma, and an attribute on it does not appear in the shape.
  const Case cases[] = {
      {.input = "fn f()", .shape = "fn f ()"},
      {.input = "const async unsafe extern \"C\" fn f()", .shape = "const async unsafe extern \"C\" fn f ()"},
      {.input = "extern fn f()", .shape = "extern fn f ()"},
      {.input = "safe fn f()", .shape = "safe fn f ()"},
      {.input = "default fn f()", .shape = "default fn f ()"},
      {.input = "fn f(self)", .shape = "fn f (self[])"},
      {.input = "fn f(mut self)", .shape = "fn f (self[mut])"},
      {.input = "fn f(&self)", .shape = "fn f (self[&])"},
      {.input = "fn f(&mut self)", .shape = "fn f (self[&mut])"},
      {.input = "fn f(&'a self)", .shape = "fn f (self[&'a ])"},
      {.input = "fn f(&'a mut self, x: u8)", .shape = "fn f (self[&'a mut], x: u8)"},
      {.input = "fn f(self: Box<Self>)", .shape = "fn f (self[: Box < Self >])"},
      {.input = "fn f(mut self: Pin<&mut Self>)", .shape = "fn f (self[mut: Pin <& mut Self >])"},
      {.input = "fn f(&self::X(a): &self::X)", .shape = "fn f (& self :: X (a): & self :: X)"},
      {.input = "fn f(#[cfg(x)] a: u8, #[a] #[b] b: u8,)", .shape = "fn f (#1 a: u8, #2 b: u8)"},
      {.input = "fn f((a, b): (u8, u8), Point { x, .. }: Point, _: u8, mut n: u64)",
       .shape = "fn f ((a , b): (u8 , u8), Point { x , .. }: Point, _: u8, mut n: u64)"},
      {.input = "fn f(&x: &u16, &mut y: &mut u8)", .shape = "fn f (& x: & u16, & mut y: & mut u8)"},
      {.input = "fn f(fmt: *const u8, ...)", .shape = "fn f (fmt: * const u8, ...)"},
      {.input = "fn f(fmt: *const u8, args: ...)", .shape = "fn f (fmt: * const u8, named ...)"},
      {.input = "fn f(x: i32, mut args: ...)", .shape = "fn f (x: i32, named ...)"},
      {.input = "fn f((a): ..., )", .shape = "fn f (named ...)"},
      {.input = "fn f(_: ...)", .shape = "fn f (named ...)"},
      {.input = "fn f(#[a] ...,)", .shape = "fn f (...)"},
      {.input = "fn f<'a, 'b: 'a, T: ?Sized + Clone = u8, const N: usize = 3>()",
       .shape = "fn f <lifetime lifetime:1 type:2= const=> ()"},
      {.input = "fn f<>()", .shape = "fn f <> ()"},
      {.input = "fn f() -> impl Iterator<Item = u8> + 'a", .shape = "fn f () -> impl Iterator < Item = u8 > + 'a"},
      {.input = "fn f() -> Result<(), Box<dyn Error + Send>>",
       .shape = "fn f () -> Result < () , Box < dyn Error + Send >>"},
      {.input = "fn f<T>() where T: Clone, for<'a> &'a T: Into<u8>, 'b: 'c,", .shape = "fn f <type> () where(3)"},
      {.input = "fn f<F>() -> u8 where F: Fn() -> u8", .shape = "fn f <type> () -> u8 where(1)"},
      {.input = "fn r#match()", .shape = "fn r#match ()"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    auto out = run_parser(k.input, parse_signature);
    // Stops the whole test at the first input that does not parse, since the next line
    // dereferences the node. Cases after it are then not run.
    ASSERT_TRUE(out.node) << out.error;
    EXPECT_EQ(describe(*out.node), k.shape);
    EXPECT_EQ(out.rest, "");
    // Covers what the shape leaves out, such as the text of bounds, of where predicates and of
    // attributes.
    EXPECT_TRUE(out.round_trip);
  }
}

TEST(ParseItemFn, AttributesVisibilityAndBody) {
  struct Case {
    const char* input;
    size_t outer;
    size_t inner;
    const char* vis;
    size_t stmts;
  };
  const Case cases[] = {
      {.input = "fn f() {}", .outer = 0, .inner = 0, .vis = "", .stmts = 0},
      {.input = "#[a] #[b] pub fn f() { #![c] x }", .outer = 2, .inner = 1, .vis = "pub", .stmts = 1},
      {.input = "pub(crate) fn f() { let a = 1; a }", .outer = 0, .inner = 0, .vis = "pub (crate)", .stmts = 2},
      {.input = "pub(in a::b) fn f() {}", .outer = 0, .inner = 0, .vis = "pub (in a :: b)", .stmts = 0},
      {.input = "pub(super) fn f() {}", .outer = 0, .inner = 0, .vis = "pub (super)", .stmts = 0},
      {.input = "fn f() { fn g() {} struct S; impl S {} g() }", .outer = 0, .inner = 0, .vis = "", .stmts = 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    auto out = run_parser(k.input, parse_item_fn);
    ASSERT_TRUE(out.node) << out.error;
    size_t inner = 0;
    // Each inner attribute adds one, as `is_inner()` converts to 0 or 1. For `#[a] #[b] pub fn f()
    // { #![c] x }` the list holds three, one of them inner, which leaves two outer.
    for (const Attribute& a : out.node->attrs) inner += a.is_inner();
    EXPECT_EQ(out.node->attrs.size() - inner, k.outer);
    EXPECT_EQ(inner, k.inner);
    // `#![c]` is written inside the body but is held by the function, so the block's own list has
    // to stay empty.
    EXPECT_TRUE(out.node->block->inner_attrs.empty());
    EXPECT_EQ(text(out.node->vis), k.vis);
    // Nested items count as statements, as does a tail expression without a semicolon: `fn g() {}
    // struct S; impl S {} g()` makes four.
    EXPECT_EQ(out.node->block->stmts.size(), k.stmts);
    EXPECT_TRUE(out.round_trip);
  }
}

TEST(ParseItemFn, ReportsErrorsAtTheOffendingToken) {
  struct Case {
    const char* input;
    const char* error;
  };
  // Positions are line and column, both counted from 1. In `fn f(a: u8 b: u8) {}` the second
  // parameter begins in column 12, where the comma was due. Input that ends too soon has no token
  // to point at, so the error carries `call_site` instead. Nothing but a comma may follow `...`,
  // and inside a tuple type it is not accepted at all.
  const Case cases[] = {
      {.input = "fn f() -> u8", .error = "unexpected end of input, expected curly braces@call_site"},
      {.input = "fn f();", .error = "expected curly braces@1:7"},
      {.input = "fn match() {}", .error = "expected identifier, found keyword `match`@1:4"},
      {.input = "fn () {}", .error = "expected identifier@1:4"},
      {.input = "fn f(x) {}", .error = "expected `:`@1:7"},
      {.input = "fn f(a: u8 b: u8) {}", .error = "expected `,`@1:12"},
      {.input = "fn f(..., x: u8) {}", .error = "unexpected token@1:11"},
      {.input = "fn f(mut args: ..., x: u8) {}", .error = "unexpected token@1:21"},
      {.input = "fn f(x: (u8, ...)) {}", .error = "expected type@1:14"},
      {.input = "fn f<T u8>() {}", .error = "expected `,` or `>`@1:8"},
      {.input = "fn f {}", .error = "expected `(`@1:6"},
      {.input = "struct S;", .error = "expected `fn`@1:1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    auto out = run_parser(k.input, parse_item_fn);
    EXPECT_FALSE(out.node);
    EXPECT_EQ(out.error, k.error);
  }
}

// Every item kind that can stand in a block: its kind, and that it ends
// exactly before the token that follows it (`next`).
// A macro's `$b:block` body and `$abi:literal` name arrive in invisible
// delimiters (`$[...]` here); the function parses and prints back exactly.
TEST(ParseItemFn, BodyAndAbiInInvisibleGroups) {
  struct Case {
    const char* input;
    const char* want;  // `signature | body kind, statements`, or `error: ...`
  };
  // A group stands for the body only when it holds one brace block and nothing else, so `$[x]` and
  // `$[{} {}]` both fail. The error is placed at the group's bracket: in `fn f() $[x]` the `$` is
  // in column 8 and the `[` in column 9. A group also ends a nested function, which is why `fn g()
  // $[{}] g()` is two statements.
  const Case cases[] = {
      {.input = "fn f() $[{ let x = 1; x }]", .want = "fn f () | group, 2"},
      {.input = "fn f() $[{ #![allow(unused)] }]", .want = "fn f () | group, 0, inner 1"},
      {.input = "extern $[\"C\"] fn f() {}", .want = "extern \"C\" fn f () | braces, 0"},
      {.input = "pub unsafe extern $[\"C\"] fn f() -> u8 $[{ 0 }]",
       .want = "unsafe extern \"C\" fn f () -> u8 | group, 1"},
      {.input = "fn f() { fn g() $[{}] g() }", .want = "fn f () | braces, 2"},
      {.input = "fn f() $[x]", .want = "error: expected curly braces @ 1:9"},
      {.input = "fn f() $[{} {}]", .want = "error: expected curly braces @ 1:9"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    SourceMap map;
    TokenStream input = testing::with_invisible_groups(testing::lex_text(k.input, map));
    // The arena is declared before the cursor and the result, so it outlives both while the nodes
    // are read.
    Arena arena;
    Cursor c(arena, input, Span::call_site());
    auto r = parse_all(c, parse_item_fn);
    // Errors and successes are compared with the same `want` string. A case that expects an error
    // but parses goes on to build a shape, which cannot match text starting with `error:`.
    if (!r.ok()) {
      EXPECT_EQ("error: " + r.error().message() + " @ " + map.format_start(r.error().start()), k.want);
      continue;
    }
    const ItemFn& f = **r;
    // Compared with the rewritten input, so the printed function has to keep the invisible groups
    // and not only the tokens in them.
    EXPECT_TRUE(same_tokens(to_tokens(f), input)) << to_string(to_tokens(f));
    size_t inner = 0;
    for (const Attribute& a : f.attrs) inner += a.is_inner();
    // An inner attribute is counted apart from the statements, so `$[{ #![allow(unused)] }]` gives
    // `group, 0, inner 1`. Visibility is not part of the signature, which is why the `pub` case
    // has no `pub` in its shape.
    EXPECT_EQ(describe(f.sig) + " | " + (f.block->group ? "group" : "braces") + ", " +
                  std::to_string(f.block->stmts.size()) + (inner ? ", inner " + std::to_string(inner) : ""),
              k.want);
  }
}

TEST(ParseItem, KindsAndExactExtent) {
  struct Case {
    const char* input;
    ItemKind kind;
  };
  using K = ItemKind;
  // Only a function with a body gets its own kind; `fn f();` is verbatim like the other items.
  // Many inputs hold a brace or `>` that must not end anything early: the braces in `= { 3 }>`,
  // `Foo<{ N }>` and `[1, { 2 }]` come before the item's real end, and the `>` of `->` in `impl<T:
  // Fn() -> bool>` does not close the generics.
  const Case cases[] = {
      {.input = "fn f() {}", .kind = K::Fn},
      {.input = "#[inline] pub(crate) const unsafe fn f<T>(x: T) -> T where T: Copy { x }", .kind = K::Fn},
      {.input = "fn f();", .kind = K::Verbatim},
      {.input = "struct S;", .kind = K::Verbatim},
      {.input = "struct S<T>(pub (T, T)) where T: Copy;", .kind = K::Verbatim},
      {.input = "pub struct S<const N: usize = { 3 }> { a: [u8; N] }", .kind = K::Verbatim},
      {.input = "enum E<T> where T: Fn() -> u8 { A(T), B { x: u8 } }", .kind = K::Verbatim},
      {.input = "union U { a: u8, b: u16 }", .kind = K::Verbatim},
      {.input = "impl<T: Fn() -> bool> Tr for Foo<{ N }> where T: Send { fn m(&self) {} }", .kind = K::Verbatim},
      {.input = "unsafe impl<T> Send for S<T> {}", .kind = K::Verbatim},
      {.input = "impl !Send for S {}", .kind = K::Verbatim},
      {.input = "trait T: A + B<X = u8> where Self: Sized { fn m(); }", .kind = K::Verbatim},
      {.input = "unsafe auto trait T {}", .kind = K::Verbatim},
      {.input = "trait A = B + C;", .kind = K::Verbatim},
      {.input = "use a::{b, c::{d, e as f}, *};", .kind = K::Verbatim},
      {.input = "pub(crate) mod m;", .kind = K::Verbatim},
      {.input = "mod m { fn f() {} }", .kind = K::Verbatim},
      {.input = "const X: [u8; 2] = [1, { 2 }];", .kind = K::Verbatim},
      {.input = "const _: () = { fn f() {} };", .kind = K::Verbatim},
      {.input = "static mut X: fn() = || {};", .kind = K::Verbatim},
      {.input = "type A<T> where T: Copy = Vec<T>;", .kind = K::Verbatim},
      {.input = "extern crate alloc as a;", .kind = K::Verbatim},
      {.input = "extern \"C\" { fn f(x: u8); static X: u8; }", .kind = K::Verbatim},
      {.input = "unsafe extern \"C\" { pub safe fn f(); }", .kind = K::Verbatim},
      {.input = "extern { }", .kind = K::Verbatim},
      {.input = "macro_rules! m { () => {} }", .kind = K::Verbatim},
      {.input = "macro_rules! m ( () => {} );", .kind = K::Verbatim},
      {.input = "a::m! { x }", .kind = K::Verbatim},
      {.input = "m!(x);", .kind = K::Verbatim},
      {.input = "m![x];", .kind = K::Verbatim},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    // The extra word shows where the item stops. If the `;` of `m!(x);` were not taken, the rest
    // would be `; next`, and an item that ran too far would swallow `next`.
    std::string input = std::string(k.input) + " next";
    auto out = run_parser(input, parse_item);
    ASSERT_TRUE(out.node) << out.error;
    EXPECT_EQ(out.node->kind, k.kind);
    EXPECT_EQ(out.rest, "next");
    EXPECT_TRUE(out.round_trip);
  }
}

TEST(ParseItem, TellsItemsFromExpressionsAtStatementStart) {
  struct Case {
    const char* input;
    bool item;
  };
  // The answer rests on the first few tokens and not on a complete item, so `pub x` counts.
  // Attributes are looked past: `#[a] struct S;` is an item and `#[a] let x = 1;` is not. `const`,
  // `static`, `unsafe`, `async`, `union` and `auto` can begin either, and what follows decides.
  // `m!(x);` is not an item here, although `parse_item` accepts it when asked for one.
  const Case cases[] = {
      {.input = "fn f() {}", .item = true},
      {.input = "#[a] struct S;", .item = true},
      {.input = "pub x", .item = true},
      {.input = "const X: u8 = 1;", .item = true},
      {.input = "const _: u8 = 1;", .item = true},
      {.input = "const { 1 }", .item = false},
      {.input = "const || 1", .item = false},
      {.input = "const fn f() {}", .item = true},
      {.input = "static X: u8 = 1;", .item = true},
      {.input = "static || 1", .item = false},
      {.input = "unsafe { x }", .item = false},
      {.input = "unsafe fn f() {}", .item = true},
      {.input = "unsafe impl S {}", .item = true},
      {.input = "async { x }", .item = false},
      {.input = "async move { x }", .item = false},
      {.input = "async fn f() {}", .item = true},
      {.input = "union U {}", .item = true},
      {.input = "union(a, b)", .item = false},
      {.input = "union::f()", .item = false},
      {.input = "macro_rules! m {}", .item = true},
      {.input = "m!(x);", .item = false},
      {.input = "extern crate a;", .item = true},
      {.input = "extern \"C\" {}", .item = true},
      {.input = "safe fn f();", .item = true},
      {.input = "auto trait T {}", .item = true},
      {.input = "auto + 1", .item = false},
      {.input = "#[a] let x = 1;", .item = false},
      {.input = "x + 1", .item = false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    SourceMap map;
    TokenStream tokens = testing::lex_text(k.input, map);
    Arena arena;
    EXPECT_EQ(is_item_start(Cursor(arena, tokens, Span::call_site())), k.item);
  }
}

// A nested function inside a body is a function node that the walker
// reaches, with its signature's parts handed to the hooks.
TEST(VisitSignature, ReachesNameParametersTypesAndNestedFunctions) {
  struct Collect : VisitMut {
    std::string idents, types;
    void visit_ident(Tok& t) override { idents += std::string(t->text()) + " "; }
    void visit_type(Type& t) override {
      types += text(t) + "; ";
      // An overridden hook replaces the default descent, so the walk must be resumed by hand.
      // Without this call `(T , u8)` would be recorded, but not the `T` and `u8` in it.
      walk_type(*this, t);
    }
  };
  auto out =
      run_parser("fn f<T: Tr>(&self, (a, b): (T, u8)) -> Vec<T> where T: Send { fn g(z: u8) {} }", parse_item_fn);
  ASSERT_TRUE(out.node) << out.error;
  Collect v;
  v.visit_item_fn(*out.node);
  // Names come in source order: the function, its generics and bound, the receiver, the
  // parameter's bindings and type, the return type, the where clause, then the nested function.
  EXPECT_EQ(v.idents, "f T Tr self a b T u8 Vec T T Send g z u8 ");
  // An outer type is recorded before those inside it, so `Vec < T >` comes before its `T`. The
  // next `T` is the one the where clause constrains and the last `u8` belongs to `g`. The bounds
  // `Tr` and `Send` and the bare `&self` reach no type hook.
  EXPECT_EQ(v.types, "(T , u8); T; u8; Vec < T >; T; T; u8; ");
}

}  // namespace
}  // namespace wendle::syntax

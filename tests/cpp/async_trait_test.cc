// async-trait support: which bodies are recognised and what of them is
// replaced, the text by which paths are compared, the renamer that makes
// custom field values refer to the inner function's names, and which callee
// the rewritten boxed future is built with. The full expansions of both
// shapes are golden cases (tests/golden/async_trait).
#include "expand/async_trait.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "expand/rename.h"
#include "expr_test_util.h"
#include "front/instrument.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"

namespace wendle::expand {
namespace {

using namespace syntax;

TokenStream lex_text(std::string_view text, SourceMap& map) {
  auto r = lex(text, map);
  if (!r.ok()) {
    ADD_FAILURE() << "cannot lex `" << text << "`: " << r.error().message();
    return {};
  }
  return *r;
}

std::string squeeze(std::string s) {
  std::erase_if(s, [](unsigned char ch) { return std::isspace(ch); });
  return s;
}

template <class T>
std::string text_of(const T& node) {
  return squeeze(to_string(to_tokens(node)));
}

// With `grouped` set, `$[...]` in `text` is an invisible group.
template <class F>
auto parse_text(Arena& arena, std::string_view text, SourceMap& map, F&& parse, bool grouped = false) {
  TokenStream tokens = lex_text(text, map);
  if (grouped) tokens = syntax::testing::with_invisible_groups(tokens);
  Cursor c(arena, tokens, Span::call_site());
  auto r = parse_all(c, parse);
  EXPECT_TRUE(r.ok()) << "cannot parse `" << text << "`: " << (r.ok() ? "" : r.error().message());
  return r;
}

// What detection makes of a function: `none`; `block@I X` or `boxed@I X`
// for an async block X, bare or as the first argument of the call, found in
// statement I; `inner@I NAME` for an inner `async fn NAME` declared by
// statement I, followed by ` self=T` when it has a self type.
std::string detect(std::string_view fn_text, bool grouped = false) {
  SourceMap map;
  Arena arena;
  auto parsed = parse_text(arena, fn_text, map, parse_item_fn, grouped);
  if (!parsed.ok()) return "parse error";
  const ItemFn& fn = **parsed;
  AsyncInfo info = AsyncInfo::from_fn(fn);
  if (!info) return "none";
  EXPECT_EQ(info.outer_function, &fn);
  size_t index = 0;
  while (index < fn.block->stmts.size() && fn.block->stmts[index] != info.replaced_statement) ++index;
  std::string at = "@" + std::to_string(index);
  if (info.shape == AsyncInfo::Shape::AsyncBlock) {
    EXPECT_FALSE(info.receiver_type) << "an async block has no self type";
    return (info.boxed ? "boxed" : "block") + at + " " + text_of(*info.block_expression);
  }
  const ItemFn& inner = *info.inner_function;
  auto* item = as<StmtItem>(info.replaced_statement);
  EXPECT_TRUE(item && item->item == &inner) << "the replaced statement declares the inner fn";
  std::string out = "inner" + at + " " + std::string(inner.sig.ident->text());
  if (info.receiver_type) out += " self=" + text_of(*info.receiver_type);
  return out;
}

struct DetectCase {
  std::string_view function;
  std::string_view expected;
};

void run_detect_cases(std::initializer_list<DetectCase> cases, bool grouped = false) {
  for (const DetectCase& c : cases) {
    SCOPED_TRACE(c.function);
    EXPECT_EQ(detect(c.function, grouped), c.expected);
  }
}

TEST(AsyncTraitDetection, AsyncBlocks) {
  run_detect_cases({
      {"fn f() { async move { a } }", "block@0 asyncmove{a}"},
      {"fn f() { async { a } }", "block@0 async{a}"},
      {"fn f() { Box::pin(async { a }) }", "boxed@0 async{a}"},
      {"fn f() { std::boxed::Box::pin(async move { a }) }", "boxed@0 asyncmove{a}"},
      {"fn f() { ::std::boxed::Box::pin(async move { a }) }", "boxed@0 asyncmove{a}"},
      {"fn f() { Box::<F>::pin(async move { a }) }", "boxed@0 asyncmove{a}"},
      // Any callee whose text ends in `Box::pin` is recognised.
      {"fn f() { MyBox::pin(async move { a }) }", "boxed@0 asyncmove{a}"},
      {"fn f() { <X as MyBox>::pin(async move { a }) }", "boxed@0 asyncmove{a}"},
      {"fn f() { Box::pin(#[allow(unused)] async move { a }) }", "boxed@0 #[allow(unused)]asyncmove{a}"},
      // Only the first argument is looked at.
      {"fn f() { Box::pin(async move { a }, b) }", "boxed@0 asyncmove{a}"},
      {"fn f() { Box::pin(b, async move { a }) }", "none"},
      // With or without a semicolon; later `let`, item and macro statements
      // do not hide it; an earlier expression statement does not count.
      {"fn f() { Box::pin(async move { a }); }", "boxed@0 asyncmove{a}"},
      {"fn f() { Box::pin(async move { a }); let x = 1; m!(x); fn g() {} }", "boxed@0 asyncmove{a}"},
      {"fn f() { async move { a }; Box::pin(async move { b }) }", "boxed@1 asyncmove{b}"},
      {"fn f() { async fn g() {} Box::pin(async move { a }) }", "boxed@1 asyncmove{a}"},
  });
}

TEST(AsyncTraitDetection, OrdinaryBodies) {
  run_detect_cases({
      {"async fn f() { async move { a } }", "none"},
      {"async fn f() { Box::pin(async move { a }) }", "none"},
      {"fn f() {}", "none"},
      {"fn f() { Box::pin() }", "none"},
      {"fn f() { pin(async move { a }) }", "none"},
      {"fn f() { Box::pin_mut(async move { a }) }", "none"},
      {"fn f() { (Box::pin)(async move { a }) }", "none"},
      {"fn f() { Box::pin(async move { a }).await }", "none"},
      {"fn f() { return Box::pin(async move { a }); }", "none"},
      {"fn f() { let fut = Box::pin(async move { a }); }", "none"},
      {"fn f() { Box::pin(async move { a }); work() }", "none"},
      {"fn f() { Box::pin(make()) }", "none"},
      {"fn f() { Box::pin(fut) }", "none"},
  });
}

TEST(AsyncTraitDetection, InnerFunctions) {
  run_detect_cases({
      {"fn f(&self, x: u8) { async fn __f(_self: &Foo, x: u8) {} Box::pin(__f(self, x)) }", "inner@0 __f self=Foo"},
      {"fn f(&mut self) { async fn __f<T>(_self: &mut Foo<T>) {} Box::pin(__f::<T>(self)) }",
       "inner@0 __f self=Foo<T>"},
      {"fn f(self) { async fn __f(_self: Foo) {} Box::pin(__f(self)); }", "inner@0 __f self=Foo"},
      {"fn f() { async fn make_future() {} Box::pin(make_future()) }", "inner@0 make_future"},
      // The declaration may follow the call; statements after the call are
      // all searched.
      {"fn f(&self) { Box::pin(__f(self)); async fn __f(_self: &Foo) {} }", "inner@1 __f self=Foo"},
      // A non-async function of that name is passed over; the first async
      // one is taken.
      {"fn f(&self) { fn __f() {} async fn __f(_self: &Foo) {} async fn __f(_self: &Bar) {} Box::pin(__f(self)) }",
       "inner@1 __f self=Foo"},
      {"fn f(&self) { fn __f(_self: &Foo) -> R { r() } Box::pin(__f(self)) }", "none"},
      {"fn f(&self) { Box::pin(__f(self)) }", "none"},
      {"fn f(&self) { async fn __g(_self: &Foo) {} Box::pin(__f(self)) }", "none"},
      // A callee of more than one segment never equals a function's name.
      {"fn f(&self) { async fn __f(_self: &Foo) {} Box::pin(Self::__f(self)) }", "none"},
      {"fn f(&self) { async fn __f(_self: &Foo) {} Box::pin(self::__f(self)) }", "none"},
  });
}

// A macro may hand over the future, its callee or the whole tail as
// expression fragments (`$[...]`, an invisible group): each is looked into.
TEST(AsyncTraitDetection, ShapesInsideExpressionFragments) {
  run_detect_cases(
      {
          {"fn f() { $[async move { a }] }", "block@0 asyncmove{a}"},
          {"fn f() { $[Box::pin(async move { a })] }", "boxed@0 asyncmove{a}"},
          {"fn f() { $[$[Box::pin(async move { a })]] }", "boxed@0 asyncmove{a}"},
          {"fn f() { Box::pin($[async move { a }]) }", "boxed@0 asyncmove{a}"},
          {"fn f() { $[Box::pin](async move { a }) }", "boxed@0 asyncmove{a}"},
          {"fn f() { $[let x = 1] $[g()] $[Box::pin(async move { a })] }", "boxed@2 asyncmove{a}"},
          {"fn f(&self) { async fn __f(_self: &Foo) {} $[Box::pin(__f(self))] }", "inner@0 __f self=Foo"},
          {"fn f(&self) { async fn __f(_self: &Foo) {} Box::pin($[__f(self)]) }", "inner@0 __f self=Foo"},
          {"fn f() { $[Box::pin(async move { a })]; work() }", "none"},
          {"fn f() { $[Box::pin(make())] }", "none"},
      },
      true);
}

TEST(AsyncTraitDetection, SelfTypeOfTheInnerFunction) {
  auto with_params = [](std::string_view params) {
    return "fn f(&self) { async fn __f(" + std::string(params) + ") {} Box::pin(__f(self)) }";
  };
  const struct {
    std::string_view params;
    std::string_view expected;
  } cases[] = {
      {"_self: &Foo", "inner@0 __f self=Foo"},
      {"_self: &'a mut Foo<T>", "inner@0 __f self=Foo<T>"},
      {"_self: Foo", "inner@0 __f self=Foo"},
      {"_self: &crate::a::Foo", "inner@0 __f self=crate::a::Foo"},
      {"mut _self: &Foo", "inner@0 __f self=Foo"},
      {"ref _self: Foo", "inner@0 __f self=Foo"},
      {"x: &Bar, _self: &Foo", "inner@0 __f self=Foo"},
      // One reference is removed, and the rest must be a type path.
      {"_self: &[u8]", "inner@0 __f"},
      {"_self: (A, B)", "inner@0 __f"},
      {"_self: &&Foo", "inner@0 __f"},
      {"_self: &dyn Tr", "inner@0 __f"},
      // A `_self` whose type is no path does not end the search.
      {"_self: &[u8], _self: &Foo", "inner@0 __f self=Foo"},
      // Only an identifier pattern named `_self` counts.
      {"self_: &Foo", "inner@0 __f"},
      {"(_self): &Foo", "inner@0 __f"},
      {"(_self, x): (&Foo, u8)", "inner@0 __f"},
      {"_: &Foo", "inner@0 __f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(detect(with_params(c.params)), c.expected);
  }
}

TEST(PathText, SegmentsJoinedWithoutGenericsOrLeadingColons) {
  const struct {
    std::string_view path;
    PathStyle style;
    std::string_view expected;
  } cases[] = {
      {"Box::pin", PathStyle::Expr, "Box::pin"},
      {"Box::<T>::pin", PathStyle::Expr, "Box::pin"},
      {"::std::boxed::Box::pin", PathStyle::Expr, "std::boxed::Box::pin"},
      {"a::b::<X>::c", PathStyle::Expr, "a::b::c"},
      {"Vec<Option<u8>>", PathStyle::Type, "Vec"},
      {"std::ops::Fn(u8) -> u8", PathStyle::Type, "std::ops::Fn"},
      {"Self", PathStyle::Type, "Self"},
      {"Self::Item", PathStyle::Type, "Self::Item"},
      {"r#async::r#fn", PathStyle::Expr, "r#async::r#fn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SourceMap map;
    Arena arena;
    auto path = parse_text(arena, c.path, map, [&](Cursor& k) { return parse_path(k, c.style); });
    if (path.ok()) {
      EXPECT_EQ(path_to_string(*path), c.expected);
    }
  }
  EXPECT_EQ(path_to_string(Path{}), "");
}

// The renamer that span construction builds for an inner function with the
// self type `Worker`: `self` becomes `_self`, the type `Self` becomes `Worker`.
TEST(IdentAndTypesRenamer, RewritesWhatTheWalkReaches) {
  const struct {
    std::string_view value;
    std::string_view expected;
  } cases[] = {
      {"self.0", "_self.0"},
      {"self.id()", "_self.id()"},
      {"std::any::type_name::<Self>()", "std::any::type_name::<Worker>()"},
      {"std::mem::size_of::<Self>()", "std::mem::size_of::<Worker>()"},
      {"self.get::<Self>()", "_self.get::<Worker>()"},
      {"x as Self", "xasWorker"},
      {"<Self as Named>::NAME", "<WorkerasNamed>::NAME"},
      {"|s: Self| s.0", "|s:Worker|s.0"},
      {"S { value: self }", "S{value:_self}"},
      {"{ let me = self; me }", "{letme=_self;me}"},
      {"[self; 2]", "[_self;2]"},
      // Types inside a type are not walked into; `Self::Item` is not `Self`;
      // a path expression `Self::LIMIT` is no type.
      {"std::mem::size_of::<Option<Self>>()", "std::mem::size_of::<Option<Self>>()"},
      {"std::mem::size_of::<&Self>()", "std::mem::size_of::<&Self>()"},
      {"std::mem::size_of::<Self::Item>()", "std::mem::size_of::<Self::Item>()"},
      {"Self::LIMIT", "Self::LIMIT"},
      {"Self::new(self)", "Self::new(_self)"},
      // The tokens of a macro invocation are not examined.
      {"format!(\"{}\", self.0)", "format!(\"{}\",self.0)"},
  };
  SourceMap map;
  Arena arena;
  auto worker = parse_text(arena, "Worker", map, parse_type);
  ASSERT_TRUE(worker.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto expr = parse_text(arena, c.value, map, parse_expr);
    if (!expr.ok()) continue;
    IdentAndTypesRenamer renamer;
    renamer.ident_replacements.emplace_back(arena.token(TokenTree::ident("self", Span::call_site())),
                                            arena.token(TokenTree::ident("_self", Span::call_site())));
    renamer.type_replacements.emplace_back("Self", as<TypePath>(*worker));
    renamer.visit_expr(**expr);
    EXPECT_EQ(text_of(**expr), c.expected);
  }
}

TEST(IdentAndTypesRenamer, SameTextPairsChangeOnlySpans) {
  SourceMap map;
  Arena arena;
  auto expr = parse_text(arena, "n + other.n + n.max(m)", map, parse_expr);
  ASSERT_TRUE(expr.ok());
  const Span param = Span::input(1000);
  IdentAndTypesRenamer renamer;
  renamer.ident_replacements.emplace_back(arena.token(TokenTree::ident("n", Span::call_site())),
                                          arena.token(TokenTree::ident("n", param)));
  renamer.visit_expr(**expr);
  TokenStream printed = to_tokens(**expr);
  EXPECT_EQ(squeeze(to_string(printed)), "n+other.n+n.max(m)");
  // Every `n` the walk reaches (path segments and the field name) now has
  // the parameter's span; nothing else does.
  std::vector<std::string> renamed;
  for (const TokenTree& t : printed)
    if (t.span() == param) renamed.push_back(std::string(t.text()));
  EXPECT_EQ(renamed, (std::vector<std::string>{"n", "n", "n"}));
}

TEST(IdentAndTypesRenamer, PairsApplyInOrderToTheNodeAsItNowStands) {
  SourceMap map;
  Arena arena;
  auto expr = parse_text(arena, "a::<A>()", map, parse_expr);
  auto b = parse_text(arena, "B", map, parse_type);
  auto c = parse_text(arena, "C", map, parse_type);
  ASSERT_TRUE(expr.ok() && b.ok() && c.ok());
  auto ident = [&](std::string_view text) { return Tok(arena.token(TokenTree::ident(text, Span::call_site()))); };
  IdentAndTypesRenamer renamer;
  renamer.ident_replacements.emplace_back(ident("a"), ident("b"));
  renamer.ident_replacements.emplace_back(ident("b"), ident("c"));
  renamer.type_replacements.emplace_back("A", as<TypePath>(*b));
  renamer.type_replacements.emplace_back("B", as<TypePath>(*c));
  renamer.visit_expr(**expr);
  EXPECT_EQ(text_of(**expr), "c::<C>()");
}

// The boxed async block is rebuilt with `::std::boxed::Box::pin` only when
// the callee names the standard library's `Box::pin`; any other callee is
// written out as the user wrote it, with its other arguments.
TEST(AsyncTraitRewrite, CalleeOfTheBoxedFuture) {
  const struct {
    std::string_view tail;
    std::string_view prefix;  // of the rewritten body, up to the future's braces
    std::string_view suffix;  // after the instrumented future
  } cases[] = {
      {"Box::pin(async move { a })", "::std::boxed::Box::pin(asyncmove{", "})"},
      {"boxed::Box::pin(async move { a })", "::std::boxed::Box::pin(asyncmove{", "})"},
      {"std::boxed::Box::pin(async move { a })", "::std::boxed::Box::pin(asyncmove{", "})"},
      {"::std::boxed::Box::pin(async move { a })", "::std::boxed::Box::pin(asyncmove{", "})"},
      {"alloc::boxed::Box::pin(async move { a })", "::std::boxed::Box::pin(asyncmove{", "})"},
      {"::alloc::boxed::Box::pin(async move { a })", "::std::boxed::Box::pin(asyncmove{", "})"},
      {"Box::<_>::pin(async { a });", "::std::boxed::Box::pin(asyncmove{", "});"},
      {"Box::pin(async move { a }, b)", "::std::boxed::Box::pin(asyncmove{", "})"},
      {"MyBox::pin(async move { a })", "MyBox::pin(asyncmove{", "})"},
      {"MyBox::<T>::pin(async move { a }, b, c,)", "MyBox::<T>::pin(asyncmove{", "},b,c,)"},
      {"my::Box::pin(async move { a })", "my::Box::pin(asyncmove{", "})"},
      {"core::boxed::Box::pin(async move { a })", "core::boxed::Box::pin(asyncmove{", "})"},
      {"::Box::pin(async move { a })", "::Box::pin(asyncmove{", "})"},
      {"::boxed::Box::pin(async move { a })", "::boxed::Box::pin(asyncmove{", "})"},
      {"<T as MyBox>::pin(async move { a });", "<TasMyBox>::pin(asyncmove{", "});"},
      {"async { a }", "asyncmove{", "}"},
      {"async { a };", "asyncmove{", "};"},
  };
  for (const auto& c : cases) {
    std::string item = "fn f() { let x = 1; " + std::string(c.tail) + " }";
    SCOPED_TRACE(item);
    SourceMap map;
    TokenStream output = front::instrument(TokenStream(), lex_text(item, map));
    ASSERT_FALSE(output.empty());
    const TokenTree& braces = output[output.size() - 1];
    ASSERT_TRUE(braces.is_group(Delimiter::Brace));
    std::string body = squeeze(to_string(braces.stream()));
    const std::string kept = "letx=1;";
    ASSERT_TRUE(body.starts_with(kept)) << body;
    body = body.substr(kept.size());
    EXPECT_TRUE(body.starts_with(c.prefix)) << body;
    EXPECT_TRUE(body.ends_with(c.suffix)) << body;
    EXPECT_NE(body.find("::wendle::span!"), std::string::npos) << "the span is made inside the future";
  }
}

// Drops the invisible groups at the top of `s`, as a reader of a stream
// built anew does.
void drop_invisible(const TokenStream& s, TokenStreamBuilder& out) {
  for (const TokenTree& t : s) {
    if (t.is_group(Delimiter::None))
      drop_invisible(t.stream(), out);
    else
      out.push(t);
  }
}

// The outer body is rebuilt around the instrumented future: statements that
// came as fragments (`$[...]`) back to back get the `;` their groups stood
// for, so that the body still parses with the groups dropped.
TEST(AsyncTraitRewrite, StatementsFromFragmentsKeepTheirBoundaries) {
  const struct {
    std::string_view body;
    std::string_view kept;  // the statements before the rewritten future, groups dropped
  } cases[] = {
      {"$[let x = 1] $[let y = x] Box::pin(async move { y })", "letx=1;lety=x;"},
      {"$[g()] $[let y = 2] Box::pin(async move { y })", "g();lety=2;"},
      {"$[g()] $[;] $[if c {}] async move { a }", "g();ifc{}"},
      {"$[m! {}] $[fn h() {}] $[Box::pin(async move { a })]", "m!{}fnh(){}"},
  };
  for (const auto& c : cases) {
    std::string item = "fn f() { " + std::string(c.body) + " }";
    SCOPED_TRACE(item);
    SourceMap map;
    TokenStream input = syntax::testing::with_invisible_groups(lex_text(item, map));
    TokenStream output = front::instrument(TokenStream(), input);
    ASSERT_FALSE(output.empty());
    const TokenTree& braces = output[output.size() - 1];
    ASSERT_TRUE(braces.is_group(Delimiter::Brace));
    TokenStreamBuilder flat;
    drop_invisible(braces.stream(), flat);
    TokenStream block({TokenTree::group(Delimiter::Brace, std::move(flat).build(), Span::call_site())});
    std::string text = squeeze(to_string(block));
    EXPECT_TRUE(text.starts_with("{" + std::string(c.kept) + "::std::boxed::Box::pin(asyncmove{") ||
                text.starts_with("{" + std::string(c.kept) + "asyncmove{"))
        << text;
    Arena arena;
    Cursor cursor(arena, block, Span::call_site());
    auto reparsed = parse_all(cursor, [](Cursor& k) { return parse_block(k); });
    EXPECT_TRUE(reparsed.ok()) << reparsed.error().message() << " in " << text;
  }
}

}  // namespace
}  // namespace wendle::expand

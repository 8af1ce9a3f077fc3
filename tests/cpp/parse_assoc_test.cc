// `impl` blocks and traits read as far as their functions: the head up to the
// braces with an impl's type, and each associated item's extent.
#include <gtest/gtest.h>

#include "parse_test_util.h"
#include "syntax/assoc.h"

namespace wendle::syntax {
namespace {

using testing::lex_text;

struct HeadCase {
  const char* input;
  const char* want;  // the type an impl is for, `trait`, or `message@line:col`
};

TEST(AssocBlockHead, FindsTheImplsTypeAndStopsAtTheBraces) {
  const HeadCase cases[] = {
      {.input = "impl S {}", .want = "S"},
      {.input = "#[cfg(x)] unsafe impl<T: Copy> Send for Wrapper<T> where T: Sync {}", .want = "Wrapper < T >"},
      {.input = "impl<T> !Sync for Cell<T> {}", .want = "Cell < T >"},
      {.input = "impl<F: Fn() -> u8> Shape for F {}", .want = "F"},
      {.input = "impl Trait for &'a [u8] {}", .want = "& 'a [u8]"},
      {.input = "impl dyn Any + Send {}", .want = "dyn Any + Send"},
      {.input = "pub(crate) unsafe trait T: Clone + Sized where Self: Copy {}", .want = "trait"},
      {.input = "auto trait Marker {}", .want = "trait"},
      {.input = "impl S for {}", .want = "expected type@1:12"},
      {.input = "impl !S {}", .want = "expected `for`@1:9"},
      {.input = "trait {}", .want = "expected identifier@1:7"},
      {.input = "impl S;", .want = "expected curly braces@1:7"},
  };
  for (const HeadCase& k : cases) {
    SCOPED_TRACE(k.input);
    SourceMap map;
    TokenStream tokens = lex_text(k.input, map);
    EXPECT_TRUE(at_assoc_block(tokens));
    Arena arena;
    Cursor c(arena, tokens, Span::call_site());
    auto head = parse_assoc_block_head(c);
    if (!head.ok()) {
      EXPECT_EQ(head.error().message() + "@" + map.format_start(head.error().start()), k.want);
      continue;
    }
    EXPECT_EQ(head->self_ty ? to_string(to_tokens(*head->self_ty)) : "trait", k.want);
    EXPECT_EQ(head->tokens.size() + 1, tokens.size()) << "the head ends at the braces";
    EXPECT_TRUE(c.is_group(Delimiter::Brace));
  }
}

TEST(AssocBlockHead, OnlyImplsAndTraitsStartOne) {
  for (const char* input : {"fn f() {}", "struct S;", "pub fn impl_() {}", "#[a] enum E {}", "unsafe fn f() {}"}) {
    SourceMap map;
    EXPECT_FALSE(at_assoc_block(lex_text(input, map))) << input;
  }
}

// Each item of a block body: its tokens, and whether it is a function with
// a body (whose statements are not parsed) or without one.
TEST(AssocItem, SplitsTheBodyIntoItemsWithoutParsingFunctionBodies) {
  SourceMap map;
  TokenStream tokens = lex_text(
      "#[doc = \"d\"] pub const N: [u8; 2] = [1, 2]; type A<'a> where Self: 'a = &'a u8; fn decl(&self); "
      "default unsafe extern \"C\" fn body(x: u8) -> u8 { not rust at all } m!(); n! { } "
      "async fn later() where u8: Copy {}",
      map);
  Arena arena;
  Cursor c(arena, tokens, Span::call_site());
  std::vector<std::string> got;
  while (!c.eof()) {
    auto item = parse_assoc_item(c);
    ASSERT_TRUE(item.ok()) << item.error().message();
    std::string kind = !item->sig ? "item" : item->has_body ? "fn" : "decl";
    got.push_back(kind + " " + std::to_string(item->attrs.size()) + " " + std::to_string(item->tokens.size()));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"item 1 10", "item 0 17", "decl 0 4", "fn 0 11", "item 0 4", "item 0 3",
                                           "fn 0 9"}));
}

TEST(AssocItem, AFunctionNeedsABodyOrASemicolon) {
  SourceMap map;
  TokenStream tokens = lex_text("fn f() -> u8 + 1", map);  // a trailing `+` ends the bounds
  Arena arena;
  Cursor c(arena, tokens, Span::call_site());
  auto item = parse_assoc_item(c);
  ASSERT_FALSE(item.ok());
  EXPECT_EQ(item.error().message() + "@" + map.format_start(item.error().start()), "expected curly braces@1:16");
}

}  // namespace
}  // namespace wendle::syntax

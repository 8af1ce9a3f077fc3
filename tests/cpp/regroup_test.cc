// Invisible groups in operand positions become parentheses where the
// grouping decides the meaning, and only there.
#include "syntax/regroup.h"

#include <gtest/gtest.h>

#include "expr_test_util.h"
#include "parse_test_util.h"

namespace wendle::syntax {
namespace {

// `$[...]` is an invisible group; the result is the printed expression,
// invisible delimiters dropped as a host drops them.
std::string regrouped(std::string_view text) {
  SourceMap map;
  auto lexed = lex(text, map);
  if (!lexed.ok()) return "lex error";
  TokenStream input = testing::with_invisible_groups(*lexed);
  Arena arena;
  Cursor c(arena, input, Span::call_site());
  auto e = parse_all(c, parse_expr);
  if (!e.ok()) return "error: " + e.error().message();
  parenthesize_grouped_operands(arena, **e);
  return testing::compact(to_tokens(**e));
}

TEST(Regroup, ParenthesisesOnlyWhereTheGroupingMatters) {
  struct Case {
    std::string_view input, expected;
  };
  const Case cases[] = {
      {"$[1 + 1] * 3", "(1+1)*3"},
      {"3 * $[1 + 1]", "3*(1+1)"},
      {"1 - $[a - b]", "1-(a-b)"},
      {"$[a * b] + c", "a*b+c"},
      {"$[a] + $[b * c]", "a+b*c"},
      {"-$[a + b]", "-(a+b)"},
      {"!$[a.b]", "!a.b"},
      {"&$[a || b]", "&(a||b)"},
      {"$[-1].abs()", "(-1).abs()"},
      {"$[a.b].c()", "a.b.c()"},
      {"$[a + b].0", "(a+b).0"},
      {"$[a + b][0]", "(a+b)[0]"},
      {"$[a?]?", "a??"},
      {"$[x as usize] < 3", "(x as usize)<3"},
      {"$[x as usize] > 3", "x as usize>3"},
      {"$[a + b] as u8", "(a+b)as u8"},
      {"$[0..n].len()", "(0..n).len()"},
      {"$[a..b]", "a..b"},
      {"$[|x| x] + 1", "(|x|x)+1"},
      {"$[$[1 + 1]] * 3", "(1+1)*3"},
      // Whole expressions, in delimiters or as arguments, stay as they are.
      {"$[1 + 1]", "1+1"},
      {"f($[a + b], $[c])", "f(a+b,c)"},
      {"[$[a || b]; 2]", "[a||b;2]"},
      {"S { x: $[a + b] }", "S{x:a+b}"},
      // Nested: the walk goes on below a rewritten operand.
      {"g($[1 + 1] * 3)", "g((1+1)*3)"},
      {"$[$[a + b] * c] - d", "(a+b)*c-d"},
  };
  for (const Case& k : cases) EXPECT_EQ(regrouped(k.input), k.expected) << k.input;
}

// The parentheses take the invisible group's spans, and the group's trees
// are kept by handle.
TEST(Regroup, ParenthesesKeepTheGroupsSpansAndContents) {
  SourceMap map;
  auto lexed = lex("$[a + b] * c", map);
  ASSERT_TRUE(lexed.ok());
  uint32_t next = 0;
  TokenStream input = testing::with_origins(testing::with_invisible_groups(*lexed), next);
  Arena arena;
  Cursor c(arena, input, Span::call_site());
  auto e = parse_all(c, parse_expr);
  ASSERT_TRUE(e.ok());
  parenthesize_grouped_operands(arena, **e);
  TokenStream out = to_tokens(**e);
  ASSERT_TRUE(out[0].is_group(Delimiter::Parenthesis));
  EXPECT_EQ(out[0].span(), input[0].span());
  EXPECT_EQ(out[0].span_open(), input[0].span_open());
  EXPECT_EQ(out[0].span_close(), input[0].span_close());
  EXPECT_EQ(out[0].stream().begin(), input[0].stream().begin());
}

}  // namespace
}  // namespace wendle::syntax

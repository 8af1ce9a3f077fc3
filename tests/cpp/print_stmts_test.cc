// Statements printed to be read without their invisible delimiters: a block
// (`$[...]` marks an invisible group) is parsed, its statements printed by
// `print_stmts_separated`, the invisible groups among them dropped, and the
// result parsed again as a block of its own. That must succeed, with the
// same statements, the `;` added only where a boundary needs one, and the
// last expression still the value. Without invisible groups the statements
// print exactly as they came.
#include <gtest/gtest.h>

#include "expr_test_util.h"
#include "syntax/print.h"

namespace wendle::syntax {
namespace {

// `s` with every invisible group at its top level replaced by its contents,
// as a reader that drops those delimiters sees it.
void drop_invisible(const TokenStream& s, TokenStreamBuilder& out) {
  for (const TokenTree& t : s) {
    if (t.is_group(Delimiter::None))
      drop_invisible(t.stream(), out);
    else
      out.push(t);
  }
}

// The block `text` rebuilt from its separated statements, groups dropped,
// parsed again and described; or what went wrong.
std::string reparse_separated(std::string_view text) {
  SourceMap map;
  auto lexed = lex(text, map);
  if (!lexed.ok()) return "lex error: " + lexed.error().message();
  TokenStream input = testing::with_invisible_groups(*lexed);
  Arena arena;
  Cursor c(arena, input, Span::call_site());
  auto block = parse_all(c, [](Cursor& k) { return parse_block(k); });
  if (!block.ok()) return "error: " + block.error().message();
  TokenStreamBuilder printed;
  print_stmts_separated((*block)->stmts, printed);
  TokenStreamBuilder flat;
  drop_invisible(std::move(printed).build(), flat);
  TokenStream rebuilt({TokenTree::group(Delimiter::Brace, std::move(flat).build(), Span::call_site())});
  Cursor again(arena, rebuilt, Span::call_site());
  auto reparsed = parse_all(again, [](Cursor& k) { return parse_block(k); });
  if (!reparsed.ok()) return "reparse error: " + reparsed.error().message() + " in " + testing::compact(rebuilt);
  return testing::describe(**reparsed);
}

struct Case {
  std::string_view input;
  std::string_view expected;  // the re-parsed block's S-expression
};

TEST(PrintStmtsSeparated, FragmentsGetTheBoundariesTheirGroupsStoodFor) {
  const Case cases[] = {
      // A `let` that ended with its group gets its `;`, also as the last statement.
      {"{ $[let x = 1] $[let y: u8 = x] }", "{(let x 1) (let y:u8 x)}"},
      {"{ $[let x = 1] }", "{(let x 1)}"},
      {"{ $[let Some(x) = o else { return }] f() }", "{(let Some(x) o else {(return)}) (call f)}"},
      {"{ $[#[allow(unused)] let x = 1] x }", "{(let x 1) x}"},
      // An expression statement followed by another statement gets its `;`.
      {"{ $[f()] let y = 2; }", "{(call f); (let y 2)}"},
      {"{ $[f()] $[g()] }", "{(call f); (call g)}"},
      {"{ $[println!(\"a\")] $[let y = 2] y }", "{(mac println); (let y 2) y}"},
      {"{ $[a = 1] $[fn g() {}] }", "{(= a 1); (fn)}"},
      // The last expression stays the value.
      {"{ $[let x = 1] $[x + 1] }", "{(let x 1) (+ x 1)}"},
      {"{ f(); $[g()] }", "{(call f); (call g)}"},
      // A `;` already there is not doubled.
      {"{ $[f()]; g() }", "{(call f); (call g)}"},
      {"{ $[f()] $[;] g() }", "{(call f); (call g)}"},
      {"{ $[let x = 1]; x }", "{(let x 1) x}"},
      {"{ $[let x = 1] $[;] x }", "{(let x 1) x}"},
      // What ends by itself takes nothing: block-like expressions, braced
      // macro calls, items, empty statements.
      {"{ $[if a {}] $[g()] }", "{(if a {}) (call g)}"},
      {"{ $[{ f() }] g() }", "{{(call f)} (call g)}"},
      {"{ $['a: loop {}] x }", "{'a:(loop {}) x}"},
      {"{ $[match x { _ => {} }] x }", "{(match x [_ => {}]) x}"},
      {"{ $[m! {}] x }", "{(mac m) x}"},
      {"{ $[fn g() {}] x }", "{(fn) x}"},
      {"{ $[struct S;] x }", "{(item) x}"},
      {"{ $[;] x }", "{; x}"},
      // Statements outside groups are left as they are.
      {"{ let x = 1; if x > 0 {} f(); x }", "{(let x 1) (if (> x 0) {}) (call f); x}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(reparse_separated(c.input), c.expected);
  }
}

TEST(PrintStmtsSeparated, WithoutInvisibleGroupsPrintsExactly) {
  const std::string_view texts[] = {
      "{ let x = 1; f(); if x > 0 {} m! {} ; x }",
      "{ fn g() {} struct S; loop {} g() }",
      "{ let Some(x) = o else { return }; x }",
  };
  for (std::string_view text : texts) {
    SCOPED_TRACE(text);
    SourceMap map;
    auto lexed = lex(text, map);
    ASSERT_TRUE(lexed.ok());
    Arena arena;
    Cursor c(arena, *lexed, Span::call_site());
    auto block = parse_all(c, [](Cursor& k) { return parse_block(k); });
    ASSERT_TRUE(block.ok()) << block.error().message();
    TokenStreamBuilder separated, exact;
    print_stmts_separated((*block)->stmts, separated);
    for (const Stmt* s : (*block)->stmts) print(*s, exact);
    EXPECT_TRUE(same_tokens(std::move(separated).build(), std::move(exact).build()));
    EXPECT_TRUE(same_tokens(to_tokens(*block), *lexed));
  }
}

}  // namespace
}  // namespace wendle::syntax

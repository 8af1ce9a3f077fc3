// Level arguments: every written form, the unknown-level and three-item
// errors with their positions, and the tokens a level is emitted as.
#include <gtest/gtest.h>

#include "attr/level.h"
#include "attr_test_util.h"
#include "expand/record_tokens.h"

namespace wendle::attr {
namespace {

using testing::args_outcome;
using testing::Parsed;

// The message for a string or integer that was read but names no level.
constexpr std::string_view kUnknown =
    "unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", \"warn\", or \"error\", or a number 1-5";
// The message for a value that can't begin any of the accepted forms.
constexpr std::string_view kThreeItems = "expected one of: string literal, integer literal, identifier";

std::string unknown_at(std::string_view where) {
  return "error: " + std::string(kUnknown) + " @ " + std::string(where);
}
// At the top level no closing delimiter follows the last token, so an error at the end falls back
// to the call site and gains the end-of-input prefix.
std::string unknown_at_end() { return "error: unexpected end of input, " + std::string(kUnknown) + " @ call_site"; }
std::string three_items_at(std::string_view where) {
  return "error: " + std::string(kThreeItems) + " @ " + std::string(where);
}

struct Case {
  std::string_view args;
  // Owned, unlike `args`, because the helpers above return temporary strings; a view of one would
  // dangle once the table is built.
  std::string outcome;
};

// Strings are matched without regard to ASCII case and after their escapes are decoded: `\x64ebug`
// is `debug`. Integers count by value, whatever their base, underscores or suffix, so
// `0x0_5_usize` is 5 and gives Error. An identifier starts a path, which is kept as a path and not
// matched against the level names, so `MY_LEVEL` is accepted.
TEST(Level, ReadsStringsIntegersAndPaths) {
  const Case cases[] = {
      {"level = \"INFO\"", "level=Info"},
      {"level = \"Info\"", "level=Info"},
      {"level = \"info\"", "level=Info"},
      {"level = \"trace\"", "level=Trace"},
      {"level = \"DeBuG\"", "level=Debug"},
      {"level = \"warn\"", "level=Warn"},
      {"level = \"ERROR\"", "level=Error"},
      {"level = r\"warn\"", "level=Warn"},
      {"level = r#\"Error\"#", "level=Error"},
      {R"(level = "\x64ebug")", "level=Debug"},
      {R"(level = "\u{74}race")", "level=Trace"},
      {"level = 1", "level=Trace"},
      {"level = 2", "level=Debug"},
      {"level = 3", "level=Info"},
      {"level = 4", "level=Warn"},
      {"level = 5", "level=Error"},
      {"level = 0x3", "level=Info"},
      {"level = 0b11", "level=Info"},
      {"level = 0o3", "level=Info"},
      {"level = 3u64", "level=Info"},
      {"level = 3u8", "level=Info"},
      {"level = 0_3", "level=Info"},
      {"level = 0x0_5_usize", "level=Error"},
      {"level = Level::DEBUG", "level=Path(Level :: DEBUG)"},
      {"level = MY_LEVEL", "level=Path(MY_LEVEL)"},
      {"level = r#type", "level=Path(r#type)"},
      {"level = levels::VERBOSE, skip_all", "level=Path(levels :: VERBOSE) skip_all"},
      {"level = a::b::C skip_all", "level=Path(a :: b :: C) skip_all"},
      // The level ends with its value; what follows is read by the main loop.
      {"level = \"debug\" \"x\"", "level=Debug name=\"x\""},
      {"level = 3 x", "level=Info unrecognized=[x]"},
  };
  for (const Case& c : cases) EXPECT_EQ(args_outcome(c.args), c.outcome) << "args: " << c.args;
}

TEST(Level, RefusesUnknownNamesAndNumbersAtTheTokenAfterTheLiteral) {
  const Case cases[] = {
      {"level = \"verbose\"", unknown_at_end()},
      {"level = \"verbose\", skip_all", unknown_at(",")},
      {"level = \"verbose\" skip_all", unknown_at("skip_all")},
      {"level = \"\u0130nfo\"", unknown_at_end()},
      {"level = \"info \"", unknown_at_end()},
      {"level = \"\"", unknown_at_end()},
      {"level = 0", unknown_at_end()},
      {"level = 6", unknown_at_end()},
      {"level = 6, skip_all", unknown_at(",")},
      {"level = -1", unknown_at_end()},
      {"level = - 3 x", unknown_at("x")},
      {"level = -0x3", unknown_at_end()},
      {"level = 18446744073709551615", unknown_at_end()},
      // 2^64 + 3 does not fit in 64 bits; it must not wrap round to 3.
      {"level = 18446744073709551619", unknown_at_end()},
      {"level = 0x10000000000000003", unknown_at_end()},
  };
  for (const Case& c : cases) EXPECT_EQ(args_outcome(c.args), c.outcome) << "args: " << c.args;
}

// Here the value is refused where it starts, so `-2.0` is reported at the minus sign, not at the
// number. Keywords such as `self` and `crate` can't start a level path, nor can a leading `::`.
// Once a first identifier has been read the value is a path, and a missing segment gets the
// identifier message instead.
TEST(Level, RefusesOtherValuesAtTheOffendingToken) {
  const Case cases[] = {
      {"level = 2.0", three_items_at("2.0")},
      {"level = 1e3", three_items_at("1e3")},
      {"level = -2.0", three_items_at("-")},
      {"level = - x", three_items_at("-")},
      {"level = true", three_items_at("true")},
      {"level = false", three_items_at("false")},
      {"level = crate::MY_LEVEL", three_items_at("crate")},
      {"level = self::L", three_items_at("self")},
      {"level = super::L", three_items_at("super")},
      {"level = Self", three_items_at("Self")},
      {"level = _", three_items_at("_")},
      {"level = ::wendle::Level::INFO", three_items_at(":")},
      {"level = (3)", three_items_at("(")},
      {"level = [\"info\"]", three_items_at("[")},
      {"level = b\"info\"", three_items_at("b\"info\"")},
      {"level = 'c'", three_items_at("'c'")},
      {"level = , skip_all", three_items_at(",")},
      // A path ends with a segment, never with `::`.
      {"level = Level::", "error: unexpected end of input, expected identifier @ call_site"},
      {"level = Level::, skip_all", "error: expected identifier @ ,"},
      {"level = a::*", "error: expected identifier @ *"},
      {"level: \"info\"", "error: expected `=` @ :"},
      {"level \"info\"", "error: expected `=` @ \"info\""},
  };
  for (const Case& c : cases) EXPECT_EQ(args_outcome(c.args), c.outcome) << "args: " << c.args;
}

// A macro can hand over a negative number as one literal token.
TEST(Level, RefusesANegativeLiteralToken) {
  // Built by hand so that the sign sits inside the literal's text instead of in a separate `-`
  // token. The trailing `x` gives the error a token to land on, and the numbered spans tell it
  // apart from the literal.
  const TokenStream tokens({TokenTree::ident("level", Span::input(0)),
                            TokenTree::punct('=', syntax::Spacing::Alone, Span::input(1)),
                            TokenTree::literal("-3", Span::input(2)), TokenTree::ident("x", Span::input(3))});
  syntax::Arena arena;
  auto r = parse_instrument_args(arena, tokens);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), kUnknown);
  // Span 3 is `x`, the token after the literal, the same place as for `- 3 x` written as two
  // tokens.
  EXPECT_EQ(r.error().start(), Span::input(3));
}

// A named level is built from new tokens, the same for `5` as for any other spelling of Error,
// while a path gives back the user's tokens.
TEST(Level, EmitsNamedLevelsAtTheCallSiteAndPathsAsWritten) {
  struct Row {
    std::string_view args;
    std::string_view emitted;
  };
  const Row rows[] = {
      {"level = 1", ":: wendle :: Level :: TRACE"},
      {"level = \"debug\"", ":: wendle :: Level :: DEBUG"},
      {"level = 0x3", ":: wendle :: Level :: INFO"},
      {"level = \"Warn\"", ":: wendle :: Level :: WARN"},
      {"level = 5", ":: wendle :: Level :: ERROR"},
      {"level = VERBOSE", "`VERBOSE`"},
      {"level = my::levels::VERBOSE", "`my` `:``:` `levels` `:``:` `VERBOSE`"},
      {"level = Levels::<u8>::X", "`Levels` `:``:``<` `u8` `>``:``:` `X`"},
  };
  for (const Row& r : rows) {
    Parsed p(r.args);
    ASSERT_TRUE(p.args().ok()) << r.args << ": " << p.args().error().message();
    // The level is optional even after a successful parse, so it is checked before the
    // dereference.
    ASSERT_TRUE(p.args()->level);
    // `describe` is used because the backquotes show whose tokens these are; plain text would look
    // alike for both kinds.
    EXPECT_EQ(p.describe(expand::level_tokens(*p.args()->level)), r.emitted) << r.args;
  }
}

}  // namespace
}  // namespace wendle::attr

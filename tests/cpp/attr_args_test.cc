// The main loop of the argument grammar: keywords, repeats, unrecognised
// input, end-of-stream positions and leftovers in nested groups.
#include <gtest/gtest.h>

#include "attr/kw.h"
#include "attr/lookahead.h"
#include "attr_test_util.h"
#include "expand/record_tokens.h"

namespace wendle::attr {
namespace {

using testing::args_outcome;
using testing::Parsed;

// One row of the grammar tables: the argument text and the one-line rendering that `args_outcome`
// must give. Recorded arguments print in a fixed order, not source order, so `"work", level =
// "debug"` gives `level=Debug name="work"`. A failure prints as `error: message @ token`, where
// `#2` picks the second token with that text, and `call_site` stands for the end of the top-level
// stream.
struct Case {
  std::string_view args;
  std::string_view outcome;
};

// Uses `EXPECT_EQ` rather than an assertion that returns, so one wrong row does not hide the rows
// after it; the argument text is printed to tell which row failed.
void expect_outcomes(std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(args_outcome(c.args), c.outcome) << "args: " << c.args;
}

// Checks that a keyword matches by exact text, that `peek` and a failed `parse` leave the cursor
// where it was, and that a successful `parse` consumes exactly one token.
TEST(Keyword, TestsParsesAndDisplays) {
  // The list is written by hand, so a new keyword is covered here only once its address is added.
  const kw::Keyword* all[] = {&kw::name, &kw::target,   &kw::parent, &kw::follows_from, &kw::level,
                              &kw::skip, &kw::skip_all, &kw::fields, &kw::err,          &kw::ret};
  for (const kw::Keyword* k : all) {
    std::string text(k->text());
    EXPECT_EQ(k->display(), "`" + text + "`");
    // Near misses made from the keyword: for `name` they are `r#name`, `name_` and `Name`. The
    // capital is computed by ASCII offset, which needs the text to start with a lower-case letter.
    for (std::string other :
         {"r#" + text, text + "_", std::string(1, static_cast<char>(text[0] - 'a' + 'A')) + text.substr(1)}) {
      // The extra `x` keeps the stream from ending right after the near miss; the error must still
      // point at the near miss itself.
      Parsed p(other + " x");
      syntax::Cursor c(p.arena(), p.tokens(), Span::call_site());
      EXPECT_FALSE(k->peek(c)) << other;
      auto r = k->parse(c);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(p.error_outcome(r.error()), "error: expected `" + text + "` @ " + other);
      // A refused keyword must not consume anything, or an alternative tried next on the same
      // cursor would start one token too late.
      EXPECT_EQ(c.position(), 0u);
    }
    Parsed p(text);
    syntax::Cursor c(p.arena(), p.tokens(), Span::call_site());
    EXPECT_TRUE(k->peek(c));
    EXPECT_EQ(c.position(), 0u);
    ASSERT_TRUE(k->parse(c).ok());
    EXPECT_TRUE(c.eof());
    // The cursor is now exhausted, so the same call fails differently: the message gains the
    // `unexpected end of input` prefix, and the position is the end span given to the cursor when
    // it was built.
    auto at_end = k->parse(c);
    ASSERT_FALSE(at_end.ok());
    EXPECT_EQ(p.error_outcome(at_end.error()), "error: unexpected end of input, expected `" + text + "` @ call_site");
  }
}

// The wording depends on how many alternatives failed: one is named alone, two are joined by `or`,
// and three or more become a list after `one of:`. The message is checked twice, from
// `expected_message` directly and through a `Lookahead` that gathers the same alternatives.
TEST(Lookahead, BuildsTheMessageFromFailedAlternatives) {
  struct Row {
    std::vector<std::string_view> alternatives;
    std::string_view message;
  };
  // One row for each of the three wordings.
  const Row rows[] = {
      {{"`a`"}, "expected `a`"},
      {{"`,`", "`)`"}, "expected `,` or `)`"},
      {{kStringLiteral, kIntegerLiteral, kIdentifier}, "expected one of: string literal, integer literal, identifier"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(expected_message(r.alternatives), r.message);
    Parsed p("x");
    syntax::Cursor c(p.arena(), p.tokens(), Span::call_site());
    Lookahead look(c);
    for (std::string_view a : r.alternatives) EXPECT_FALSE(look.test(false, a));
    // A successful test returns true and leaves no trace in the error, which the exact comparison
    // below confirms: this name must be absent from the message.
    EXPECT_TRUE(look.test(true, "`never listed`"));
    EXPECT_EQ(p.error_outcome(look.error()), "error: " + std::string(r.message) + " @ x");
  }
}

// Commas are optional separators and stray ones are skipped. `err` and `ret` may repeat, with the
// last one winning: `ret(Display), ret` ends as `ret()`. An empty `skip()` does not count as
// given, so a later `skip(a)` or `skip_all` is still accepted. String literals keep their source
// spelling, raw prefix included.
TEST(ArgsGrammar, AcceptsEveryArgumentInAnyOrderWithOrWithoutCommas) {
  const Case cases[] = {
      {.args = "", .outcome = "empty"},
      {.args = ", , ,", .outcome = "empty"},
      {.args = R"("work", level = "debug")", .outcome = R"(level=Debug name="work")"},
      {.args = R"(name = "a")", .outcome = R"(name="a")"},
      {.args = R"(name = r"raw", target = r#"t"#)", .outcome = R"(name=r"raw" target=r#"t"#)"},
      {.args = "name = WORK_NAME", .outcome = "name=ident:WORK_NAME"},
      {.args = "name = r#type", .outcome = "name=ident:r#type"},
      {.args = "target = NET_TARGET", .outcome = "target=ident:NET_TARGET"},
      {.args = R"(skip_all level = "info")", .outcome = "level=Info skip_all"},
      {.args = ", , skip_all, ,", .outcome = "skip_all"},
      {.args = R"(target = "t", parent = None, follows_from = links)",
       .outcome = R"(target="t" parent=None follows_from=links)"},
      {.args = "parent = a.b(c, d), follows_from = [x, y]", .outcome = "parent=a . b (c , d) follows_from=[x , y]"},
      {.args = "err, err(Debug)", .outcome = "err(Debug)"},
      {.args = "ret(Display), ret", .outcome = "ret()"},
      {.args = R"(err(level = "warn") ret(Debug))", .outcome = "err(level=Warn) ret(Debug)"},
      {.args = "skip(), skip(a)", .outcome = "skip=[a]"},
      {.args = "skip(), skip_all", .outcome = "skip_all"},
      {.args = "skip(b, a)", .outcome = "skip=[b,a]"},
      {.args = "fields()", .outcome = "fields=0"},
      {.args = "fields(a, b = 1)", .outcome = "fields=2"},
      {.args = R"(level = 2 name = "n" target = t skip(x) fields(y) err ret)",
       .outcome = R"(level=Debug name="n" target=ident:t skip=[x] fields=1 err() ret())"},
      // The string-literal attempt consumes any literal, a negative number
      // included, before the identifier is sought.
      {.args = "name = -1 x", .outcome = "name=ident:x"},
      {.args = "name = 'c' x", .outcome = "name=ident:x"},
      {.args = "name = false x", .outcome = "name=ident:x"},
  };
  expect_outcomes(cases);
}

// The repeat check runs before the value is parsed, so `level = 1, level` blames the second
// `level` rather than its missing `=`. A bare string literal fills the same slot as `name`,
// whichever comes first. Unlike an empty `skip()`, an empty `fields()` does count as given, and
// `skip_all, skip()` is refused although `skip(), skip_all` is accepted.
TEST(ArgsGrammar, RefusesRepeatsAtTheRepeatedKeywordBeforeConsumingIt) {
  const Case cases[] = {
      {.args = R"(name = "a", "b")", .outcome = "error: expected only a single `name` argument @ \"b\""},
      {.args = R"("a", name = "b")", .outcome = "error: expected only a single `name` argument @ name"},
      {.args = R"("a" "b")", .outcome = "error: expected only a single `name` argument @ \"b\""},
      {.args = R"(name = "a", name)", .outcome = "error: expected only a single `name` argument @ name#2"},
      {.args = "target = a target = b", .outcome = "error: expected only a single `target` argument @ target#2"},
      {.args = "parent = a, parent = b", .outcome = "error: expected only a single `parent` argument @ parent#2"},
      {.args = "follows_from = a, follows_from",
       .outcome = "error: expected only a single `follows_from` argument @ follows_from#2"},
      {.args = "level = 1, level = 2", .outcome = "error: expected only a single `level` argument @ level#2"},
      {.args = "level = 1, level", .outcome = "error: expected only a single `level` argument @ level#2"},
      {.args = "skip(a), skip(b)", .outcome = "error: expected only a single `skip` argument @ skip#2"},
      {.args = "skip(a), skip", .outcome = "error: expected only a single `skip` argument @ skip#2"},
      {.args = "skip_all, skip(a)", .outcome = "error: expected either `skip` or `skip_all` argument @ skip"},
      {.args = "skip_all, skip()", .outcome = "error: expected either `skip` or `skip_all` argument @ skip"},
      {.args = "skip(a), skip_all", .outcome = "error: expected either `skip` or `skip_all` argument @ skip_all"},
      {.args = "skip_all skip_all", .outcome = "error: expected only a single `skip_all` argument @ skip_all#2"},
      {.args = "fields(), fields(a)", .outcome = "error: expected only a single `fields` argument @ fields#2"},
      {.args = "fields() fields", .outcome = "error: expected only a single `fields` argument @ fields#2"},
  };
  expect_outcomes(cases);
}

// Parsing resumes right after each unrecognised token tree, so later arguments still take effect:
// in `Name = "x"` the first two tokens are recorded and `"x"` is then read as the bare name. A
// group counts as one tree and is shown by its opening delimiter. Only parentheses belong to `err`
// and `ret`; other brackets after them are left over as unrecognised input.
TEST(ArgsGrammar, RecordsUnrecognizedInputOneTokenTreeAtATime) {
  const Case cases[] = {
      {.args = "foo = 1", .outcome = "unrecognized=[foo,=,1]"},
      {.args = "foo(a, b)", .outcome = "unrecognized=[foo,(]"},
      {.args = "a::b", .outcome = "unrecognized=[a,:,:#2,b]"},
      {.args = R"(Name = "x")", .outcome = R"(name="x" unrecognized=[Name,=])"},
      {.args = R"(r#name = "x")", .outcome = R"(name="x" unrecognized=[r#name,=])"},
      {.args = "err = x", .outcome = "err() unrecognized=[=,x]"},
      {.args = "err[Debug]", .outcome = "err() unrecognized=[[]"},
      {.args = "ret{Debug}", .outcome = "ret() unrecognized=[{]"},
      {.args = "skip_all(a)", .outcome = "skip_all unrecognized=[(]"},
      {.args = "true 42 -1.5 b\"x\" 'c' c\"x\"", .outcome = "unrecognized=[true,42,-,1.5,b\"x\",'c',c\"x\"]"},
      {.args = "SKIP_ALL, Level = 3, _", .outcome = "unrecognized=[SKIP_ALL,Level,=,3,_]"},
      {.args = "#[x] skip_all", .outcome = "skip_all unrecognized=[#,[]"},
  };
  expect_outcomes(cases);
}

// Because a literal that is not a string is consumed before the identifier is sought, the error
// lands after it: `name = 42, skip_all` blames the comma, not `42`. A `-` with no number behind it
// is no literal and is blamed itself. In `name == x` the first `=` is accepted and the second is
// the error.
TEST(ArgsGrammar, ValuesOfNameAndTarget) {
  const Case cases[] = {
      {.args = "name", .outcome = "error: expected `=` @ call_site"},
      {.args = R"(name "x")", .outcome = "error: expected `=` @ \"x\""},
      {.args = "target, skip_all", .outcome = "error: expected `=` @ ,"},
      {.args = "name =", .outcome = "error: unexpected end of input, expected identifier @ call_site"},
      {.args = "name = 42", .outcome = "error: unexpected end of input, expected identifier @ call_site"},
      {.args = "name = 42, skip_all", .outcome = "error: expected identifier @ ,"},
      {.args = "name = true", .outcome = "error: unexpected end of input, expected identifier @ call_site"},
      {.args = "target = -1", .outcome = "error: unexpected end of input, expected identifier @ call_site"},
      {.args = "target = b\"x\" , skip_all", .outcome = "error: expected identifier @ ,"},
      {.args = "name = - x", .outcome = "error: expected identifier @ -"},
      {.args = "name = self", .outcome = "error: expected identifier, found keyword `self` @ self"},
      {.args = "target = crate::x", .outcome = "error: expected identifier, found keyword `crate` @ crate"},
      {.args = "name = (a)", .outcome = "error: expected identifier @ ("},
      {.args = "name == x", .outcome = "error: expected identifier @ =#2"},
  };
  expect_outcomes(cases);
}

// Commas inside parentheses belong to the expression, and so does an assignment, as in `x = y`.
// The value also ends where the expression can go no further: `a b` yields `a`, and `b` goes back
// to the main loop as unrecognised input.
TEST(ArgsGrammar, ExpressionValuesEndBeforeATopLevelComma) {
  const Case cases[] = {
      {.args = "parent = a, skip_all", .outcome = "parent=a skip_all"},
      {.args = "parent = f(a, b), follows_from = x = y", .outcome = "parent=f (a , b) follows_from=x = y"},
      {.args = "follows_from = a b", .outcome = "follows_from=a unrecognized=[b]"},
      {.args = "parent =", .outcome = "error: unexpected end of input, expected expression @ call_site"},
      {.args = "parent = , skip_all", .outcome = "error: expected expression @ ,"},
      {.args = "follows_from", .outcome = "error: expected `=` @ call_site"},
      {.args = "parent x", .outcome = "error: expected `=` @ x"},
  };
  expect_outcomes(cases);
}

// A leftover is remembered while the loop goes on and is reported only if nothing else ends the
// parse with an error. In `err(Debug, level = "warn", x)` the format and the level are both taken,
// so the second comma is the first token nobody consumed, hence `,#2`.
TEST(ArgsGrammar, ReportsLeftoversInNestedGroupsOnlyAtTheEnd) {
  const Case cases[] = {
      {.args = R"(err(Debug, level = "warn", x))", .outcome = "error: unexpected token, expected `)` @ ,#2"},
      {.args = "fields({ K extra } = 1)", .outcome = "error: unexpected token, expected `}` @ extra"},
      // Only the first leftover is reported.
      {.args = "err(Debug, level = 1, x) ret(Display, level = 2, y)",
       .outcome = "error: unexpected token, expected `)` @ ,#2"},
      {.args = "fields({ K extra } = 1), err(Debug, level = 1, x)",
       .outcome = "error: unexpected token, expected `}` @ extra"},
      {.args = "err(Debug, level = 1, x), fields({ K extra } = 1)",
       .outcome = "error: unexpected token, expected `)` @ ,#2"},
      // An error that ends the parse comes first, even after the leftover.
      {.args = R"(err(Debug, level = 1, x), name = "a", name = "b")",
       .outcome = "error: expected only a single `name` argument @ name#2"},
      {.args = "err(Debug, level = 1, x) skip",
       .outcome = "error: unexpected end of input, expected parentheses @ call_site"},
      // Unrecognised input does not end the parse; the leftover still counts.
      {.args = "err(Display, level = 1 2) foo", .outcome = "error: unexpected token, expected `)` @ 2"},
  };
  expect_outcomes(cases);
}

// Running out of tokens inside a group blames its closing delimiter, while at the top level it
// blames `call_site`. A missing `=` keeps its plain message without the end-of-input prefix. In
// `ret(level = 9)` the number is already consumed when its range is checked, so the error points
// at `)` instead of `9`.
TEST(ArgsGrammar, ErrorsAtTheEndOfAStreamPointAtItsEnd) {
  const Case cases[] = {
      {.args = "level", .outcome = "error: expected `=` @ call_site"},
      {.args = "level =",
       .outcome = "error: unexpected end of input, expected one of: string literal, integer literal, identifier @ "
                  "call_site"},
      {.args = "skip", .outcome = "error: unexpected end of input, expected parentheses @ call_site"},
      {.args = "fields", .outcome = "error: unexpected end of input, expected parentheses @ call_site"},
      {.args = "err(level)", .outcome = "error: expected `=` @ )"},
      {.args = "err(level =)",
       .outcome = "error: unexpected end of input, expected one of: string literal, integer literal, identifier @ )"},
      {.args = "err(Debug,)", .outcome = "error: unexpected end of input, expected only a single format argument @ )"},
      {.args = "ret(level = 9)",
       .outcome = std::string_view("error: unexpected end of input, unknown verbosity level, "
                                   "expected one of \"trace\", \"debug\", \"info\", \"warn\", "
                                   "or \"error\", or a number 1-5 @ )")},
      {.args = "fields(a.)", .outcome = "error: unexpected end of input, expected ident @ )"},
      {.args = "fields(?)", .outcome = "error: unexpected end of input, expected ident @ )"},
  };
  expect_outcomes(cases);
}

// Checks the defaults used when an argument is absent, level `INFO` and a `module_path!()` target,
// and that given values override them.
TEST(InstrumentArgs, LevelAndTargetAccessors) {
  // In the expected text, tokens carried over from the arguments stand in backquotes and generated
  // ones do not. Hence `level = "debug"` becomes a plain generated path, whereas `my::LEVEL` is
  // passed through token by token.
  struct Row {
    std::string_view args;
    std::string_view level;   // the span's level, emitted
    std::string_view target;  // the span's target, emitted
  };
  const Row rows[] = {
      {.args = "", .level = ":: wendle :: Level :: INFO", .target = "module_path ! ()"},
      {.args = R"(level = "debug", target = "net")", .level = ":: wendle :: Level :: DEBUG", .target = "`\"net\"`"},
      {.args = "level = my::LEVEL, target = NET_TARGET", .level = "`my` `:``:` `LEVEL`", .target = "`NET_TARGET`"},
  };
  for (const Row& r : rows) {
    Parsed p(r.args);
    // Stops the test on a parse failure, since the lines below dereference the result.
    ASSERT_TRUE(p.args().ok()) << r.args;
    EXPECT_EQ(p.describe(expand::level_tokens(p.args()->span_level())), r.level) << r.args;
    EXPECT_EQ(p.describe(expand::target_tokens(*p.args())), r.target) << r.args;
  }
}

// The record is read only once parsed, so a copy sharing its nodes is safe
// (an `impl` block shares one record among its methods).
static_assert(std::is_copy_constructible_v<InstrumentArgs> && std::is_move_constructible_v<InstrumentArgs>);

}  // namespace
}  // namespace wendle::attr

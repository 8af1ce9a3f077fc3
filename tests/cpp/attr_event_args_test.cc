// The options of `err` and `ret`.
#include <gtest/gtest.h>

#include "attr/event_args.h"
#include "attr/level.h"
#include "attr_test_util.h"
#include "expand/record_tokens.h"

namespace wendle::attr {
namespace {

using testing::args_outcome;
using testing::Parsed;

// One row: the attribute's argument text and the summary `args_outcome` gives for it. An error
// reads `error: message @ token`, and `#2` means the token's second occurrence, so in `err(Debug,
// level = 1, fmt)` the position `,#2` is the comma before `fmt`.
struct Case {
  std::string_view args;
  std::string_view outcome;
};

// Either option may come first, but the summary puts the format before the level. One leading
// comma is skipped, and a lone level may be followed by a comma. Only a parenthesised group is
// read as options: after `err[Debug]` the event has none, and the leftover group is listed as
// unrecognized by its opening delimiter.
TEST(EventArgs, ReadsAtMostTwoOptions) {
  const Case cases[] = {
      {"err", "err()"},
      {"err()", "err()"},
      {"ret", "ret()"},
      {"err(Debug)", "err(Debug)"},
      {"ret(Display)", "ret(Display)"},
      {"err(level = \"warn\")", "err(level=Warn)"},
      {"err(Debug, level = \"warn\")", "err(Debug,level=Warn)"},
      {"err(level = \"warn\", Debug)", "err(Debug,level=Warn)"},
      {"err(level = \"warn\",)", "err(level=Warn)"},
      {"err(,)", "err()"},
      {"err(, Debug)", "err(Debug)"},
      {"err(, level = 1)", "err(level=Trace)"},
      {"ret(Debug, level = Level::TRACE)", "ret(Debug,level=Path(Level :: TRACE))"},
      {"err(level = 2) ret(level = 4)", "err(level=Debug) ret(level=Warn)"},
      {"err = x", "err() unrecognized=[=,x]"},
      {"err[Debug]", "err() unrecognized=[[]"},
      {"ret{Display}", "ret() unrecognized=[{]"},
  };
  for (const Case& c : cases) EXPECT_EQ(args_outcome(c.args), c.outcome) << "args: " << c.args;
}

// What may follow depends on the first option. After a format and a comma, anything but `level`
// gets the single-format message, even the closing parenthesis in `err(Debug,)`. After a level and
// a comma, a second `level` has its own message, while `self` is met by the demand for `)`.
TEST(EventArgs, RefusesBadOptions) {
  const Case cases[] = {
      {"err(Debug, Display)", "error: expected only a single format argument @ Display"},
      {"err(Debug, self)", "error: expected only a single format argument @ self"},
      {"err(Display, 1)", "error: expected only a single format argument @ 1"},
      {"err(Debug,)", "error: unexpected end of input, expected only a single format argument @ )"},
      {"err(level = 1, level = 2)", "error: expected only a single `level` argument @ level#2"},
      {"err(level = 1, level)", "error: expected only a single `level` argument @ level#2"},
      {"err(debug)", "error: unknown event formatting mode, expected either `Debug` or `Display` @ debug"},
      {"ret(DISPLAY)", "error: unknown event formatting mode, expected either `Debug` or `Display` @ DISPLAY"},
      {"err(Debug, level = 1, fmt)", "error: unexpected token, expected `)` @ ,#2"},
      {"err(\"Debug\")", "error: expected `,` or `)` @ \"Debug\""},
      {"err(self)", "error: expected `,` or `)` @ self"},
      {"err(Debug Display)", "error: expected `,` or `)` @ Display"},
      {"err((Debug))", "error: expected `,` or `)` @ (#2"},
      {"err(level = 1 Debug)", "error: expected `,` or `)` @ Debug"},
      {"err(level = \"nope\")",
       "error: unexpected end of input, unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", "
       "\"warn\", or \"error\", or a number 1-5 @ )"},
      // Nothing is read after the second option, not even a comma.
      {"err(Debug, level = \"warn\",)", "error: unexpected token, expected `)` @ ,#2"},
      {"err(Debug, level = \"warn\", extra)", "error: unexpected token, expected `)` @ ,#2"},
      {"err(level = 1, Display, x)", "error: unexpected token, expected `)` @ ,#2"},
      {"err(level = 1, self)", "error: unexpected token, expected `)` @ self"},
      {"ret(, , )", "error: unexpected token, expected `)` @ ,#2"},
  };
  for (const Case& c : cases) EXPECT_EQ(args_outcome(c.args), c.outcome) << "args: " << c.args;
}

// `level_or` yields the event's own level if one was written and its argument otherwise. With
// `level = 4, err(level = 1), ret(level = 5)` the span's 4 therefore shows up in neither result.
TEST(EventArgs, LevelFallsBackToTheCallersDefault) {
  struct Row {
    std::string_view args;
    std::string_view err_level;  // with `Error` as the default
    std::string_view ret_level;  // with the span's level as the default
  };
  const Row rows[] = {
      {"err, ret", ":: wendle :: Level :: ERROR", ":: wendle :: Level :: INFO"},
      {"level = \"debug\", err, ret", ":: wendle :: Level :: ERROR", ":: wendle :: Level :: DEBUG"},
      {"level = 4, err(level = 1), ret(level = 5)", ":: wendle :: Level :: TRACE", ":: wendle :: Level :: ERROR"},
      {"level = L, err(Debug), ret(Display)", ":: wendle :: Level :: ERROR", "L"},
  };
  for (const Row& r : rows) {
    Parsed p(r.args);
    ASSERT_TRUE(p.args().ok()) << r.args;
    const InstrumentArgs& a = p.args().value();
    // Both events are dereferenced in this loop, so every row has to name `err` and `ret`.
    EXPECT_EQ(syntax::to_string(expand::level_tokens(a.err_event->level_or(Level::named(Level::Kind::Error)))),
              r.err_level)
        << r.args;
    // `span_level()` gives Info when no `level` is written, as the first row shows.
    EXPECT_EQ(syntax::to_string(expand::level_tokens(a.ret_event->level_or(a.span_level()))), r.ret_level) << r.args;
  }
}

}  // namespace
}  // namespace wendle::attr

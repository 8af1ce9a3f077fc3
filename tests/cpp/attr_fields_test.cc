// `skip(...)` and `fields(...)`: their grammars, and the tokens a custom
// field is emitted as (new tokens at the call site, the user's with their
// own spans).
#include <gtest/gtest.h>

#include "attr/fields.h"
#include "attr_test_util.h"
#include "expand/record_tokens.h"
#include "expand/span.h"

namespace wendle::attr {
namespace {

using testing::args_outcome;
using testing::Parsed;

struct Case {
  std::string_view args;
  std::string_view outcome;
};

// Names are compared as written, so `A` and `a` differ, and so do `r#a` and `a`. The error points
// at the first name in reading order that was already seen: `skip(a, b, b, a)` stops at the second
// `b`, although `a` was the first name listed. One trailing comma is fine, but an empty place
// between commas is not.
TEST(Skip, ReadsNamesAndRefusesRepeats) {
  const Case cases[] = {
      {"skip()", "empty"},
      {"skip(a,)", "skip=[a]"},
      {"skip(a, b)", "skip=[a,b]"},
      {"skip(b, a, c)", "skip=[b,a,c]"},
      {"skip(self, r#type)", "skip=[self,r#type]"},
      {"skip(A, a)", "skip=[A,a]"},
      {"skip(r#a, a)", "skip=[r#a,a]"},
      {"skip(a,,b)", "error: expected ident @ ,#2"},
      {"skip(,)", "error: expected ident @ ,"},
      {"skip(a, b, a)", "error: tried to skip the same field twice @ a#2"},
      {"skip(a, a, a)", "error: tried to skip the same field twice @ a#2"},
      {"skip(a, b, b, a)", "error: tried to skip the same field twice @ b#2"},
      // The whole group is read before repeats are looked for.
      {"skip(a, a, 1)", "error: expected ident @ 1"},
      {"skip(a b)", "error: expected `,` @ b"},
      {"skip(a; b)", "error: expected `,` @ ;"},
      {"skip(a.b)", "error: expected `,` @ ."},
      {"skip(\"a\")", "error: expected ident @ \"a\""},
      {"skip({a})", "error: expected ident @ {"},
      {"skip[a]", "error: expected parentheses @ ["},
      {"skip = a", "error: expected parentheses @ ="},
      {"skip, skip_all", "error: expected parentheses @ ,"},
      {"skip", "error: unexpected end of input, expected parentheses @ call_site"},
  };
  for (const Case& c : cases) EXPECT_EQ(args_outcome(c.args), c.outcome) << "args: " << c.args;
}

// The emitted fields, or the error.
std::string fields_outcome(std::string_view args) {
  Parsed p(args);
  return p.outcome([&](const InstrumentArgs& a) -> std::string {
    // Kept apart from the empty string that `fields()` yields, so a missing list can't pass for
    // one that is present but empty.
    if (!a.fields) return "no fields";
    syntax::TokenStreamBuilder out;
    expand::emit_fields(*a.fields, out);
    // `p` also describes the output because it knows the input's spans: backquoted tokens are the
    // user's, bare ones are new at the call site.
    return p.describe(std::move(out).build());
  });
}

// A sigil on the value wins over one on the name, so `%a = ?b` emits `a = ? b`; a sigil on the
// name alone moves to the value. `%` before a value turns into a `display` call, while `?` stays a
// sigil. With no value, a plain name is given `Empty` and a marked one keeps its sigil in front.
// The separating commas are the user's own tokens, a trailing one included.
TEST(Fields, EmitsEachFieldByItsTemplate) {
  const Case cases[] = {
      {"fields()", ""},
      {"fields(a)", "`a` = :: wendle :: field :: Empty"},
      {"fields(?a)", "? `a`"},
      {"fields(%a.b)", "% `a` `.` `b`"},
      {"fields(a = 1, b = %c, d = ?e)", "`a` = `1` `,` `b` = :: wendle :: field :: display ( <moved &> `c` ) `,` `d` = ? `e`"},
      {"fields(?a = b)", "`a` = ? `b`"},
      {"fields(%a = ?b)", "`a` = ? `b`"},
      {"fields(?a = %b)", "`a` = :: wendle :: field :: display ( <moved &> `b` )"},
      {"fields(%a = b)", "`a` = :: wendle :: field :: display ( <moved &> `b` )"},
      {"fields(a.b.c = x)", "`a` `.` `b` `.` `c` = `x`"},
      {"fields({ KEY } = 1)", "{ `KEY` } = `1`"},
      {"fields({ \"a\" } = 1)", "{ `\"a\"` } = `1`"},
      {"fields({ KEY })", "{ `KEY` } = :: wendle :: field :: Empty"},
      {"fields(?{ KEY })", "? { `KEY` }"},
      {"fields(a, b,)", "`a` = :: wendle :: field :: Empty `,` `b` = :: wendle :: field :: Empty `,`"},
      {"fields(self.x = 1, r#type, crate)",
       "`self` `.` `x` = `1` `,` `r#type` = :: wendle :: field :: Empty `,` `crate` = :: wendle :: field :: Empty"},
      {"fields(a = x + 1, b = f(y))", "`a` = `x` `+` `1` `,` `b` = `f` `(` `y` `)`"},
  };
  for (const Case& c : cases) EXPECT_EQ(fields_outcome(c.args), c.outcome) << "args: " << c.args;
}

// Errors inside a group that ends too early point at its closing delimiter: `fields({})` at `}`
// and `fields(a =)` at `)`. Braces must hold exactly one expression, and a name takes at most one
// sigil, so `?%a` fails at the `%`.
TEST(Fields, RefusesBadFieldLists) {
  const Case cases[] = {
      {"fields(a b)", "error: expected `,` @ b"},
      {"fields(a = 1 b)", "error: expected `,` @ b"},
      {"fields(a ?= b)", "error: expected `,` @ ?"},
      {"fields(1 = 2)", "error: expected ident @ 1"},
      {"fields(\"a\" = 1)", "error: expected ident @ \"a\""},
      {"fields(a,,b)", "error: expected ident @ ,#2"},
      {"fields(a..b)", "error: expected ident @ .#2"},
      {"fields(?%a)", "error: expected ident @ %"},
      {"fields{a}", "error: expected parentheses @ {"},
      {"fields", "error: unexpected end of input, expected parentheses @ call_site"},
      {"fields({ KEY extra } = 1)", "error: unexpected token, expected `}` @ extra"},
      {"fields({ KEY extra })", "error: unexpected token, expected `}` @ extra"},
      {"fields({ a, b })", "error: unexpected token, expected `}` @ ,"},
      {"fields({})", "error: unexpected end of input, expected expression @ }"},
      {"fields(a =)", "error: unexpected end of input, expected expression @ )"},
      {"fields(a = , b)", "error: expected expression @ ,"},
  };
  for (const Case& c : cases) EXPECT_EQ(fields_outcome(c.args), c.outcome) << "args: " << c.args;
}

TEST(Fields, KeepsNamesValuesAndCommasAsWritten) {
  Parsed p("fields(a.b = 1, {K}, ?c)");
  ASSERT_TRUE(p.args().ok());
  const Fields& f = *p.args()->fields;
  // The checks below index entries 0 to 2, so a wrong count has to stop the test here.
  ASSERT_EQ(f.entries.size(), 3u);
  std::vector<std::string> dotted;
  // `idents()` leaves out the dots: `a.b` gives just `a` and `b`.
  for (const TokenTree* t : f.entries[0].field.name.idents()) dotted.push_back(p.where(t->span()));
  EXPECT_EQ(dotted, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(f.entries[0].field.kind, FieldKind::Plain);
  EXPECT_EQ(f.entries[1].field.name.kind, FieldName::Kind::Braced);
  // A missing value stays missing in the parsed form; `Empty` is supplied only when the field is
  // emitted.
  EXPECT_FALSE(f.entries[1].field.value);
  EXPECT_EQ(f.entries[2].field.kind, FieldKind::Debug);
  // Both commas must be present before the second one is dereferenced.
  ASSERT_TRUE(f.entries[0].comma && f.entries[1].comma);
  // Each comma is stored with the entry before it, so the second entry holds the second comma of
  // the text and the last entry has none.
  EXPECT_EQ(p.where(f.entries[1].comma->span()), ",#2");
  EXPECT_FALSE(f.entries[2].comma);
}

}  // namespace
}  // namespace wendle::attr

// Argument values handed over as macro fragments: a `$l:literal`, `$e:expr`
// or `$p:path` reaches the attribute inside an invisible group, and every
// value position reads it as the value it holds.
//
// In a case's text, `$( ... )` stands for an invisible group around its
// contents. The group's opening delimiter carries the span of the `$`, so a
// position at the group is named `$`. Every tree gets its preorder number as
// origin, as decoded input does, so a test can tell which input tree a value
// kept.
#include <gtest/gtest.h>

#include <span>

#include "attr_test_util.h"
#include "expand/record_tokens.h"
#include "expand/span.h"
#include "syntax/print.h"

namespace wendle::attr {
namespace {

using syntax::Delimiter;
using testing::Parsed;

enum class Form : uint8_t {
  Grouped,  // `$( ... )` becomes an invisible group
  Written,  // `$( ... )` becomes its contents, as if written out
};

TokenStream regroup(const TokenStream& s, Form form, uint32_t& next) {
  std::vector<TokenTree> out;
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    bool fragment = t.is_punct('$') && i + 1 < s.size() && s[i + 1].is_group(Delimiter::Parenthesis);
    if (!fragment && !t.is_group()) {
      out.push_back(t);
      out.back().set_origin(next++);
      continue;
    }
    const TokenTree& g = fragment ? s[++i] : t;
    uint32_t origin = next++;
    TokenStream contents = regroup(g.stream(), form, next);
    if (fragment && form == Form::Written) {
      out.insert(out.end(), contents.begin(), contents.end());
      continue;
    }
    TokenTree group = TokenTree::group(fragment ? Delimiter::None : g.delimiter(), contents, g.span(),
                                       fragment ? t.span() : g.span_open(), g.span_close());
    group.set_origin(origin);
    out.push_back(std::move(group));
  }
  return TokenStream(std::move(out));
}

// A case's text lexed, its fragments formed, and the arguments parsed.
class Fragments {
 public:
  Fragments(std::string_view text, Form form) : lexed_(text), args_(Error("not parsed", Span())) {
    uint32_t next = 0;
    tokens_ = regroup(lexed_.tokens(), form, next);
    args_ = parse_instrument_args(arena_, tokens_);
  }

  const TokenStream& tokens() const { return tokens_; }
  const Result<InstrumentArgs>& args() const { return args_; }
  std::string outcome() const {
    if (!lexed_.lexed()) return "lex error: " + lexed_.lex_error();
    if (!args_.ok()) return lexed_.error_outcome(args_.error());
    return testing::record_summary(lexed_, args_.value());
  }

 private:
  Parsed lexed_;
  TokenStream tokens_;
  syntax::Arena arena_;
  Result<InstrumentArgs> args_;
};

struct Case {
  std::string_view args;
  std::string_view outcome;
};

// Each case gives its outcome both with its fragments as invisible groups
// and with them written out.
void expect_same_as_written(std::span<const Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Fragments(c.args, Form::Grouped).outcome(), c.outcome) << "grouped: " << c.args;
    EXPECT_EQ(Fragments(c.args, Form::Written).outcome(), c.outcome) << "written: " << c.args;
  }
}

void expect_grouped(std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(Fragments(c.args, Form::Grouped).outcome(), c.outcome) << c.args;
}

constexpr std::string_view kUnknownLevelAtEnd =
    "error: unexpected end of input, unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", "
    "\"warn\", or \"error\", or a number 1-5 @ call_site";

TEST(Fragments, LevelsReadAsTheValueTheyHold) {
  const Case cases[] = {
      {"level = $(\"debug\")", "level=Debug"},
      {"level = $(\"WaRn\")", "level=Warn"},
      {"level = $(r#\"error\"#)", "level=Error"},
      {"level = $(1)", "level=Trace"},
      {"level = $(0x4u8)", "level=Warn"},
      {"level = $($(\"info\"))", "level=Info"},
      {"level = $(Level::DEBUG)", "level=Path(Level :: DEBUG)"},
      {"level = $(MY_LEVEL), skip_all", "level=Path(MY_LEVEL) skip_all"},
      {"level = $($(my::levels::LOUD))", "level=Path(my :: levels :: LOUD)"},
      {"level = $(Levels::<u8>::X)", "level=Path(Levels ::< u8 >:: X)"},
      // The value ends with the fragment; what follows is the main loop's.
      {"level = $(\"debug\") $(\"x\")", "level=Debug name=\"x\""},
      {"level = $(3) x", "level=Info unrecognized=[x]"},
      // Unknown names and numbers are refused at the token after the value.
      {"level = $(\"verbose\")", kUnknownLevelAtEnd},
      {"level = $(6)", kUnknownLevelAtEnd},
      {"level = $(- 3)", kUnknownLevelAtEnd},
      {"level = - $(3)", kUnknownLevelAtEnd},
      {"level = $($(- 1))", kUnknownLevelAtEnd},
      {"level = $(\"verbose\"), skip_all",
       "error: unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", \"warn\", or \"error\", or "
       "a number 1-5 @ ,"},
      {"level = $(0) skip_all",
       "error: unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", \"warn\", or \"error\", or "
       "a number 1-5 @ skip_all"},
  };
  expect_same_as_written(cases);
}

TEST(Fragments, LevelFragmentsThatHoldNoLevelAreRefusedAtTheGroup) {
  constexpr std::string_view kThreeItems = "error: expected one of: string literal, integer literal, identifier @ $";
  const Case cases[] = {
      {"level = $(2.0)", kThreeItems},
      {"level = $(- 2.0)", kThreeItems},
      {"level = $(true)", kThreeItems},
      {"level = $(b\"info\")", kThreeItems},
      {"level = $(self::L)", kThreeItems},
      {"level = $(crate::L)", kThreeItems},
      {"level = $(a + b)", kThreeItems},
      {"level = $(v[0])", kThreeItems},
      {"level = $(Level::)", kThreeItems},
      {"level = $(\"debug\" \"info\")", kThreeItems},
      {"level = $()", kThreeItems},
      {"err(level = $(x.y))", kThreeItems},
      // A path fragment is a whole path: nothing after it joins the level.
      {"level = $(L)::X", "level=Path(L) unrecognized=[:,:#2,X]"},
  };
  expect_grouped(cases);
}

TEST(Fragments, NamesAndTargetsReadAsTheLiteralOrIdentifierTheyHold) {
  const Case cases[] = {
      {"name = $(\"work\")", "name=\"work\""},
      {"$(\"work\"), skip_all", "name=\"work\" skip_all"},
      {"$($(r\"raw\"))", "name=r\"raw\""},
      {"target = $(r#\"net\"#)", "target=r#\"net\"#"},
      {"name = $(WORK), target = $($(NET))", "name=ident:WORK target=ident:NET"},
      {"name = $(r#type)", "name=ident:r#type"},
      {"$(\"a\") level = 2", "level=Debug name=\"a\""},
      // The string-literal attempt takes any literal before the identifier
      // is sought.
      {"name = $(- 1) x", "name=ident:x"},
      {"name = $(true) x", "name=ident:x"},
      {"name = $(42)", "error: unexpected end of input, expected identifier @ call_site"},
      {"target = $(b\"x\"), skip_all", "error: expected identifier @ ,"},
      {"name = $(\"a\"), \"b\"", "error: expected only a single `name` argument @ \"b\""},
      {"\"a\", name = $(\"b\")", "error: expected only a single `name` argument @ name"},
  };
  expect_same_as_written(cases);
}

TEST(Fragments, NameFragmentsThatHoldNoNameAreRefused) {
  const Case cases[] = {
      // A keyword is refused where it stands, inside the group.
      {"name = $(self)", "error: expected identifier, found keyword `self` @ self"},
      {"target = $($(crate))", "error: expected identifier, found keyword `crate` @ crate"},
      {"name = $(a.b)", "error: expected identifier @ $"},
      {"name = $(NAMES::A)", "error: expected identifier @ $"},
      {"name = $()", "error: expected identifier @ $"},
      {"$(\"a\") $(\"b\")", "error: expected only a single `name` argument @ $#2"},
      // A bare non-string literal fragment is no argument.
      {"$(b\"x\") $(1)", "unrecognized=[$,$#2]"},
  };
  expect_grouped(cases);
}

TEST(Fragments, ExpressionsReadAsTheExpressionTheyHold) {
  const Case cases[] = {
      {"parent = $(None), follows_from = $(links)", "parent=None follows_from=links"},
      {"parent = $(a.b(c, d)), skip_all", "parent=a . b (c , d) skip_all"},
      {"follows_from = $([x, y]) $(\"n\")", "name=\"n\" follows_from=[x , y]"},
      {"err(level = $(\"warn\")), ret(Debug, level = $(Level::TRACE))",
       "err(level=Warn) ret(Debug,level=Path(Level :: TRACE))"},
      {"ret(level = $(4), Display)", "ret(Display,level=Warn)"},
      {"err(level = $(\"nope\"))",
       "error: unexpected end of input, unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", "
       "\"warn\", or \"error\", or a number 1-5 @ )#2"},
      {"fields(a = $(x + 1), b = %$(y), c = ?$(\"s\"))", "fields=3"},
      {"fields({ $(KEY) } = $(1))", "fields=1"},
  };
  expect_same_as_written(cases);
}

// Names of parameters and fields are identifiers, which a macro hands over
// bare; an invisible group stands for an expression there and is refused.
TEST(Fragments, SkipAndFieldNamesTakeIdentifiersOnly) {
  const Case cases[] = {
      {"skip($(a))", "error: expected ident @ $"},
      {"fields($(a) = 1)", "error: expected ident @ $"},
      {"err($(Debug))", "error: expected `,` or `)` @ $"},
  };
  expect_grouped(cases);
}

// The value keeps the input tree it was read from: the literal or
// identifier inside a group, a path or expression fragment group and all.
TEST(Fragments, ValuesKeepTheirInputTrees) {
  Fragments f("name = $(\"n\"), target = $(T), level = $(a::L), parent = $(p), fields(x = $(v))", Form::Grouped);
  ASSERT_TRUE(f.args().ok()) << f.outcome();
  const InstrumentArgs& a = f.args().value();
  const TokenStream& in = f.tokens();
  auto fragment = [&](size_t i) -> const TokenTree& {
    EXPECT_TRUE(in[i].is_group(Delimiter::None)) << i;
    return in[i];
  };

  ASSERT_TRUE(a.name && a.target && a.level && a.parent && a.fields);
  EXPECT_EQ(a.name->token->origin(), fragment(2).stream()[0].origin());
  EXPECT_EQ(a.target->token->origin(), fragment(6).stream()[0].origin());
  EXPECT_EQ(a.target->kind, LitStrOrIdent::Kind::Ident);

  TokenStream level = expand::level_tokens(*a.level);
  ASSERT_EQ(level.size(), 1u);
  EXPECT_EQ(level[0].origin(), fragment(10).origin());

  TokenStream parent = syntax::to_tokens(*a.parent);
  ASSERT_EQ(parent.size(), 1u);
  EXPECT_EQ(parent[0].origin(), fragment(14).origin());

  syntax::TokenStreamBuilder out;
  expand::emit_fields(*a.fields, out);
  TokenStream fields = std::move(out).build();
  const TokenTree& value = fields[fields.size() - 1];
  EXPECT_TRUE(value.is_group(Delimiter::None));
  EXPECT_EQ(value.origin(), in[17].stream()[2].origin());
}

}  // namespace
}  // namespace wendle::attr

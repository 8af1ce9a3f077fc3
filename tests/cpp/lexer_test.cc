/*
 * Runs small source texts through the lexer and compares the trees it builds, or the error it
 * reports, with expectations written by hand. Accepted input goes through `check_cases`, which
 * prints the trees with `render` and compares the lines; rejected input goes through
 * `check_errors`, which compares the message and the start position. Further tests cover the
 * position map and the expansion of templates. The last two feed random and mutated text to
 * `check_arbitrary`, which has no expected output and instead checks spans, order and a round trip
 * through the printer. Positions are 1-based `line:col` pairs.
 */
#include "syntax/lexer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/quote.h"

namespace wendle::syntax {
namespace {

// One line per tree, `kind text [spacing] span`, group contents indented:
// the form the expectations below are written in.
void render(const TokenStream& s, const SourceMap& map, int depth, std::vector<std::string>& out) {
  // Indexed below by the numeric value of `Delimiter`, so the entries have to stay in the order of
  // its enumerators. If that order changes, groups are printed with the wrong brackets and the
  // expectations fail though the lexer is right.
  static constexpr const char* kDelims[] = {"()", "{}", "[]", "none"};
  for (const TokenTree& t : s) {
    // Two spaces per nesting level, which is why expected lines for group contents start with
    // blanks. They are part of the compared text, so a token placed in the wrong group fails even
    // when its text and span are right.
    std::string line(2 * static_cast<size_t>(depth), ' ');
    switch (t.kind()) {
      case TokenKind::Ident:
        line += "ident " + std::string(t.text());
        break;
      case TokenKind::Literal:
        line += "literal " + std::string(t.text());
        break;
      case TokenKind::Punct:
        line += "punct " + std::string(t.text()) + (t.is_joint() ? " joint" : " alone");
        break;
      case TokenKind::Group:
        line += std::string("group ") + kDelims[static_cast<int>(t.delimiter())];
        break;
    }
    // The end of a printed span is exclusive: `r#match` has seven characters and prints as
    // `1:1-1:8`. An empty group `{}` at column 11 therefore prints as `1:11-1:13`.
    line += " " + map.format(t.span());
    if (t.is_group()) line += " open " + map.format(t.span_open()) + " close " + map.format(t.span_close());
    out.push_back(line);
    // The group's own line is pushed before its contents are visited, so the list is in source
    // order, parent first. The expectations depend on this order, since the two vectors are
    // compared element by element.
    if (t.is_group()) render(t.stream(), map, depth + 1, out);
  }
}

// `source` is a view, so it must refer to text that outlives the case, as string literals do. The
// expected lines are owned strings because some of them are put together at run time by `doc`.
struct LexCase {
  std::string_view source;
  std::vector<std::string> tokens;
};

// A wrong token list is a non-fatal failure and the loop goes on to the next case. A source that
// fails to lex ends this helper, so the cases after it are not run. The trace adds the source text
// to a failure, since the line number is the same for every case in the table.
void check_cases(const std::vector<LexCase>& cases) {
  for (const LexCase& c : cases) {
    SCOPED_TRACE(std::string(c.source));
    SourceMap map;
    auto lexed = lex(c.source, map);
    ASSERT_TRUE(lexed.ok()) << lexed.error().message() << " at " << map.format(lexed.error().start());
    std::vector<std::string> got;
    render(lexed.value(), map, 0, got);
    EXPECT_EQ(got, c.tokens);
  }
}

// The `r#` prefix is part of the identifier's text and is not a token of its own. The column rule
// shows in `日本語`: three characters, nine bytes in UTF-8, and a span of `1:5-1:8`. A lone `r`, `b`,
// `c`, `br` or `cr` becomes a literal prefix only when a quote or `#` follows directly.
TEST(Lexer, Identifiers) {
  check_cases({
      {.source = "r#match _ x_1 r#foo _a",
       .tokens = {"ident r#match 1:1-1:8", "ident _ 1:9-1:10", "ident x_1 1:11-1:14", "ident r#foo 1:15-1:20",
                  "ident _a 1:21-1:23"}},
      // Columns count characters, not bytes.
      {.source = "é ß 日本語 = x",
       .tokens = {"ident é 1:1-1:2", "ident ß 1:3-1:4", "ident 日本語 1:5-1:8", "punct = alone 1:9-1:10",
                  "ident x 1:11-1:12"}},
      {.source = "self Self crate super",
       .tokens = {"ident self 1:1-1:5", "ident Self 1:6-1:10", "ident crate 1:11-1:16", "ident super 1:17-1:22"}},
      // Letters that may start a literal are identifiers otherwise.
      {.source = "r b c br cr rb bra",
       .tokens = {"ident r 1:1-1:2", "ident b 1:3-1:4", "ident c 1:5-1:6", "ident br 1:7-1:9", "ident cr 1:10-1:12",
                  "ident rb 1:13-1:15", "ident bra 1:16-1:19"}},
  });
}

// The closing quote decides between the two forms: `'😀'` is one literal, while `'é` with nothing
// after it is a lifetime. As both tokens of a lifetime have the same span, `'a` at column 1 gives
// `1:1-1:3` twice, and code that orders tokens by position has to accept equal starts.
TEST(Lexer, LifetimesAndCharacters) {
  check_cases({
      // A lifetime is a joint `'` and an identifier, both spanning it all.
      {.source = "'a 'static '_ 'r#try",
       .tokens = {"punct ' joint 1:1-1:3", "ident a 1:1-1:3", "punct ' joint 1:4-1:11", "ident static 1:4-1:11",
                  "punct ' joint 1:12-1:14", "ident _ 1:12-1:14", "punct ' joint 1:15-1:21", "ident r#try 1:15-1:21"}},
      {.source = R"('a' '\n' '\u{1F600}' '\'' '"' '😀' 'é)",
       .tokens = {"literal 'a' 1:1-1:4", "literal '\\n' 1:5-1:9", "literal '\\u{1F600}' 1:10-1:21",
                  "literal '\\'' 1:22-1:26", "literal '\"' 1:27-1:30", "literal '😀' 1:31-1:34",
                  "punct ' joint 1:35-1:37", "ident é 1:35-1:37"}},
      // Before a lifetime or a character literal a punctuation is alone.
      {.source = "&'a T<'b>x+'c'",
       .tokens = {"punct & alone 1:1-1:2", "punct ' joint 1:2-1:4", "ident a 1:2-1:4", "ident T 1:5-1:6",
                  "punct < alone 1:6-1:7", "punct ' joint 1:7-1:9", "ident b 1:7-1:9", "punct > alone 1:9-1:10",
                  "ident x 1:10-1:11", "punct + alone 1:11-1:12", "literal 'c' 1:12-1:15"}},
      {.source = R"(b'x' b'\xFF' b'\'' b'"')",
       .tokens = {"literal b'x' 1:1-1:5", "literal b'\\xFF' 1:6-1:13", "literal b'\\'' 1:14-1:19",
                  "literal b'\"' 1:20-1:24"}},
  });
}

TEST(Lexer, Strings) {
  check_cases({
      {.source = R"("a\"b\\" "\u{48}\x41\0\t\r" "")",
       .tokens = {"literal \"a\\\"b\\\\\" 1:1-1:9", "literal \"\\u{48}\\x41\\0\\t\\r\" 1:10-1:28",
                  "literal \"\" 1:29-1:31"}},
      // A string runs over lines; `\` at the end of a line continues it.
      {.source = "\"a\\\n   b\" \"c\nd\"", .tokens = {"literal \"a\\\n   b\" 1:1-2:6", "literal \"c\nd\" 2:7-3:3"}},
      // Raw strings end at the first `"` with as many `#` as they began with.
      {.source = R"##(r"a\b" r#"x"y"# r##"a"#b"## r#"a"##)##",
       .tokens = {"literal r\"a\\b\" 1:1-1:7", "literal r#\"x\"y\"# 1:8-1:16", "literal r##\"a\"#b\"## 1:17-1:28",
                  "literal r#\"a\"# 1:29-1:35", "punct # alone 1:35-1:36"}},
      {.source = R"(b"a\x80" br"\" c"é\u{E9}\x7F" cr#"a"# c"")",
       .tokens = {"literal b\"a\\x80\" 1:1-1:9", "literal br\"\\\" 1:10-1:15", "literal c\"é\\u{E9}\\x7F\" 1:16-1:30",
                  "literal cr#\"a\"# 1:31-1:38", "literal c\"\" 1:39-1:42"}},
      // A suffix is part of the literal.
      {.source = R"("a"x 'c'y b"b"z r"r"_s)",
       .tokens = {"literal \"a\"x 1:1-1:5", "literal 'c'y 1:6-1:10", "literal b\"b\"z 1:11-1:16",
                  "literal r\"r\"_s 1:17-1:23"}},
  });
}

// The suffix stays in the literal's text, so `0x1f32` and `1f32` are one token each, although in
// the first `f32` is made of hexadecimal digits. A trailing dot belongs to the number only if what
// follows permits it: `2.` at the end of the input or before `)` is one literal, but `2.foo` gives
// `2`, `.` and `foo`, and `1..2` keeps both dots apart from the numbers.
TEST(Lexer, Numbers) {
  check_cases({
      {.source = "0 1u8 1_000i64 0x1Fu8 0xFFusize 0o17 0b1_0i8 0x1f32 1f32",
       .tokens = {"literal 0 1:1-1:2", "literal 1u8 1:3-1:6", "literal 1_000i64 1:7-1:15", "literal 0x1Fu8 1:16-1:22",
                  "literal 0xFFusize 1:23-1:32", "literal 0o17 1:33-1:37", "literal 0b1_0i8 1:38-1:45",
                  "literal 0x1f32 1:46-1:52", "literal 1f32 1:53-1:57"}},
      {.source = "1.0 1e10 1.5E-3f32 1E+5 0.1e-2 1e_3 1.0_f64 2.",
       .tokens = {"literal 1.0 1:1-1:4", "literal 1e10 1:5-1:9", "literal 1.5E-3f32 1:10-1:19",
                  "literal 1E+5 1:20-1:24", "literal 0.1e-2 1:25-1:31", "literal 1e_3 1:32-1:36",
                  "literal 1.0_f64 1:37-1:44", "literal 2. 1:45-1:47"}},
      // A dot followed by a dot or an identifier is not part of the number.
      {.source = "2.foo 1..2 1.e3 1._a",
       .tokens = {"literal 2 1:1-1:2", "punct . alone 1:2-1:3", "ident foo 1:3-1:6", "literal 1 1:7-1:8",
                  "punct . joint 1:8-1:9", "punct . alone 1:9-1:10", "literal 2 1:10-1:11", "literal 1 1:12-1:13",
                  "punct . alone 1:13-1:14", "ident e3 1:14-1:16", "literal 1 1:17-1:18", "punct . alone 1:18-1:19",
                  "ident _a 1:19-1:21"}},
      // A tuple index after a field lexes as one float; `.5` is no number.
      {.source = "x.0.1 (2.) .5",
       .tokens = {"ident x 1:1-1:2", "punct . alone 1:2-1:3", "literal 0.1 1:3-1:6",
                  "group () 1:7-1:11 open 1:7-1:8 close 1:10-1:11", "  literal 2. 1:8-1:10", "punct . alone 1:12-1:13",
                  "literal 5 1:13-1:14"}},
  });
}

TEST(Lexer, PunctuationSpacing) {
  check_cases({
      // Joint exactly when another operator character follows directly.
      {.source = "a::b->c=>d..=e>>=f",
       .tokens = {"ident a 1:1-1:2", "punct : joint 1:2-1:3", "punct : alone 1:3-1:4", "ident b 1:4-1:5",
                  "punct - joint 1:5-1:6", "punct > alone 1:6-1:7", "ident c 1:7-1:8", "punct = joint 1:8-1:9",
                  "punct > alone 1:9-1:10", "ident d 1:10-1:11", "punct . joint 1:11-1:12", "punct . joint 1:12-1:13",
                  "punct = alone 1:13-1:14", "ident e 1:14-1:15", "punct > joint 1:15-1:16", "punct > joint 1:16-1:17",
                  "punct = alone 1:17-1:18", "ident f 1:18-1:19"}},
      // A comment separates like whitespace.
      {.source = "+ +/**/+//c\n+/=",
       .tokens = {"punct + alone 1:1-1:2", "punct + alone 1:3-1:4", "punct + alone 1:8-1:9", "punct + joint 2:1-2:2",
                  "punct / joint 2:2-2:3", "punct = alone 2:3-2:4"}},
      {.source = "#[a] #![b] $x ? ~@^%;,",
       .tokens = {"punct # alone 1:1-1:2", "group [] 1:2-1:5 open 1:2-1:3 close 1:4-1:5", "  ident a 1:3-1:4",
                  "punct # joint 1:6-1:7", "punct ! alone 1:7-1:8", "group [] 1:8-1:11 open 1:8-1:9 close 1:10-1:11",
                  "  ident b 1:9-1:10", "punct $ alone 1:12-1:13", "ident x 1:13-1:14", "punct ? alone 1:15-1:16",
                  "punct ~ joint 1:17-1:18", "punct @ joint 1:18-1:19", "punct ^ joint 1:19-1:20",
                  "punct % joint 1:20-1:21", "punct ; joint 1:21-1:22", "punct , alone 1:22-1:23"}},
      // The last punctuation of a group or of the input is alone.
      {.source = "(-)-",
       .tokens = {"group () 1:1-1:4 open 1:1-1:2 close 1:3-1:4", "  punct - alone 1:2-1:3", "punct - alone 1:4-1:5"}},
  });
}

// Every token of a doc comment's attribute carries the comment's span.
std::vector<std::string> doc(std::string_view bang, std::string_view literal, std::string_view span) {
  // Builds the lines that `render` prints for a doc comment, which the lexer turns into `#[doc =
  // "..."]`, or `#![doc = "..."]` when `bang` is not empty. The `#` is alone even before the `!`,
  // unlike in a written `#![a]`, where it is joint. `literal` is the expected token text, with its
  // quotes and escapes already in place.
  std::vector<std::string> t = {"punct # alone " + std::string(span)};
  if (!bang.empty()) t.push_back("punct ! alone " + std::string(span));
  std::string s(span);
  // The brackets do not exist in the source, so the group, its opening and its closing delimiter
  // all get the comment's span.
  t.push_back("group [] " + s + " open " + s + " close " + s);
  t.push_back("  ident doc " + s);
  t.push_back("  punct = alone " + s);
  t.push_back("  literal " + std::string(literal) + " " + s);
  return t;
}

TEST(Lexer, Comments) {
  check_cases({
      {.source = "/// outer \"q\"", .tokens = doc("", R"(" outer \"q\"")", "1:1-1:14")},
      {.source = "//! inner", .tokens = doc("!", R"(" inner")", "1:1-1:10")},
      {.source = "/** block */", .tokens = doc("", R"(" block ")", "1:1-1:13")},
      {.source = "/*! inner */", .tokens = doc("!", R"(" inner ")", "1:1-1:13")},
      {.source = "/*!*/", .tokens = doc("!", R"("")", "1:1-1:6")},
      {.source = "///", .tokens = doc("", R"("")", "1:1-1:4")},
      {.source = "///!x", .tokens = doc("", R"("!x")", "1:1-1:6")},
      {.source = "/** a\n * b /* c */\n */", .tokens = doc("", R"(" a\n * b /* c */\n ")", "1:1-3:4")},
      // The text is escaped as `char::escape_debug` does it.
      {.source = "///\t'\\\u00a0é\u0301\U0001F600\u200d",
       .tokens = doc("", R"("\t\'\\\u{a0}é\u{301}😀\u{200d}")", "1:1-1:12")},
      // `////`, `/***/` and `/**/` are ordinary comments; block comments nest.
      {.source = "//// c\n/***/ /**/ /* a /* b */ c */ x", .tokens = {"ident x 2:30-2:31"}},
      {.source = "// a\n/* b\n */", .tokens = {}},
  });
}

// A group's span runs from its opening to its closing delimiter, so `(a, [b])` at column 2 gives
// `1:2-1:10`, with one column for each delimiter. In the second case the doc comment's tokens are
// contents of the braces, and its generated bracket group nests one level deeper.
TEST(Lexer, GroupsAndSpans) {
  check_cases({
      {.source = "f(a, [b]) {}",
       .tokens = {"ident f 1:1-1:2", "group () 1:2-1:10 open 1:2-1:3 close 1:9-1:10", "  ident a 1:3-1:4",
                  "  punct , alone 1:4-1:5", "  group [] 1:6-1:9 open 1:6-1:7 close 1:8-1:9", "    ident b 1:7-1:8",
                  "group {} 1:11-1:13 open 1:11-1:12 close 1:12-1:13"}},
      {.source = "{\n  /// d\n  x\n}",
       .tokens = {"group {} 1:1-4:2 open 1:1-1:2 close 4:1-4:2", "  punct # alone 2:3-2:8",
                  "  group [] 2:3-2:8 open 2:3-2:8 close 2:3-2:8", "    ident doc 2:3-2:8", "    punct = alone 2:3-2:8",
                  "    literal \" d\" 2:3-2:8", "  ident x 3:3-3:4"}},
  });
}

TEST(Lexer, SourceFile) {
  check_cases({
      {.source = "#!/usr/bin/env run\nx", .tokens = {"ident x 2:1-2:2"}},
      {.source = "#!", .tokens = {}},
      // `#!` followed by `[` (past whitespace and comments) is an attribute.
      {.source = "#![a]",
       .tokens = {"punct # joint 1:1-1:2", "punct ! alone 1:2-1:3", "group [] 1:3-1:6 open 1:3-1:4 close 1:5-1:6",
                  "  ident a 1:4-1:5"}},
      {.source = "#! // c\n[a]",
       .tokens = {"punct # joint 1:1-1:2", "punct ! alone 1:2-1:3", "group [] 2:1-2:4 open 2:1-2:2 close 2:3-2:4",
                  "  ident a 2:2-2:3"}},
      // A doc comment is a token: what comes before it is a shebang.
      {.source = "#! /// d\n[a]", .tokens = {"group [] 2:1-2:4 open 2:1-2:2 close 2:3-2:4", "  ident a 2:2-2:3"}},
      {.source = "\xEF\xBB\xBFx", .tokens = {"ident x 1:1-1:2"}},
      // `\r\n` reads as `\n`, inside literals too; a lone `\r` is whitespace.
      {.source = "a\r\n\"b\r\nc\" d\re",
       .tokens = {"ident a 1:1-1:2", "literal \"b\nc\" 2:1-3:3", "ident d 3:4-3:5", "ident e 3:6-3:7"}},
      // Unicode whitespace separates tokens; only `\n` ends a line.
      {.source = "a\u2028b\u0085c\u200ed\u2029e\vf",
       .tokens = {"ident a 1:1-1:2", "ident b 1:3-1:4", "ident c 1:5-1:6", "ident d 1:7-1:8", "ident e 1:9-1:10",
                  "ident f 1:11-1:12"}},
      {.source = "", .tokens = {}},
  });
}

// Unlike `LexCase`, this owns its source and position, since some cases compute them at run time
// and a view of such a temporary would dangle. Owning the source also lets a case carry a NUL
// byte, given an explicit length.
struct BadCase {
  std::string source;
  std::string_view message;
  std::string at;  // line:col of the error's start
};

// Only the first line and column of the error are compared, so a change to where an error ends
// goes unnoticed here. A source that lexes without an error ends the helper and skips the
// remaining cases.
void check_errors(const std::vector<BadCase>& cases) {
  for (const BadCase& c : cases) {
    SCOPED_TRACE(std::string(c.source));
    SourceMap map;
    auto lexed = lex(c.source, map);
    ASSERT_FALSE(lexed.ok());
    EXPECT_EQ(lexed.error().message(), c.message);
    EXPECT_EQ(map.format_start(lexed.error().start()), c.at);
  }
}

// Errors about a whole token point at its start, prefix included: `x b'` reports column 3. Where
// one character is at fault the error points at it, as with the `1` in `r#1`. The length 3 in the
// NUL case counts two bytes for `é` and one for the NUL; without it the string would end before
// the NUL. Of two byte order marks only the first is skipped, and since it takes no column the
// second is reported at `1:1`.
TEST(Lexer, RejectsMalformedTokens) {
  check_errors({
      {.source = "x \"abc", .message = "unterminated double quote string", .at = "1:3"},
      {.source = "b\"abc", .message = "unterminated double quote byte string", .at = "1:1"},
      {.source = "c\"abc\\\"", .message = "unterminated c string", .at = "1:1"},
      {.source = "'\\", .message = "unterminated character literal", .at = "1:1"},
      {.source = "'//'", .message = "unterminated character literal", .at = "1:1"},
      {.source = "x b'", .message = "unterminated byte constant", .at = "1:3"},
      {.source = "\n r#\"abc\"", .message = "unterminated raw string", .at = "2:2"},
      {.source = "r#", .message = "unterminated raw string", .at = "1:1"},
      {.source = "r#1",
       .message = "found invalid character; only `#` is allowed in raw string delimitation: `1`",
       .at = "1:3"},
      {.source = "/* a /* b */", .message = "unterminated block comment", .at = "1:1"},
      {.source = "x /** a", .message = "unterminated block doc-comment", .at = "1:3"},
      {.source = "a\n\\", .message = "unknown start of token: `\\`", .at = "2:1"},
      {.source = std::string("é\0", 3), .message = "unknown start of token: `\\0`", .at = "1:2"},
      {.source = "x €", .message = "unknown start of token: `€`", .at = "1:3"},
      {.source = "\xEF\xBB\xBF\xEF\xBB\xBF", .message = "unknown start of token: `\\u{feff}`", .at = "1:1"},
      {.source = "x😀", .message = "unknown start of token: `😀`", .at = "1:2"},
      {.source = "r#self", .message = "`self` cannot be a raw identifier", .at = "1:1"},
      {.source = "r#_", .message = "`_` cannot be a raw identifier", .at = "1:1"},
      {.source = "'r#crate", .message = "`crate` cannot be a raw lifetime", .at = "1:1"},
      {.source = "'1a", .message = "lifetimes cannot start with a number", .at = "1:1"},
      {.source = "foo\"x\"", .message = "prefix `foo` is unknown", .at = "1:1"},
      {.source = " a#b", .message = "prefix `a` is unknown", .at = "1:2"},
      {.source = "b#x", .message = "prefix `b` is unknown", .at = "1:1"},
      {.source = "c'x'", .message = "prefix `c` is unknown", .at = "1:1"},
  });
}

TEST(Lexer, RejectsBadLiteralContents) {
  check_errors({
      {.source = R"("\q")", .message = "unknown character escape: `q`", .at = "1:2"},
      {.source = R"(b"\q")", .message = "unknown byte escape: `q`", .at = "1:3"},
      {.source = "\"\\ \"", .message = "unknown character escape: ` `", .at = "1:2"},
      {.source = R"(b"\u{41}")", .message = "unicode escape in byte string", .at = "1:3"},
      {.source = R"('ab')", .message = "character literal may only contain one codepoint", .at = "1:1"},
      {.source = R"('\n\n')", .message = "character literal may only contain one codepoint", .at = "1:1"},
      {.source = R"(b'ab')", .message = "byte literal may only contain one byte", .at = "1:1"},
      {.source = "''", .message = "empty character literal", .at = "1:1"},
      {.source = "b''", .message = "empty byte literal", .at = "1:1"},
      {.source = "'\t'", .message = "character constant must be escaped: `\\t`", .at = "1:2"},
      {.source = "'''", .message = "character constant must be escaped: `'`", .at = "1:2"},
      {.source = "b'\n'", .message = "byte constant must be escaped: `\\n`", .at = "1:3"},
      {.source = "'\\\n'", .message = "unknown character escape: `\\n`", .at = "1:2"},
      {.source = R"("\x80")", .message = "out of range hex escape", .at = "1:2"},
      {.source = R"('\xFF')", .message = "out of range hex escape", .at = "1:2"},
      {.source = R"("\x4")", .message = "numeric character escape is too short", .at = "1:2"},
      {.source = R"("\xg1")", .message = "invalid character in numeric character escape: `g`", .at = "1:4"},
      {.source = R"("\u{110000}")", .message = "invalid unicode character escape", .at = "1:2"},
      {.source = R"('\u{D800}')", .message = "invalid unicode character escape", .at = "1:2"},
      {.source = R"("\u{1234567}")", .message = "overlong unicode escape", .at = "1:2"},
      {.source = R"("\u{}")", .message = "empty unicode escape", .at = "1:2"},
      {.source = R"("\u{_1}")", .message = "invalid start of unicode escape: `_`", .at = "1:5"},
      {.source = R"("\u{1x}")", .message = "invalid character in unicode escape: `x`", .at = "1:6"},
      {.source = R"("\u1234")", .message = "incorrect unicode escape sequence", .at = "1:2"},
      {.source = R"("\u{12")", .message = "unterminated unicode escape", .at = "1:2"},
      {.source = R"(c"\0")", .message = "null characters in c string literals are not supported", .at = "1:3"},
      {.source = R"(c"a\x00")", .message = "null characters in c string literals are not supported", .at = "1:4"},
      {.source = R"(c"\u{0}")", .message = "null characters in c string literals are not supported", .at = "1:3"},
      {.source = std::string("cr\"\0\"", 5),
       .message = "null characters in c string literals are not supported",
       .at = "1:4"},
      {.source = "b'é'", .message = "non-ascii character in byte literal", .at = "1:3"},
      {.source = "b\"aé\"", .message = "non-ascii character in byte string literal", .at = "1:4"},
      {.source = "br\"é\"", .message = "non-ascii character in raw byte string literal", .at = "1:4"},
      {.source = "\"a\rb\"", .message = "bare carriage return not allowed in string, use `\\r` instead", .at = "1:3"},
      {.source = "r\"a\rb\"", .message = "bare carriage return not allowed in raw string", .at = "1:4"},
      {.source = "/// a\rb", .message = "bare carriage return not allowed in doc comment", .at = "1:6"},
      {.source = "/** a\rb */", .message = "bare carriage return not allowed in doc comment", .at = "1:6"},
      {.source = "0x", .message = "no valid digits found for number", .at = "1:1"},
      {.source = "0b_", .message = "no valid digits found for number", .at = "1:1"},
      {.source = "0b102", .message = "invalid digit for a base 2 literal", .at = "1:5"},
      {.source = "0o78", .message = "invalid digit for a base 8 literal", .at = "1:4"},
      {.source = "1e", .message = "expected at least one digit in exponent", .at = "1:1"},
      {.source = "x 1.5e+", .message = "expected at least one digit in exponent", .at = "1:3"},
      {.source = "0x1.5", .message = "hexadecimal float literal is not supported", .at = "1:1"},
      {.source = "0b1e3", .message = "binary float literal is not supported", .at = "1:1"},
      {.source = "0o7.0", .message = "octal float literal is not supported", .at = "1:1"},
      {.source = "\"a\"_", .message = "underscore literal suffix is not allowed", .at = "1:4"},
      {.source = "'a'_ ", .message = "underscore literal suffix is not allowed", .at = "1:4"},
  });
}

// Tests both sides of the limit: 255 hashes are accepted, 256 are not. The rejected source has no
// closing hashes at all, so the count has to be checked before the search for the end, or the
// error would be about an unterminated string.
TEST(Lexer, RejectsTooManyRawStringHashes) {
  std::string ok = "r" + std::string(255, '#') + "\"x\"" + std::string(255, '#');
  SourceMap map;
  EXPECT_TRUE(lex(ok, map).ok());
  check_errors(
      {{.source = "r" + std::string(256, '#') + "\"x\"",
        .message = "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found 256",
        .at = "1:1"}});
}

// The first source is split into two C++ literals because `\xFF` would otherwise take the
// following `cd` as more hexadecimal digits. The error points at the start of the malformed
// sequence with columns still counted in characters: after `é`, a line break, a blank and `x`, the
// stray byte is at `2:3`. Comments are validated too, though they yield no tokens.
TEST(Lexer, RejectsInvalidUtf8) {
  check_errors({
      {.source = "ab\xFF"
                 "cd",
       .message = "source is not valid utf-8",
       .at = "1:3"},
      {.source = "é\n x\xC3", .message = "source is not valid utf-8", .at = "2:3"},
      {.source = "\"\xC0\x80\"", .message = "source is not valid utf-8", .at = "1:2"},      // overlong
      {.source = "// \xED\xA0\x80", .message = "source is not valid utf-8", .at = "1:4"},   // surrogate
      {.source = "\xF4\x90\x80\x80", .message = "source is not valid utf-8", .at = "1:1"},  // above U+10FFFF
  });
}

// A delimiter that is never closed is reported where it opens, because the end of the input says
// nothing about which one it was. A closing delimiter that is unexpected or does not match is
// reported at itself.
TEST(Lexer, RejectsUnbalancedDelimiters) {
  check_errors({
      {.source = "x\n  )", .message = "unexpected closing delimiter: `)`", .at = "2:3"},
      {.source = "fn f() {\n", .message = "unclosed delimiter: `{`", .at = "1:8"},
      {.source = "{ ( }", .message = "mismatched closing delimiter: `}`", .at = "1:5"},
      {.source = "[(])", .message = "mismatched closing delimiter: `]`", .at = "1:3"},
  });
  // The mismatch also points at the delimiter left open.
  SourceMap map;
  // Lexed once more because `check_errors` looks at the first entry only.
  auto lexed = lex("{ ( }", map);
  ASSERT_FALSE(lexed.ok());
  // Fatal on purpose, since the next two checks index the second entry.
  ASSERT_EQ(lexed.error().entries().size(), 2u);
  EXPECT_EQ(lexed.error().entries()[1].message, "unclosed delimiter: `(`");
  EXPECT_EQ(map.format(lexed.error().entries()[1].start), "1:3-1:4");
}

// Each parenthesis takes one column, so the first one over the limit is at column `kMaxGroupDepth
// + 1`. The source with 100000 opening parentheses has the same error at the same place, which
// shows that lexing stops at the limit and does not read on to report unclosed delimiters.
TEST(Lexer, BoundsNestingWithoutRecursion) {
  auto nested = [](size_t depth) { return std::string(depth, '(') + std::string(depth, ')'); };
  SourceMap map;
  auto deepest = lex(nested(kMaxGroupDepth), map);
  ASSERT_TRUE(deepest.ok());
  // Points into the trees owned by `deepest`, which has to stay alive during the walk. Each step
  // goes into the only tree of the current stream and the walk ends at the empty innermost group:
  // `((()))` takes three steps.
  const TokenStream* s = &deepest.value();
  size_t depth = 0;
  while (!s->empty()) {
    ASSERT_EQ(s->size(), 1u);
    s = &(*s)[0].stream();
    ++depth;
  }
  EXPECT_EQ(depth, kMaxGroupDepth);
  check_errors({
      {.source = nested(kMaxGroupDepth + 1),
       .message = "delimiters nested too deeply",
       .at = "1:" + std::to_string(kMaxGroupDepth + 1)},
      {.source = std::string(100000, '('),
       .message = "delimiters nested too deeply",
       .at = "1:" + std::to_string(kMaxGroupDepth + 1)},
  });
}

// `join` covers the range from the start of its first span to the end of its second, including
// what lies between them. The call site has no position in the source, so it is formatted by name.
TEST(SourceMap, FormatsSpans) {
  SourceMap map;
  Span a = map.add({1, 2}, {1, 5});
  Span b = map.add({3, 1}, {4, 7});
  EXPECT_EQ(map.format(a), "1:2-1:5");
  EXPECT_EQ(map.format(join(a, b)), "1:2-4:7");
  EXPECT_EQ(map.format_start(b), "3:1");
  EXPECT_EQ(map.format(Span::call_site()), "call_site");
  EXPECT_EQ(map.format_start(Span::call_site()), "call_site");
}

// Templates are lexed by the lexer: holes are filled, `#[...]` stays an
// attribute, and every template token gets the chosen span.
TEST(Template, ExpandsHolesAndKeepsAttributes) {
  // The numbers given to `Span::input` serve as labels here: no map exists, and the checks only
  // compare spans for equality. With different ones for the template and for each fill, a token
  // that took its span from the wrong place is noticed. A `#` before a bracket stays in the
  // output, while `#name`, `#ret` and `#body` are replaced, the last one inside a nested group.
  static const Template kFn("#[inline] fn #name() -> #ret { #body; 'a: loop {} }");
  Span site = Span::input(7);
  Span ret_span = Span::input(9);
  TokenStream out = kFn.expand(site, {{"name", ident_tokens("run", Span::input(8))},
                                      {"ret", TokenTree::ident("u8", ret_span)},
                                      {"body", TokenStream({string_literal("x", Span::input(10))})}});
  ASSERT_EQ(out.size(), 9u);  // # [inline] fn run () - > u8 {...}
  EXPECT_TRUE(out[0].is_punct('#'));
  EXPECT_EQ(out[0].span(), site);
  ASSERT_TRUE(out[1].is_group(Delimiter::Bracket));
  EXPECT_TRUE(out[1].stream()[0].is_ident("inline"));
  EXPECT_EQ(out[1].span_open(), site);
  EXPECT_TRUE(out[2].is_ident("fn"));
  EXPECT_TRUE(out[3].is_ident("run"));
  EXPECT_EQ(out[3].span(), Span::input(8));
  EXPECT_TRUE(out[4].is_group(Delimiter::Parenthesis) && out[4].stream().empty());
  EXPECT_TRUE(out[5].is_punct('-') && out[5].is_joint());
  EXPECT_TRUE(out[6].is_punct('>') && !out[6].is_joint());
  EXPECT_EQ(out[7].span(), ret_span);
  ASSERT_TRUE(out[8].is_group(Delimiter::Brace));
  const TokenStream& body = out[8].stream();
  ASSERT_EQ(body.size(), 7u);  // "x" ; ' a : loop {}
  EXPECT_EQ(body[0].text(), "\"x\"");
  EXPECT_EQ(body[0].span(), Span::input(10));
  EXPECT_TRUE(body[1].is_punct(';'));
  EXPECT_EQ(body[1].span(), site);
  EXPECT_TRUE(body[2].is_punct('\'') && body[2].is_joint());
  EXPECT_TRUE(body[3].is_ident("a"));
  EXPECT_TRUE(body[6].is_group(Delimiter::Brace));
}

// A fill for a name the template lacks (a misspelt hole) and a hole given no
// fill are slips of the generator that expands the template: both fail an
// assertion where assertions are checked (the sanitizer build), instead of
// expanding to nothing.
TEST(TemplateDeathTest, AFillOfNoHoleAndAHoleWithoutFillAreCaught) {
  static const Template kLet("let #name = #value;");
  TokenStream name = ident_tokens("x", Span::call_site());
  TokenStream value = ident_tokens("y", Span::call_site());
  EXPECT_EQ(to_string(kLet.expand(Span::call_site(), {{"name", name}, {"value", value}})), "let x = y ;");
  // An empty stream is a valid fill and puts nothing in the hole. This differs from leaving the
  // name out of the list, which is caught below.
  EXPECT_EQ(to_string(kLet.expand(Span::call_site(), {{"name", name}, {"value", TokenStream()}})), "let x = ;");
  // Each of the two death checks breaks one rule only: here both holes are filled and `valeu` is
  // extra, in the next one `value` is missing. When `NDEBUG` is defined the macro just runs the
  // statement and expects no death.
  EXPECT_DEBUG_DEATH(kLet.expand(Span::call_site(), {{"name", name}, {"value", value}, {"valeu", value}}),
                     "does not have");
  EXPECT_DEBUG_DEATH(kLet.expand(Span::call_site(), {{"name", name}}), "left unfilled");
}

// Robustness on arbitrary input: lexing never crashes, every span it makes
// is in the map, tokens come in source order, and what it accepts prints
// back to text that lexes to the same trees.
struct Checker {
  // A reference, so the map must outlive the checker.
  const SourceMap& map;
  // Start of the tree visited last, shared by all levels of the recursion so that order is checked
  // across group borders. Lines and columns count from 1, so the initial value comes before every
  // real position.
  SourcePos last = {0, 0};

  // True for equal positions too. The two tokens of a lifetime start at the same place, as do
  // those made from a doc comment, so a strict comparison would reject correct output.
  static bool before(SourcePos a, SourcePos b) { return a.line < b.line || (a.line == b.line && a.col <= b.col); }

  // Spans are in the map and not reversed; trees start in source order; a
  // group's delimiters are at its two ends and its contents between them.
  void check(const TokenStream& s, SourcePos lo, SourcePos hi) {
    for (const TokenTree& t : s) {
      // The delimiter spans are asked for on every tree, not just on groups, so they have to be in
      // the map for plain tokens as well.
      for (Span sp : {t.span(), t.span_open(), t.span_close()}) {
        // `hi` is an index into the map, so it is checked before the next line uses the span to
        // look up positions.
        ASSERT_LT(sp.hi, map.size());
        ASSERT_TRUE(before(map.start(sp), map.end(sp))) << map.format(sp);
      }
      SourcePos start = map.start(t.span()), end = map.end(t.span());
      ASSERT_TRUE(before(last, start)) << map.format(t.span());
      ASSERT_TRUE(before(lo, start) && before(end, hi)) << map.format(t.span());
      // Set before going into the group, so that its contents are compared with the group's own
      // start. After the recursion the next sibling is compared with the last tree inside the
      // group.
      last = start;
      if (!t.is_group()) continue;
      ASSERT_EQ(map.format_start(t.span_open()), map.format_start(t.span()));
      // The comparison accepts equality, so asking it in both directions tests that the two ends
      // are the same position.
      ASSERT_TRUE(before(map.end(t.span_close()), end) && before(end, map.end(t.span_close())));
      // The bounds are the whole group, not the space between its delimiters. The group made for a
      // doc comment needs this: its contents have the same span as its delimiters and would not
      // fit between them.
      check(t.stream(), start, end);
    }
  }
};

// Rejecting the input is a valid outcome, and then only the start of each error entry is checked.
// Accepted input has its spans checked, is printed, and is lexed again, which must succeed and
// give trees with the same texts.
void check_arbitrary(std::string_view input) {
  SourceMap map;
  auto lexed = lex(input, map);
  if (!lexed.ok()) {
    for (const auto& e : lexed.error().entries()) ASSERT_LT(e.start.lo, map.size());
    return;
  }
  Checker{map}.check(lexed.value(), {0, 0}, {UINT32_MAX, UINT32_MAX});
  // A leading space keeps a printed `#!` from reading as a shebang.
  std::string printed = " " + to_string(lexed.value());
  // The printed text has its own positions, so it gets its own map. For the same reason the final
  // comparison is of texts and not of spans.
  SourceMap map2;
  auto again = lex(printed, map2);
  ASSERT_TRUE(again.ok()) << printed << ": " << again.error().message();
  ASSERT_TRUE(same_texts(lexed.value(), again.value())) << printed;
}

TEST(Lexer, SurvivesRandomBytes) {
  // Mostly the characters that steer the lexer, some arbitrary bytes.
  static constexpr std::string_view kPieces[] = {
      "\"", "'", "\\", "/", "*", "#",  "!",  "r", "b", "c", "x", "u", "{",      "}",    "(",    ")",  "[", "]",
      "0",  "1", ".",  "e", "_", "\n", "\r", " ", "+", "=", "é", "😀", "\u2028", "\xC3", "\xFF", "\0", "a", "9"};
  // The fixed seed makes every run try the same inputs, so a failure can be repeated.
  std::mt19937 rng(20240611);
  for (int i = 0; i < 20000; ++i) {
    std::string input;
    // Counts pieces, not bytes, and ranges from 0 to 23, so empty input occurs as well. About one
    // step in eight adds an arbitrary byte in place of a listed piece.
    size_t len = rng() % 24;
    for (size_t k = 0; k < len; ++k) {
      if (rng() % 8 == 0)
        input += static_cast<char>(rng() % 256);
      else
        input += kPieces[rng() % std::size(kPieces)];
    }
    SCOPED_TRACE(input);
    check_arbitrary(input);
    // A failed assertion in a helper returns from that helper only. Without this test the loop
    // would go on and report failures for thousands of further inputs.
    if (HasFatalFailure()) return;
  }
}

// Starts from text that exercises many token kinds and damages it slightly, which reaches states
// deep inside literals, comments and groups that short random input seldom gets to. The snippet
// begins right after the opening parenthesis of the raw string, because `#!` is a shebang only at
// the very start of the source.
TEST(Lexer, SurvivesMutatedRust) {
  static constexpr std::string_view kSnippet = R"rs(#!/bin/run
//! Crate docs.
#![allow(dead_code)]
/// A thing with a "doc".
#[derive(Debug)]
pub struct S<'a, T: ?Sized + 'a> { x: &'a T, y: [u8; 0x1F], z: r#type }
fn f(v: &mut Vec<u32>) -> Result<(), Box<dyn std::error::Error>> {
    let s = "line\n\u{1F600} \
             cont"; let r = r##"raw "# str"##; let c = '\''; let b = b'\xFF';
    let n = 1_000i64 + 0b1010 + 0o17 + 1.5e-3 as i64; let t = x.0.1; let _ = 1..=2;
    /* nested /* comment */ */ v.push(2.max(3)); c"cstr"; br#"bytes"#; 'outer: loop { break 'outer; }
    Ok(())
}
)rs";
  std::mt19937 rng(77);
  for (int i = 0; i < 5000; ++i) {
    std::string input(kSnippet);
    for (int edits = 1 + static_cast<int>(rng() % 4); edits > 0; --edits) {
      // May equal the length, which makes an insertion append. The other two edits need an
      // existing byte and do nothing at that position, so an input can end up with fewer changes
      // than drawn.
      size_t at = rng() % (input.size() + 1);
      switch (rng() % 3) {
        case 0:
          input.insert(at, 1, kSnippet[rng() % kSnippet.size()]);
          break;
        case 1:
          // Removes one to three bytes; near the end `erase` stops at the last byte.
          if (at < input.size()) input.erase(at, 1 + rng() % 3);
          break;
        default:
          // The snippet is plain ASCII, so a single byte from 0x80 up makes it invalid UTF-8 and
          // leads to the error path. Lower values keep the text readable and test the token rules.
          if (at < input.size()) input[at] = static_cast<char>(rng() % 256);
          break;
      }
    }
    SCOPED_TRACE(input);
    check_arbitrary(input);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace wendle::syntax

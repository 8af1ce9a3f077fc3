// Unrecognised input as deprecation warnings: one block per recorded error,
// every token of a block at the error's span, all in one call-site group.
#include <gtest/gtest.h>

#include <algorithm>

#include "attr_test_util.h"
#include "expand/record_tokens.h"
#include "syntax/literal.h"
#include "syntax/quote.h"

namespace wendle::attr {
namespace {

using syntax::Delimiter;
using testing::Parsed;

// `s` with every token, groups and their delimiters included, at `span`.
TokenStream respan(const TokenStream& s, Span span) {
  // Builds new trees and leaves `s` unchanged, because callers still compare against or look up
  // positions in their own streams.
  std::vector<TokenTree> out;
  for (const TokenTree& t : s) {
    if (t.is_group()) {
      // The contents need their own recursive pass; the span given here covers the group itself
      // and its delimiters.
      out.push_back(TokenTree::group(t.delimiter(), respan(t.stream(), span), span));
    } else {
      TokenTree copy = t;
      copy.set_span(span);
      out.push_back(std::move(copy));
    }
  }
  return TokenStream(std::move(out));
}

// The block expected for an error with the note literal `note` (as written).
TokenStream expected_block(std::string_view note, Span span) {
  // The map can be local: respan() replaces every position the lexer assigned. The text lexes to
  // three top-level trees, `#`, `[...]` and `{...}`, with the other two attributes inside the
  // braces.
  syntax::SourceMap map;
  auto lexed = syntax::lex(std::string(R"(#[warn(deprecated)] {
        #[allow(clippy::deprecated_semver)]
        #[deprecated(since = "not actually deprecated", note = )") +
                               std::string(note) + R"()]
        const WENDLE_INSTRUMENT_WARNING: () = ();
        let () = WENDLE_INSTRUMENT_WARNING;
      })",
                           map);
  EXPECT_TRUE(lexed.ok());
  return respan(lexed.value(), span);
}

// A group carries three spans, its own and one for each delimiter, and each is checked separately.
void expect_brace_group_at_call_site(const TokenTree& g) {
  EXPECT_TRUE(g.is_group(Delimiter::Brace));
  EXPECT_EQ(g.span(), Span::call_site());
  EXPECT_EQ(g.span_open(), Span::call_site());
  EXPECT_EQ(g.span_close(), Span::call_site());
}

TEST(Warnings, OneBlockPerUnrecognizedInputInOrder) {
  struct Row {
    std::string_view args;
    // Written as Parsed::where() names them, so a group appears as its opening delimiter.
    std::vector<std::string_view> at;  // the unrecognised tokens, in order
  };
  // Each unrecognized tree counts on its own: `foo = 1` gives three blocks. A group counts once,
  // so `bar(a, b)` gives two, for `bar` and `(`, and none for `a` or `b`.
  const Row rows[] = {
      {"", {}},
      {"skip_all, err", {}},
      {"foo", {"foo"}},
      {"foo = 1", {"foo", "=", "1"}},
      {"skip_all bar(a, b) name = \"x\"", {"bar", "("}},
  };
  // The text can be put between quotes as it stands, since it contains no quote or backslash.
  const std::string note = "\"found unrecognized input, " + std::string(testing::kUnrecognized) + "\"";
  for (const Row& r : rows) {
    Parsed p(r.args);
    // Unrecognized input is recorded in a successful result, so parsing must succeed even for
    // `foo`.
    ASSERT_TRUE(p.args().ok()) << r.args;
    TokenTree w = expand::warnings(*p.args());
    expect_brace_group_at_call_site(w);
    syntax::TokenStreamBuilder expected;
    for (std::string_view at : r.at) {
      // Searches the top-level trees only and takes the first whose position has the wanted name.
      auto it = std::find_if(p.tokens().begin(), p.tokens().end(), [&](const TokenTree& t) {
        return p.where(t.is_group() ? t.span_open() : t.span()) == at;
      });
      // Must stop the test here, because the iterator is dereferenced next.
      ASSERT_NE(it, p.tokens().end()) << at;
      expected.append(expected_block(note, it->is_group() ? it->span_open() : it->span()));
    }
    EXPECT_TRUE(syntax::same_tokens(w.stream(), std::move(expected).build()))
        << r.args << ": " << syntax::to_string(w.stream());
  }
}

TEST(Warnings, EscapesTheNoteAndUsesTheWholeErrorSpan) {
  struct Row {
    std::string message;
    Span start, end;
    Span expected;
  };
  // The messages cover a quote, a backslash, a newline and a non-ASCII character. The last row has
  // different start and end spans, 2 and 5, which must join into {2, 5}.
  const Row rows[] = {
      {"a \"quoted\" word", Span::input(3), Span::input(3), Span::input(3)},
      {"back\\slash and\nnew line \u00e9", Span::input(1), Span::input(1), Span::input(1)},
      {"joined", Span::input(2), Span::input(5), Span{2, 5}},
  };
  for (const Row& r : rows) {
    // The record is filled by hand, which allows messages and spans to be chosen freely without
    // parsing.
    InstrumentArgs args;
    args.unrecognized.push_back(Error(r.message, r.start, r.end));
    // A second error at another span shows that the blocks keep their order and do not share a
    // span.
    args.unrecognized.push_back(Error("second", Span::input(9)));
    TokenTree w = expand::warnings(args);
    expect_brace_group_at_call_site(w);
    const TokenStream& blocks = w.stream();
    // Fatal on a mismatch, since the slices and indexes below rely on two blocks of three trees.
    ASSERT_EQ(blocks.size(), 6u);  // `#`, `[...]`, `{...}` twice
    TokenStream first = TokenStream(std::vector<TokenTree>(blocks.begin(), blocks.begin() + 3));
    TokenStream second = TokenStream(std::vector<TokenTree>(blocks.begin() + 3, blocks.end()));
    const std::string note = syntax::escape_string("found unrecognized input, " + r.message);
    EXPECT_TRUE(syntax::same_tokens(first, expected_block("\"" + note + "\"", r.expected))) << syntax::to_string(first);
    EXPECT_TRUE(syntax::same_tokens(second, expected_block("\"found unrecognized input, second\"", Span::input(9))));
    // The note literal's value is the message unchanged.
    const TokenStream& attr = blocks[2].stream()[3].stream();  // deprecated(...)
    // Tree 0 is `deprecated` and tree 1 its parenthesised list, `since = "...", note = "..."`. The
    // note literal is the last of the seven trees in that list.
    const TokenStream& meta = attr[1].stream();
    const TokenTree& literal = meta[meta.size() - 1];
    // Decoding the literal checks the escaping independently of escape_string(), which built the
    // expected block.
    EXPECT_EQ(syntax::string_value(literal.text()), "found unrecognized input, " + r.message);
  }
}

}  // namespace
}  // namespace wendle::attr

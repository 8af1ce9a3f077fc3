// Bad argument input of every kind gives a record or an error, never a
// crash: random token streams from a fixed seed, and deeply nested input.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "abi/entry.h"
#include "attr/args.h"
#include "syntax/parse.h"
#include "syntax/token.h"
#include "tests/cpp/stack_util.h"

namespace wendle::attr {
namespace {

using syntax::Delimiter;
using syntax::Spacing;

// A small deterministic generator (the same sequence on every platform).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint32_t below(uint32_t n) {
    // Unsigned arithmetic wraps modulo 2^64 by definition, so the multiplication may overflow
    // freely.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of a generator of this kind repeat with short periods, so only the top 31 bits
    // are used. The result lies in 0 to n - 1, and n must not be zero.
    return static_cast<uint32_t>(state_ >> 33) % n;
  }

 private:
  uint64_t state_;
};

// Builds random token streams from a seed. Each token and each delimiter takes the next unused id
// as its span, so an id stands for one place in the input and a reported position can be checked
// against ids().
class StreamMaker {
 public:
  explicit StreamMaker(uint64_t seed) : rng_(seed) {}

  TokenStream make(int depth) {
    std::vector<TokenTree> out;
    // Gives 0 to 11 trees at the top and 0 to 5 inside a group, so empty streams and empty groups
    // occur too.
    uint32_t n = rng_.below(depth == 0 ? 12 : 6);
    for (uint32_t i = 0; i < n; ++i) out.push_back(tree(depth));
    return TokenStream(std::move(out));
  }
  // Every span a made token carries, delimiters included.
  const std::set<uint32_t>& ids() const { return ids_; }

 private:
  Span next_span() {
    ids_.insert(next_);
    return Span::input(next_++);
  }
  TokenTree tree(int depth) {
    static const char* const kIdents[] = {"name",   "target", "parent", "follows_from", "level",   "skip", "skip_all",
                                          "fields", "err",    "ret",    "Debug",        "Display", "a",    "b",
                                          "self",   "crate",  "r#name", "true",         "_",       "Level"};
    static const char kPuncts[] = {'=', ',', ':', '.', '?', '%', '-', '#', '!', '<', '>', '+', '&', '|', ';'};
    // Valid and malformed literals are mixed: 18446744073709551619 is 2^64 + 3, which a reader
    // wrapping at 64 bits would take for 3, and `\q` is not a known escape.
    static const char* const kLiterals[] = {"\"info\"",   "\"x\\\"y\"", "r#\"debug\"#", "3",   "0x3",
                                            "-1",         "2.0",        "b\"x\"",       "'c'", "18446744073709551619",
                                            "\"bad\\q\"", "1e3",        "0b2"};
    // Identifiers own two cases and so come up twice as often as another kind. From depth 4 on,
    // below(4) cannot reach the group case, which ends the recursion through make() with groups at
    // most four deep.
    switch (rng_.below(depth < 4 ? 5 : 4)) {
      case 0:
      case 1:
        return TokenTree::ident(kIdents[rng_.below(std::size(kIdents))], next_span());
      case 2:
        return TokenTree::punct(kPuncts[rng_.below(std::size(kPuncts))],
                                rng_.below(2) ? Spacing::Joint : Spacing::Alone, next_span());
      case 3:
        return TokenTree::literal(kLiterals[rng_.below(std::size(kLiterals))], next_span());
      default: {
        Delimiter d = static_cast<Delimiter>(rng_.below(4));
        // The ids must be drawn in source order, opening delimiter, contents, closing delimiter. A
        // group opened at 7 around two plain tokens gives them 8 and 9, closes at 10 and spans {7,
        // 10}.
        Span open = next_span();
        TokenStream inner = make(depth + 1);
        Span close = next_span();
        return TokenTree::group(d, inner, Span{open.lo, close.hi}, open, close);
      }
    }
  }

  Rng rng_;
  uint32_t next_ = 0;
  std::set<uint32_t> ids_;
};

// Both ends must be ids the maker gave out, but they may belong to different tokens, as in a
// joined span. A call-site span has no input position to check.
void check_span(const std::set<uint32_t>& ids, Span s, const std::string& where) {
  if (s.is_call_site()) return;
  EXPECT_TRUE(ids.count(s.lo) && ids.count(s.hi)) << where;
}

TEST(ArgsRobustness, RandomTokenStreamsGiveARecordOrAnError) {
  int parsed = 0;
  for (uint64_t seed = 1; seed <= 20000; ++seed) {
    // A new maker for each seed lets a failure be replayed from the seed in its message alone.
    StreamMaker maker(seed);
    TokenStream tokens = maker.make(0);
    std::string where = "seed " + std::to_string(seed) + ": " + syntax::to_string(tokens);
    // Declared before the result, so it is destroyed after the record whose nodes it holds.
    syntax::Arena arena;
    auto r = parse_instrument_args(arena, tokens);
    if (!r.ok()) {
      EXPECT_FALSE(r.error().message().empty()) << where;
      check_span(maker.ids(), r.error().start(), where);
      continue;
    }
    ++parsed;
    const InstrumentArgs& a = r.value();
    EXPECT_FALSE(a.skip_all && !a.skipped.empty()) << where;
    // Compares each skipped name with those before it, so a repeated name must not reach the
    // record.
    for (size_t i = 0; i < a.skipped.size(); ++i)
      for (size_t j = 0; j < i; ++j) EXPECT_NE(a.skipped[i]->text(), a.skipped[j]->text()) << where;
    for (const Error& e : a.unrecognized) check_span(maker.ids(), e.start(), where);
    // Each warning is three trees: `#`, its bracket group and a brace group. Two unrecognized
    // inputs therefore give six.
    EXPECT_EQ(a.warnings().stream().size(), 3 * a.unrecognized.size()) << where;
    // The level and the target must yield tokens even when the arguments set neither.
    EXPECT_FALSE(a.span_level().to_tokens().empty()) << where;
    EXPECT_FALSE(a.target_tokens().empty()) << where;
    // The emitted fields are not compared with anything; the call only has to complete on whatever
    // was parsed.
    TokenStreamBuilder fields;
    if (a.fields) a.fields->emit(fields);
    // The same input reads the same way again.
    auto again = parse_instrument_args(arena, tokens);
    ASSERT_TRUE(again.ok()) << where;
    EXPECT_EQ(again->unrecognized.size(), a.unrecognized.size()) << where;
  }
  // The vocabulary is meant to reach the grammar, not only its errors.
  EXPECT_GT(parsed, 1000);
}

// Expressions nested far deeper than the parser's bound are refused, not
// recursed into until the stack runs out.
TEST(ArgsRobustness, DeeplyNestedExpressionsAreAnError) {
  // Wraps `x` in kMaxNesting groups, from the inside out. The loop keeps the building itself from
  // recursing.
  auto nested = [](Delimiter d) {
    TokenStream inner({TokenTree::ident("x", Span::input(0))});
    for (uint32_t i = 1; i <= syntax::kMaxNesting; ++i)
      inner = TokenStream({TokenTree::group(d, inner, Span::input(i))});
    return inner[0];
  };
  auto ident = [](const char* text) { return TokenTree::ident(text, Span::input(90000)); };
  auto eq = TokenTree::punct('=', Spacing::Alone, Span::input(90001));
  auto parens = [](std::vector<TokenTree> trees) {
    return TokenTree::group(Delimiter::Parenthesis, TokenStream(std::move(trees)), Span::input(90002));
  };
  // One input for each place where an expression or field is read, so that a path around the
  // nesting check in one of them would show.
  const TokenStream inputs[] = {
      TokenStream({ident("parent"), eq, nested(Delimiter::Parenthesis)}),
      TokenStream({ident("follows_from"), eq, nested(Delimiter::Bracket)}),
      TokenStream({ident("fields"), parens({ident("a"), eq, nested(Delimiter::Parenthesis)})}),
      TokenStream({ident("fields"), parens({nested(Delimiter::Brace)})}),
  };
  ::wendle::testing::run_with_stack(wendle_stack_bytes() * ::wendle::testing::kStackScale, [&] {
    for (const TokenStream& tokens : inputs) {
      syntax::Arena arena;
      auto r = parse_instrument_args(arena, tokens);
      // Prints just the leading keyword, since printing the whole input would walk the nesting
      // again.
      EXPECT_FALSE(r.ok()) << syntax::to_string(tokens[0]);
    }
  });
}

}  // namespace
}  // namespace wendle::attr

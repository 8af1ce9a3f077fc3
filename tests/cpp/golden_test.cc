// Golden expansions: every `tests/golden/<area>/<case>.rs` holds one item
// with its `instrument` attribute; `<case>.out` holds the expected output as
// Rust text, compared token for token (texts, spacing, delimiters; invisible
// delimiters are flattened, since text cannot show them). A case whose
// `<case>.spans` file exists is about spans: the output laid out with every
// token's span must equal that file. A case whose name starts with `fail_`
// expects a diagnostic: its output, and only such an output, holds a
// `compile_error!`. `UPDATE_GOLDEN=1` rewrites the expected files from the
// current output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "front/instrument.h"
#include "syntax/lexer.h"
#include "tools/support/host.h"
#include "tools/support/layout.h"
#include "tools/support/source.h"

namespace wendle {
namespace {

namespace fs = std::filesystem;
using namespace syntax;
using tools::layout;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

void flatten(const TokenStream& s, std::vector<const TokenTree*>& out) {
  for (const TokenTree& t : s) {
    if (t.is_group(Delimiter::None))
      flatten(t.stream(), out);
    else
      out.push_back(&t);
  }
}

// Texts, spacing and delimiters equal; a description of the first difference otherwise.
std::string diff_tokens(const TokenStream& actual, const TokenStream& expected) {
  std::vector<const TokenTree*> a, e;
  flatten(actual, a);
  flatten(expected, e);
  for (size_t i = 0; i < std::max(a.size(), e.size()); ++i) {
    if (i >= a.size()) return "output ends early, expected `" + to_string(*e[i]) + "`";
    if (i >= e.size()) return "unexpected trailing `" + to_string(*a[i]) + "`";
    const TokenTree& x = *a[i];
    const TokenTree& y = *e[i];
    bool same = x.kind() == y.kind() && x.text() == y.text();
    if (same && x.is_punct()) {
      // The last punctuation character before a group or the end may be
      // joint or alone without changing the tokens.
      bool next_is_punct = i + 1 < a.size() && a[i + 1]->is_punct();
      same = !next_is_punct || x.spacing() == y.spacing();
    }
    if (same && x.is_group()) {
      same = x.delimiter() == y.delimiter();
      if (same) {
        std::string inner = diff_tokens(x.stream(), y.stream());
        if (!inner.empty()) return "in `" + to_string(x).substr(0, 60) + "`: " + inner;
      }
    }
    if (!same) return "token " + std::to_string(i) + ": got `" + to_string(x) + "`, expected `" + to_string(y) + "`";
  }
  return "";
}

std::vector<fs::path> cases() {
  std::vector<fs::path> out;
  fs::path root = fs::path(WENDLE_SOURCE_DIR) / "tests" / "golden";
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().extension() == ".rs") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

class Golden : public testing::TestWithParam<fs::path> {};

// The macro's glue sends groups opaque and opens what the engine asks for:
// the output must be the one of a request with every tree walked.
TEST_P(Golden, OpaqueGroupsGiveTheOutputOfAFullWalk) {
  SourceMap map;
  auto lexed = lex(read(GetParam()), map);
  ASSERT_TRUE(lexed.ok()) << lexed.error().message();
  auto split = tools::split_instrument_attribute(lexed.value());
  ASSERT_TRUE(split);
  tools::HostCall deep = tools::call_engine(split->args, split->item, abi::Walk::Deep);
  tools::HostCall opaque = tools::call_engine(split->args, split->item, abi::Walk::Shallow);
  ASSERT_FALSE(deep.error) << *deep.error;
  ASSERT_FALSE(opaque.error) << *opaque.error;
  EXPECT_EQ(deep.rounds, 1);
  EXPECT_TRUE(syntax::same_tokens(deep.tokens, front::instrument(split->args, split->item)));
  EXPECT_TRUE(syntax::same_tokens(opaque.tokens, deep.tokens))
      << diff_tokens(opaque.tokens, deep.tokens) << " (after " << opaque.rounds << " rounds)";
}

TEST_P(Golden, ExpandsAsExpected) {
  const fs::path& input = GetParam();
  SourceMap map;
  auto lexed = lex(read(input), map);
  ASSERT_TRUE(lexed.ok()) << lexed.error().message();
  auto split = tools::split_instrument_attribute(lexed.value());
  ASSERT_TRUE(split) << "the case has no `instrument` attribute";
  TokenStream output = front::instrument(split->args, split->item);

  bool update = std::getenv("UPDATE_GOLDEN") != nullptr;
  fs::path out_path = fs::path(input).replace_extension(".out");
  if (update) write(out_path, layout(output));
  SourceMap expected_map;
  auto expected = lex(read(out_path), expected_map);
  ASSERT_TRUE(expected.ok()) << out_path << ": " << expected.error().message();
  EXPECT_EQ(diff_tokens(output, expected.value()), "") << "actual:\n" << layout(output);
  bool expects_error = input.stem().string().rfind("fail_", 0) == 0;
  EXPECT_EQ(layout(output).find("compile_error") != std::string::npos, expects_error)
      << "a case that expects a diagnostic is named `fail_...`, and only such a case";

  fs::path spans_path = fs::path(input).replace_extension(".spans");
  if (fs::exists(spans_path)) {
    std::string with_spans = layout(output, &map);
    if (update) write(spans_path, with_spans);
    EXPECT_EQ(with_spans, read(spans_path));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, testing::ValuesIn(cases()), [](const auto& info) {
  std::string name = info.param.parent_path().filename().string() + "_" + info.param.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

}  // namespace
}  // namespace wendle

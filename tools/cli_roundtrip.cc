// `wendle-expand --roundtrip FILE.rs`: lexes the file, sends it to the engine
// as the item of a request (with no arguments) through the C entry point,
// once per round-trip mode, decodes each response and compares it with the
// lexed tokens: texts, spacing, delimiters and all three spans of a group.
// Exit 1 on the first difference (reported with its position), 2 when the
// file cannot be read or lexed.
#include <cstdio>
#include <string>
#include <vector>

#include "abi/buffer.h"
#include "abi/entry.h"
#include "cli.h"
#include "syntax/lexer.h"
#include "tools/support/codec.h"

namespace wendle::cli {
namespace {

using syntax::SourceMap;
using syntax::Span;
using syntax::TokenKind;
using syntax::TokenStream;
using syntax::TokenTree;

std::string describe(const TokenTree& t) {
  static constexpr const char* kDelims[] = {"()", "{}", "[]", "invisible group"};
  switch (t.kind()) {
    case TokenKind::Ident:
    case TokenKind::Literal:
      return "`" + std::string(t.text()) + "`";
    case TokenKind::Punct:
      return std::string("`") + t.punct_char() + (t.is_joint() ? "` (joint)" : "` (alone)");
    case TokenKind::Group:
      return kDelims[static_cast<int>(t.delimiter())];
  }
  return "?";
}

// The first difference between `want` and `got`, described with the
// position of the tree in `want`; empty when they are the same.
std::string first_difference(const TokenStream& want, const TokenStream& got, const SourceMap& map) {
  struct Pair {
    const TokenStream* want;
    const TokenStream* got;
    size_t i;
  };
  std::vector<Pair> stack{{&want, &got, 0}};
  while (!stack.empty()) {
    Pair& top = stack.back();
    if (top.i == top.want->size() || top.i == top.got->size()) {
      if (top.want->size() != top.got->size())
        return "a stream of " + std::to_string(top.want->size()) + " trees came back with " +
               std::to_string(top.got->size());
      stack.pop_back();
      continue;
    }
    const TokenTree& a = (*top.want)[top.i];
    const TokenTree& b = (*top.got)[top.i];
    ++top.i;
    std::string at = map.format(a.span()) + ": ";
    if (describe(a) != describe(b)) return at + describe(a) + " came back as " + describe(b);
    auto spans = [](const TokenTree& t) { return std::vector<Span>{t.span(), t.span_open(), t.span_close()}; };
    if (spans(a) != spans(b))
      return at + "the spans of " + describe(a) + " came back as " + map.format(b.span()) + " (open " +
             map.format(b.span_open()) + ", close " + map.format(b.span_close()) + ")";
    if (a.is_group()) stack.push_back({&a.stream(), &b.stream(), 0});  // `top` is not used past here
  }
  return {};
}

struct Mode {
  uint32_t id;
  const char* name;
};
constexpr Mode kModes[] = {
    {WENDLE_ROUNDTRIP_FULL, "full"},
    {WENDLE_ROUNDTRIP_REFS, "refs"},
    {WENDLE_ROUNDTRIP_STREAMS, "streams"},
};

}  // namespace

int run_roundtrip(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: wendle-expand --roundtrip FILE.rs\n");
    return 2;
  }
  const std::string& path = args[0];
  SourceMap map;
  TokenStream item;
  if (!read_and_lex(path, map, item)) return 2;
  const auto span_count = static_cast<uint32_t>(map.size());
  abi::Buffer request = tools::encode_request(span_count, TokenStream(), item);
  std::vector<TokenTree> inputs = tools::input_trees(TokenStream(), item);

  for (const Mode& mode : kModes) {
    uint8_t* out = nullptr;
    size_t out_len = 0;
    if (wendle_roundtrip(request.data(), request.size(), mode.id, &out, &out_len) != 0) {
      std::fprintf(stderr, "wendle-expand: %s: the engine gave no answer (%s)\n", path.c_str(), mode.name);
      return 1;
    }
    auto response = tools::decode_response({out, out_len}, span_count, inputs);
    wendle_free(out, out_len);
    std::string difference;
    if (!response.ok())
      difference = response.error().message();
    else if (response->error)
      difference = "the engine failed: " + *response->error;
    else
      difference = first_difference(item, response->tokens, map);
    if (!difference.empty()) {
      std::fprintf(stderr, "wendle-expand: %s: round trip (%s): %s\n", path.c_str(), mode.name, difference.c_str());
      return 1;
    }
  }
  std::printf("%s: %zu trees, unchanged in every mode\n", path.c_str(), inputs.size());
  return 0;
}

}  // namespace wendle::cli

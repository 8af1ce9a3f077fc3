// `wendle-expand --check-parse FILE...`: parses every function item of each
// file and checks that it prints back token for token.
//
// Functions are found by `find_fn_items` (tools/support/fn_finder.h): every
// function item at any depth, in modules, impls, traits and other
// functions' bodies, but not inside macro invocations. Each is parsed with
// `parse_item_fn` from its start; the tokens from there to where the parser
// stopped are its exact extent, and the printed function must equal them
// (texts, spacing, delimiters and spans). Each is then expanded through the
// engine's C entry twice, as the macro's glue calls it: with every tree
// sent, and with groups sent opaque and opened as the engine asks; the two
// outputs must be the same.
//
// Prints `file:line:col: message` for each failure and a final line
// `N functions, M parsed, K failed`. Exit status: 0 when all parsed, 1 when
// any failed, 2 when a file could not be read or lexed.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "syntax/arena.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "tools/support/fn_finder.h"
#include "tools/support/host.h"

namespace wendle::cli {
namespace {

using syntax::Cursor;
using syntax::SourceMap;
using syntax::Span;
using syntax::TokenStream;

// The first place where two token sequences differ, for the report.
Span first_difference(const TokenStream& a, const TokenStream& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (syntax::same_tokens(TokenStream({a[i]}), TokenStream({b[i]}))) continue;
    if (a[i].is_group() && b[i].is_group() && a[i].delimiter() == b[i].delimiter() && a[i].span() == b[i].span() &&
        a[i].span_open() == b[i].span_open() && a[i].span_close() == b[i].span_close())
      return first_difference(a[i].stream(), b[i].stream());
    return a[i].is_group() ? a[i].span_open() : a[i].span();
  }
  return n < a.size() ? a[n].span() : (n > 0 ? a[n - 1].span() : Span::call_site());
}

struct Counts {
  size_t functions = 0, parsed = 0, failed = 0;
};

// Returns false when the file could not be read or lexed.
bool check_file(const std::string& path, Counts& counts) {
  std::string source;
  if (!read_file(path, source)) return false;
  SourceMap map;
  auto tokens = syntax::lex(source, map);
  if (!tokens.ok()) {
    std::fprintf(stderr, "%s:%s: %s\n", path.c_str(), map.format_start(tokens.error().start()).c_str(),
                 tokens.error().message().c_str());
    return false;
  }
  for (const tools::FnCandidate& f : tools::find_fn_items(*tokens, Span::call_site())) {
    ++counts.functions;
    syntax::Arena arena;
    Cursor c(arena, f.stream, f.end_span);
    c.advance(f.start);
    auto item = syntax::parse_item_fn(c);
    if (!item.ok()) {
      ++counts.failed;
      std::printf("%s:%s: %s\n", path.c_str(), map.format_start(item.error().start()).c_str(),
                  item.error().message().c_str());
      continue;
    }
    TokenStream original = c.slice_from(f.start);
    TokenStream printed = syntax::to_tokens(**item);
    if (!syntax::same_tokens(printed, original)) {
      ++counts.failed;
      std::printf("%s:%s: printed tokens differ from the input\n", path.c_str(),
                  map.format_start(first_difference(original, printed)).c_str());
      continue;
    }
    tools::HostCall deep = tools::call_engine(TokenStream(), original, abi::Walk::Deep);
    tools::HostCall opaque = tools::call_engine(TokenStream(), original, abi::Walk::Shallow);
    if (deep.error || opaque.error || !syntax::same_tokens(deep.tokens, opaque.tokens)) {
      ++counts.failed;
      std::string why = deep.error ? *deep.error : opaque.error ? *opaque.error : "the output differs";
      std::printf("%s:%s: with opaque groups: %s\n", path.c_str(), map.format_start(original[0].span()).c_str(),
                  why.c_str());
      continue;
    }
    ++counts.parsed;
  }
  return true;
}

}  // namespace

int run_check_parse(const Args& args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: wendle-expand --check-parse FILE...\n");
    return 2;
  }
  Counts counts;
  bool unreadable = false;
  for (const std::string& path : args)
    if (!check_file(path, counts)) unreadable = true;
  std::printf("%zu functions, %zu parsed, %zu failed\n", counts.functions, counts.parsed, counts.failed);
  if (unreadable) return 2;
  return counts.failed ? 1 : 0;
}

}  // namespace wendle::cli

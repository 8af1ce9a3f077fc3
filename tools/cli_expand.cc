// `wendle-expand [--spans] FILE.rs` expands every instrumented function of a
// file in place; `wendle-expand --item FILE.rs [--args 'TOKENS'] [--spans]`
// runs the macro on the one item in FILE.rs as the compiler would (the
// arguments come from --args, or else from the item's own attribute) and
// prints exactly its output.
#include <cstdio>

#include "cli.h"
#include "front/instrument.h"
#include "syntax/lexer.h"
#include "tools/support/layout.h"
#include "tools/support/source.h"

namespace wendle::cli {

using namespace syntax;

int run_expand(const Args& args) {
  std::string file, args_text;
  bool item = false, spans = false, have_args = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--item")
      item = true;
    else if (args[i] == "--spans")
      spans = true;
    else if (args[i] == "--args" && i + 1 < args.size()) {
      args_text = args[++i];
      have_args = true;
    } else if (file.empty())
      file = args[i];
    else {
      std::fprintf(stderr, "wendle-expand: unexpected argument `%s`\n", args[i].c_str());
      return 2;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: wendle-expand [--item] [--args 'TOKENS'] [--spans] FILE.rs\n");
    return 2;
  }
  SourceMap map;
  TokenStream tokens;
  if (!read_and_lex(file, map, tokens)) return 2;

  TokenStream output;
  if (!item) {
    output = tools::expand_file(tokens);
  } else {
    TokenStream macro_args;
    TokenStream macro_item = tokens;
    if (auto split = tools::split_instrument_attribute(tokens)) {
      macro_args = split->args;
      macro_item = split->item;
    }
    if (have_args) {
      SourceMap& args_map = map;  // spans of both inputs share one table
      TokenStream parsed;
      if (!lex_source("--args", args_text, args_map, parsed)) return 2;
      macro_args = parsed;
    }
    output = front::instrument(macro_args, macro_item);
  }
  std::fputs(tools::layout(output, spans ? &map : nullptr).c_str(), stdout);
  return 0;
}

}  // namespace wendle::cli

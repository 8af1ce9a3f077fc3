// wendle-expand: runs the engine on Rust source files without a compiler.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli.h"

namespace wendle::cli {

// Binary mode keeps the file's bytes unchanged, line endings included. On failure the reason goes
// to stderr and `out` is left untouched.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "wendle-expand: cannot read `%s`: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Prints one line for each lexer error, placed through `map`, which `lex` was given for this text.
// `out` is assigned only on success.
bool lex_source(const std::string& path, const std::string& text, syntax::SourceMap& map, syntax::TokenStream& out) {
  auto lexed = syntax::lex(text, map);
  if (!lexed.ok()) {
    for (const auto& e : lexed.error().entries())
      std::fprintf(stderr, "%s:%s: %s\n", path.c_str(), map.format_start(e.start).c_str(), e.message.c_str());
    return false;
  }
  out = std::move(lexed).value();
  return true;
}

// A failed read skips lexing. Either step has already printed its own message, so the caller only
// has to stop.
bool read_and_lex(const std::string& path, syntax::SourceMap& map, syntax::TokenStream& out) {
  std::string text;
  return read_file(path, text) && lex_source(path, text, map, out);
}

}  // namespace wendle::cli

namespace {

// One row of the mode table: `flag` is matched against the first argument, `run` receives the
// arguments after it, and its result becomes the exit status.
struct Mode {
  const char* flag;
  int (*run)(const wendle::cli::Args&);
  const char* help;
};

// Both the dispatch in `main` and the usage text walk this table, so a new row is enough to add a
// mode and its help, shown in this order.
constexpr Mode kModes[] = {
    {"--tokens", wendle::cli::run_tokens, "--tokens FILE.rs      print the token trees with their spans"},
    {"--roundtrip", wendle::cli::run_roundtrip,
     "--roundtrip FILE.rs   lex, pass through the engine boundary and back, compare"},
    {"--check-parse", wendle::cli::run_check_parse,
     "--check-parse FILE... parse every function item, check it prints back exactly"},
    {"--annotate", wendle::cli::run_annotate,
     "--annotate [--blocks] ATTR FILE\n"
     "                        print the file with ATTR before every function item that has a body\n"
     "                        (--blocks: before every impl block and trait, and the functions outside them)"},
    {"--args", wendle::cli::run_args, "--args 'TOKENS'       print how an argument list is read (with a file: expand)"},
    {"--args-file", wendle::cli::run_args_file, "--args-file FILE      the same, the argument list read from FILE"},
};

// Returns the exit status 2, so `main` can return the call directly.
int usage() {
  std::fprintf(stderr, "usage: wendle-expand [--item] [--args 'TOKENS'] [--spans] FILE.rs\n");
  std::fprintf(stderr, "       wendle-expand MODE ARGS...\n");
  for (const Mode& m : kModes) std::fprintf(stderr, "  %s\n", m.help);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  // Drops the program name and the first argument. The check above keeps `argv + 2` within bounds:
  // with `argc` 2 the list is simply empty.
  wendle::cli::Args args(argv + 2, argv + argc);
  for (const Mode& m : kModes)
    if (std::strcmp(argv[1], m.flag) == 0) return m.run(args);
  // Without a mode flag the arguments name a file to expand.
  if (argv[1][0] != '-' || std::strcmp(argv[1], "--item") == 0 || std::strcmp(argv[1], "--spans") == 0 ||
      std::strcmp(argv[1], "--args") == 0)
    return wendle::cli::run_expand(wendle::cli::Args(argv + 1, argv + argc));
  // Reached by a first argument that starts with a dash and is neither a mode nor an expansion
  // option, a lone `-` included.
  return usage();
}

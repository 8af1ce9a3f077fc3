// `wendle-expand --annotate ATTR FILE.rs`: prints the file with `ATTR ` put
// before every function item that has a body, at any depth, so that a real
// crate can be built with all its functions instrumented.
//
// Functions are the ones `find_fn_items` finds (tools/support/fn_finder.h):
// in modules, impls, traits and other functions' bodies, not inside macro
// invocations. The attribute goes at the function's first token after its
// outer attributes (doc comments included), so that those stay where they
// were; the rest of the text is printed byte for byte. A `const fn` is left
// as it is: its body must stay evaluable at compile time.
//
// With `--blocks`, the attribute goes once on every `impl` block and trait
// definition instead (found by `find_assoc_blocks`), and on the functions
// that stand in no such block; the macro instruments a block's functions
// itself.
//
// Prints `N annotated, K const left out` on stderr. Exit status 2 when the
// file cannot be read or lexed.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "syntax/lexer.h"
#include "tools/support/fn_finder.h"

namespace wendle::cli {
namespace {

using syntax::SourceMap;
using syntax::SourcePos;
using syntax::Span;
using syntax::TokenStream;

// Byte offsets of `text` from the lexer's 1-based lines and columns, which
// count characters. The lexer drops a leading byte order mark and reads
// `\r\n` as `\n`; neither moves a column within a line.
class Offsets {
 public:
  explicit Offsets(const std::string& text) : text_(text) {
    size_t base = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    line_starts_.push_back(base);
    for (size_t i = base; i < text.size(); ++i)
      if (text[i] == '\n') line_starts_.push_back(i + 1);
  }

  size_t at(SourcePos p) const {
    size_t i = line_starts_.at(p.line - 1);
    for (uint32_t col = 1; col < p.col; ++col) {
      ++i;
      while (i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
  }

 private:
  const std::string& text_;
  std::vector<size_t> line_starts_;
};

}  // namespace

// Where the attribute goes on an item that starts at `s[start]`: after its
// outer attributes.
size_t after_attributes(const TokenStream& s, size_t start) {
  while (start + 1 < s.size() && s[start].is_punct('#') && s[start + 1].is_group(syntax::Delimiter::Bracket))
    start += 2;
  return start;
}

int run_annotate(const Args& all_args) {
  Args args = all_args;
  bool blocks = !args.empty() && args[0] == "--blocks";
  if (blocks) args.erase(args.begin());
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: wendle-expand --annotate [--blocks] ATTR FILE.rs\n");
    return 2;
  }
  const std::string& attr = args[0];
  const std::string& path = args[1];
  std::string text;
  SourceMap map;
  TokenStream tokens;
  if (!read_file(path, text) || !lex_source(path, text, map, tokens)) return 2;

  Offsets offsets(text);
  std::vector<size_t> at;
  // The streams inside the blocks' braces, by their storage.
  std::vector<const syntax::TokenTree*> block_bodies;
  if (blocks) {
    for (const tools::BlockCandidate& b : tools::find_assoc_blocks(tokens)) {
      const TokenStream& s = b.stream;
      at.push_back(offsets.at(map.start(s[after_attributes(s, b.start)].span())));
      block_bodies.push_back(s[b.body].stream().begin());
    }
  }
  size_t left_out = 0;
  for (const tools::FnCandidate& f : tools::find_fn_items(tokens, Span::call_site())) {
    const TokenStream& s = f.stream;
    if (std::find(block_bodies.begin(), block_bodies.end(), s.begin()) != block_bodies.end()) continue;
    size_t first = after_attributes(s, f.start);
    bool is_const = false;
    for (size_t k = first; k < s.size() && !s[k].is_ident("fn"); ++k) is_const |= s[k].is_ident("const");
    if (is_const) {
      ++left_out;
      continue;
    }
    at.push_back(offsets.at(map.start(s[first].span())));
  }
  std::sort(at.begin(), at.end());

  std::string out;
  out.reserve(text.size() + at.size() * (attr.size() + 1));
  size_t done = 0;
  for (size_t offset : at) {
    out.append(text, done, offset - done);
    out += attr;
    out += ' ';
    done = offset;
  }
  out.append(text, done, std::string::npos);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fprintf(stderr, "%zu annotated, %zu const left out\n", at.size(), left_out);
  return 0;
}

}  // namespace wendle::cli

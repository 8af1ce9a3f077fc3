// `wendle-expand --tokens FILE.rs`: the token trees of a file, one per line,
// the contents of a group indented below it:
//
//   ident fn 1:1-1:3
//   punct : joint 1:9-1:10
//   literal "x" 2:5-2:8
//   group () 1:7-1:9 open 1:7-1:8 close 1:8-1:9
//
// Control characters in a literal's text (the newline of a multi-line
// string) are shown as `\n`, `\r`, `\t` or `\u{...}`, so that every tree
// keeps to one line.
#include <cstdio>
#include <string>

#include "cli.h"
#include "syntax/lexer.h"

namespace wendle::cli {
namespace {

using syntax::Delimiter;
using syntax::SourceMap;
using syntax::TokenKind;
using syntax::TokenStream;
using syntax::TokenTree;

void append_text(std::string& out, const std::string& text) {
  for (unsigned char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

void print_stream(std::string& out, const TokenStream& stream, const SourceMap& map, int depth) {
  static constexpr const char* kDelims[] = {"()", "{}", "[]", "none"};
  for (const TokenTree& t : stream) {
    out.append(2 * static_cast<size_t>(depth), ' ');
    switch (t.kind()) {
      case TokenKind::Ident:
        out += "ident ";
        out += t.text();
        break;
      case TokenKind::Literal:
        out += "literal ";
        append_text(out, std::string(t.text()));
        break;
      case TokenKind::Punct:
        out += "punct ";
        out += t.punct_char();
        out += t.is_joint() ? " joint" : " alone";
        break;
      case TokenKind::Group:
        out += "group ";
        out += kDelims[static_cast<int>(t.delimiter())];
        break;
    }
    out += ' ';
    out += map.format(t.span());
    if (t.is_group()) {
      out += " open " + map.format(t.span_open());
      out += " close " + map.format(t.span_close());
    }
    out += '\n';
    if (t.is_group()) print_stream(out, t.stream(), map, depth + 1);
  }
}

}  // namespace

int run_tokens(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: wendle-expand --tokens FILE.rs\n");
    return 2;
  }
  SourceMap map;
  TokenStream tokens;
  if (!read_and_lex(args[0], map, tokens)) return 2;
  std::string out;
  print_stream(out, tokens, map, 0);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace wendle::cli

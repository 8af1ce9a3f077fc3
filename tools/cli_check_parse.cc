// `wendle-expand --check-parse FILE...`: parses every function item of each
// file and checks that it prints back token for token.
//
// Functions are found by scanning the token trees of the whole file: every
// `fn NAME` at any depth starts a candidate, and the tokens before it that
// belong to the item (qualifiers, `extern "abi"`, a visibility, outer
// attributes) give its start. That reaches functions in modules, impls,
// traits, extern blocks and other functions' bodies, however deep, without
// parsing the items around them. Not function items, and skipped:
//   - a `fn` whose signature ends in `;` (trait and extern declarations);
//   - anything inside a macro invocation or a `macro_rules!` body, which is
//     token soup until the macro expands;
//   - anything inside an attribute.
// Each candidate is parsed with `parse_item_fn` from its start; the tokens
// from there to where the parser stopped are its exact extent, and the
// printed function must equal them (texts, spacing, delimiters and spans).
//
// Prints `file:line:col: message` for each failure and a final line
// `N functions, M parsed, K failed`. Exit status: 0 when all parsed, 1 when
// any failed, 2 when a file could not be read or lexed.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/parse_util.h"
#include "syntax/print.h"

namespace wendle::cli {
namespace {

using syntax::Cursor;
using syntax::Delimiter;
using syntax::SourceMap;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

struct Candidate {
  TokenStream stream;
  Span end_span;
  size_t start;
};

bool is_qualifier(const TokenTree& t) {
  return t.is_ident("const") || t.is_ident("async") || t.is_ident("unsafe") || t.is_ident("safe") ||
         t.is_ident("default") || t.is_ident("extern");
}

// Where the item whose `fn` keyword is at `i` starts.
size_t item_start(const TokenStream& s, size_t i) {
  size_t j = i;
  while (true) {
    if (j > 0 && is_qualifier(s[j - 1])) {
      --j;
    } else if (j > 1 && s[j - 1].is_literal() && s[j - 2].is_ident("extern")) {
      j -= 2;
    } else {
      break;
    }
  }
  if (j > 0 && s[j - 1].is_ident("pub")) {
    --j;
  } else if (j > 1 && s[j - 1].is_group(Delimiter::Parenthesis) && s[j - 2].is_ident("pub")) {
    j -= 2;
  }
  while (j > 1 && s[j - 1].is_group(Delimiter::Bracket) && s[j - 2].is_punct('#')) j -= 2;
  return j;
}

// True when the signature after the `fn` at `i` ends with `;` rather than a
// body: the first `;` or brace group outside angle brackets decides.
bool is_bodiless(const TokenStream& s, size_t i) {
  int angle = 0;
  bool after_joint_minus = false;
  for (size_t k = i; k < s.size(); ++k) {
    const TokenTree& t = s[k];
    if (t.is_punct('<')) {
      ++angle;
    } else if (t.is_punct('>') && !after_joint_minus) {
      if (angle > 0) --angle;
    } else if (angle == 0 && t.is_punct(';')) {
      return true;
    } else if (angle == 0 && t.is_group(Delimiter::Brace)) {
      return false;
    }
    after_joint_minus = t.is_punct('-') && t.is_joint();
  }
  return false;
}

// A group whose tokens are not Rust items: a macro invocation's (`m!(...)`,
// `macro_rules! m {...}`) or an attribute's (`#[...]`, `#![...]`).
bool is_opaque_group(const TokenStream& s, size_t i) {
  auto is_name = [](const TokenTree& t) { return t.is_ident() && !syntax::is_rust_keyword(t.text()); };
  if (i >= 2 && s[i - 1].is_punct('!') && is_name(s[i - 2])) return true;
  if (i >= 3 && s[i - 1].is_ident() && s[i - 2].is_punct('!') && s[i - 3].is_ident("macro_rules")) return true;
  if (s[i].is_group(Delimiter::Bracket) && i >= 1) {
    if (s[i - 1].is_punct('#')) return true;
    if (i >= 2 && s[i - 1].is_punct('!') && s[i - 2].is_punct('#')) return true;
  }
  return false;
}

void find_functions(const TokenStream& s, Span end_span, std::vector<Candidate>& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    if (t.is_ident("fn") && i + 1 < s.size() && s[i + 1].is_ident() && !is_bodiless(s, i)) {
      out.push_back({s, end_span, item_start(s, i)});
    } else if (t.is_group() && !is_opaque_group(s, i)) {
      find_functions(t.stream(), t.span_close(), out);
    }
  }
}

// The first place where two token sequences differ, for the report.
Span first_difference(const TokenStream& a, const TokenStream& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (syntax::same_tokens(TokenStream({a[i]}), TokenStream({b[i]}))) continue;
    if (a[i].is_group() && b[i].is_group() && a[i].delimiter() == b[i].delimiter() &&
        a[i].span() == b[i].span() && a[i].span_open() == b[i].span_open() && a[i].span_close() == b[i].span_close())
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
  std::vector<Candidate> found;
  find_functions(*tokens, Span::call_site(), found);
  for (const Candidate& f : found) {
    ++counts.functions;
    Cursor c(f.stream, f.end_span);
    c.advance(f.start);
    auto item = syntax::parse_item_fn(c);
    if (!item.ok()) {
      ++counts.failed;
      std::printf("%s:%s: %s\n", path.c_str(), map.format_start(item.error().start()).c_str(),
                  item.error().message().c_str());
      continue;
    }
    TokenStream original = c.slice_from(f.start);
    TokenStream printed = syntax::to_tokens(*item);
    if (!syntax::same_tokens(printed, original)) {
      ++counts.failed;
      std::printf("%s:%s: printed tokens differ from the input\n", path.c_str(),
                  map.format_start(first_difference(original, printed)).c_str());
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

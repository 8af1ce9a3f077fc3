#include "tools/support/fn_finder.h"

#include "syntax/parse_util.h"

namespace wendle::tools {

using syntax::Delimiter;
using syntax::is_rust_keyword;
using syntax::TokenTree;

namespace {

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
// body: the first `;` or brace group outside angle brackets decides (the `>`
// of `->` closes nothing).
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
  auto is_name = [](const TokenTree& t) { return t.is_ident() && !is_rust_keyword(t.text()); };
  if (i >= 2 && s[i - 1].is_punct('!') && is_name(s[i - 2])) return true;
  if (i >= 3 && s[i - 1].is_ident() && s[i - 2].is_punct('!') && s[i - 3].is_ident("macro_rules")) return true;
  if (s[i].is_group(Delimiter::Bracket) && i >= 1) {
    if (s[i - 1].is_punct('#')) return true;
    if (i >= 2 && s[i - 1].is_punct('!') && s[i - 2].is_punct('#')) return true;
  }
  return false;
}

void find_in(const TokenStream& s, Span end_span, std::vector<FnCandidate>& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    if (t.is_ident("fn") && i + 1 < s.size() && s[i + 1].is_ident() && !is_bodiless(s, i)) {
      out.push_back({s, end_span, item_start(s, i)});
    } else if (t.is_group() && !is_opaque_group(s, i)) {
      find_in(t.stream(), t.span_close(), out);
    }
  }
}

// The keyword `impl` or `trait` at `i` starts an item: what comes before it
// belongs to the item (`unsafe`, `auto`, a visibility, attributes) back to a
// token that ends the previous item, or to the start of the stream.
bool starts_block(const TokenStream& s, size_t i, size_t& start) {
  if (!s[i].is_ident("impl") && !s[i].is_ident("trait")) return false;
  size_t j = i;
  if (s[i].is_ident("trait") && j > 0 && s[j - 1].is_ident("auto")) --j;
  if (j > 0 && s[j - 1].is_ident("unsafe")) --j;
  if (s[i].is_ident("trait")) {
    if (j > 0 && s[j - 1].is_ident("pub")) {
      --j;
    } else if (j > 1 && s[j - 1].is_group(Delimiter::Parenthesis) && s[j - 2].is_ident("pub")) {
      j -= 2;
    }
  }
  while (j > 1 && s[j - 1].is_group(Delimiter::Bracket) && s[j - 2].is_punct('#')) j -= 2;
  bool at_item = j == 0 || s[j - 1].is_punct(';') || s[j - 1].is_group(Delimiter::Brace) ||
                 (j > 2 && s[j - 1].is_group(Delimiter::Bracket) && s[j - 2].is_punct('!') && s[j - 3].is_punct('#'));
  if (!at_item) return false;
  start = j;
  return true;
}

void find_blocks_in(const TokenStream& s, std::vector<BlockCandidate>& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    size_t start = 0;
    if (starts_block(s, i, start)) {
      // The braces: the first brace group outside angle brackets.
      int angle = 0;
      bool after_joint_minus = false;
      for (size_t k = i + 1; k < s.size(); ++k) {
        const TokenTree& t = s[k];
        if (t.is_punct('<')) {
          ++angle;
        } else if (t.is_punct('>') && !after_joint_minus) {
          if (angle > 0) --angle;
        } else if (angle == 0 && t.is_punct(';')) {
          break;
        } else if (angle == 0 && t.is_group(Delimiter::Brace)) {
          out.push_back({s, start, k});
          break;
        }
        after_joint_minus = t.is_punct('-') && t.is_joint();
      }
    } else if (s[i].is_group() && !is_opaque_group(s, i)) {
      find_blocks_in(s[i].stream(), out);
    }
  }
}

}  // namespace

std::vector<BlockCandidate> find_assoc_blocks(const TokenStream& s) {
  std::vector<BlockCandidate> out;
  find_blocks_in(s, out);
  return out;
}

std::vector<FnCandidate> find_fn_items(const TokenStream& s, Span end_span) {
  std::vector<FnCandidate> out;
  find_in(s, end_span, out);
  return out;
}

}  // namespace wendle::tools

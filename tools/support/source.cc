#include "tools/support/source.h"

#include <vector>

#include "front/instrument.h"
#include "item/item_fn.h"
#include "syntax/arena.h"
#include "syntax/assoc.h"
#include "syntax/cursor.h"

namespace wendle::tools {

using namespace syntax;

namespace {

// `#[...instrument]` or `#[...instrument(args)]`: the args, or nothing.
std::optional<TokenStream> instrument_args(const TokenTree& bracket) {
  const TokenStream& s = bracket.stream();
  size_t i = 0;
  if (i + 1 < s.size() && s[i].is_punct(':') && s[i + 1].is_punct(':')) i += 2;
  while (i < s.size() && s[i].is_ident()) {
    bool last = i + 1 >= s.size() || !(s[i + 1].is_punct(':'));
    if (last) {
      if (!s[i].is_ident("instrument")) return std::nullopt;
      if (i + 1 == s.size()) return TokenStream();
      if (i + 2 == s.size() && s[i + 1].is_group(Delimiter::Parenthesis)) return s[i + 1].stream();
      return std::nullopt;
    }
    i += 3;
  }
  return std::nullopt;
}

// The position after the outer attributes starting at `pos`, where `#`
// `[...]` pairs follow each other.
size_t skip_attributes(const TokenStream& s, size_t pos) {
  while (pos + 1 < s.size() && s[pos].is_punct('#') && s[pos + 1].is_group(Delimiter::Bracket)) pos += 2;
  return pos;
}

}  // namespace

std::optional<SplitItem> split_instrument_attribute(const TokenStream& item) {
  size_t end = skip_attributes(item, 0);
  for (size_t i = 0; i < end; i += 2) {
    auto args = instrument_args(item[i + 1]);
    if (!args) continue;
    std::vector<TokenTree> rest(item.begin(), item.begin() + i);
    rest.insert(rest.end(), item.begin() + i + 2, item.end());
    return SplitItem{*args, TokenStream(std::move(rest))};
  }
  return std::nullopt;
}

namespace {

// The `impl` blocks and traits of one level that carry the attribute,
// replaced by the macro's output; false when there are none. They go first,
// as in the compiler: a function in the block with an attribute of its own
// expands after the block, from the block's output.
bool expand_blocks(const TokenStream& level, TokenStream& result) {
  bool changed = false;
  std::vector<TokenTree> out;
  for (size_t i = 0; i < level.size();) {
    size_t attrs_end = skip_attributes(level, i);
    if (attrs_end == i) {
      out.push_back(level[i++]);
      continue;
    }
    // The item's keywords follow its attributes and visibility.
    size_t k = attrs_end;
    while (k < level.size() && level[k].is_ident() && !level[k].is_ident("impl") && !level[k].is_ident("trait") &&
           !level[k].is_ident("fn") && k - attrs_end < 4)
      ++k;
    if (k >= level.size() || !(level[k].is_ident("impl") || level[k].is_ident("trait"))) {
      out.insert(out.end(), level.begin() + i, level.begin() + attrs_end);
      i = attrs_end;
      continue;
    }
    TokenStream rest(std::vector<TokenTree>(level.begin() + i, level.end()));
    if (!at_assoc_block(rest)) {
      out.insert(out.end(), level.begin() + i, level.begin() + attrs_end);
      i = attrs_end;
      continue;
    }
    Arena arena;
    Cursor c(arena, rest, Span::call_site());
    std::optional<SplitItem> split;
    if (parse_assoc_block_head(c).ok()) {
      c.bump();
      split = split_instrument_attribute(c.slice_from(0));
    }
    if (!split) {
      out.insert(out.end(), level.begin() + i, level.begin() + attrs_end);
      i = attrs_end;
      continue;
    }
    TokenStream expanded = front::instrument(split->args, split->item);
    out.insert(out.end(), expanded.begin(), expanded.end());
    i += c.position();
    changed = true;
  }
  if (changed) result = TokenStream(std::move(out));
  return changed;
}

// Expands `file` into `result`; false (and `result` untouched) when nothing
// in it carries the attribute.
bool expand_level(const TokenStream& input, TokenStream& result) {
  TokenStream file = input;
  bool changed = expand_blocks(input, file);
  // Nested functions are expanded first, so that the outer function's body
  // holds them expanded.
  std::vector<TokenTree> trees;
  trees.reserve(file.size());
  for (const TokenTree& t : file) {
    TokenStream inner;
    if (t.is_group() && expand_level(t.stream(), inner)) {
      trees.push_back(TokenTree::group(t.delimiter(), inner, t.span(), t.span_open(), t.span_close()));
      changed = true;
    } else {
      trees.push_back(t);
    }
  }
  TokenStream level(std::move(trees));
  std::vector<TokenTree> out;
  out.reserve(level.size());
  for (size_t i = 0; i < level.size();) {
    size_t attrs_end = skip_attributes(level, i);
    if (attrs_end == i) {
      out.push_back(level[i++]);
      continue;
    }
    // An item starts at its attributes; read it as a function with a body.
    Arena arena;
    Cursor c(arena, level, Span::call_site());
    c.advance(i);
    auto fn = item::parse_maybe_item_fn(c);
    size_t item_end = c.position();
    std::optional<SplitItem> split;
    if (fn.ok())
      split =
          split_instrument_attribute(TokenStream(std::vector<TokenTree>(level.begin() + i, level.begin() + item_end)));
    if (!split) {
      out.insert(out.end(), level.begin() + i, level.begin() + attrs_end);
      i = attrs_end;
      continue;
    }
    TokenStream expanded = front::instrument(split->args, split->item);
    out.insert(out.end(), expanded.begin(), expanded.end());
    i = item_end;
    changed = true;
  }
  if (changed) result = TokenStream(std::move(out));
  return changed;
}

}  // namespace

TokenStream expand_file(const TokenStream& file) {
  TokenStream result = file;
  (void)expand_level(file, result);
  return result;
}

}  // namespace wendle::tools

// Helpers for the parser tables: lex a snippet, run one parser over it, and
// report what came out: the node, or the error as `message@line:col`; the
// tokens left after the node; and whether printing the node gives back
// exactly the tokens it was parsed from.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/cursor.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"

namespace wendle::syntax::testing {

// `node` is the parsed node (null or empty on error); `arena` holds it.
template <class T>
struct Outcome {
  std::shared_ptr<Arena> arena = std::make_shared<Arena>();
  std::conditional_t<std::is_pointer_v<T>, T, std::optional<T>> node{};
  std::string error;  // `message@line:col`, or empty
  std::string rest;   // the tokens after the node, as text
  bool round_trip = false;
};

inline TokenStream lex_text(std::string_view text, SourceMap& map) {
  auto r = lex(text, map);
  if (!r.ok()) {
    ADD_FAILURE() << "cannot lex `" << text << "`: " << r.error().message();
    return {};
  }
  return *r;
}

template <class F>
auto run_parser(std::string_view text, F&& parse) {
  using T = std::decay_t<decltype(parse(std::declval<Cursor&>()).value())>;
  Outcome<T> out;
  SourceMap map;
  TokenStream tokens = lex_text(text, map);
  Cursor c(*out.arena, tokens, Span::call_site());
  auto r = parse(c);
  if (!r.ok()) {
    out.error = r.error().message() + "@" + map.format_start(r.error().start());
    return out;
  }
  out.rest = to_string(TokenStream(std::vector<TokenTree>(tokens.begin() + c.position(), tokens.end())));
  TokenStream consumed(std::vector<TokenTree>(tokens.begin(), tokens.begin() + c.position()));
  if constexpr (std::is_pointer_v<T>)
    out.round_trip = same_tokens(to_tokens(**r), consumed);
  else
    out.round_trip = same_tokens(to_tokens(*r), consumed);
  out.node = std::move(*r);
  return out;
}

// Gives every tree of `s` (groups' contents included) an origin, in preorder,
// as the host does for the macro's input.
inline TokenStream with_origins(const TokenStream& s, uint32_t& next) {
  std::vector<TokenTree> trees;
  for (const TokenTree& t : s) {
    TokenTree copy = t;
    uint32_t origin = next++;
    if (t.is_group()) {
      uint32_t inner_origin = origin;
      TokenStream inner = with_origins(t.stream(), next);
      copy = TokenTree::group(t.delimiter(), TokenStream(inner.to_vector(), inner_origin), t.span(), t.span_open(),
                              t.span_close());
    }
    copy.set_origin(origin);
    trees.push_back(std::move(copy));
  }
  return TokenStream(std::move(trees));
}

}  // namespace wendle::syntax::testing

// Deeply nested input through the C entry, as the glue sends it: whatever
// rustc accepts in the parts the engine parses expands, within the stack the
// engine asks the glue for (`wendle_stack_bytes`); deeper input is a compile
// error at the user's tokens, never an error response (which the glue turns
// into a panic) and never a stack overflow.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "abi/buffer.h"
#include "abi/entry.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "tests/cpp/stack_util.h"
#include "tools/support/host.h"

namespace wendle {
namespace {

using syntax::Delimiter;
using syntax::SourceMap;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

// `text` lexed, with the identifier `HOLE` (at any depth) replaced by `fill`.
TokenStream fill_hole(const TokenStream& s, const TokenStream& fill) {
  std::vector<TokenTree> out;
  for (const TokenTree& t : s) {
    if (t.is_ident() && t.text() == "HOLE") {
      for (const TokenTree& f : fill) out.push_back(f);
    } else if (t.is_group()) {
      out.push_back(
          TokenTree::group(t.delimiter(), fill_hole(t.stream(), fill), t.span(), t.span_open(), t.span_close()));
    } else {
      out.push_back(t);
    }
  }
  return TokenStream(std::move(out));
}

TokenStream lexed(std::string_view text, SourceMap& map) {
  auto s = syntax::lex(text, map);
  EXPECT_TRUE(s.ok()) << text;
  return s.ok() ? *s : TokenStream();
}

// `core` inside `n` parenthesised levels, each `(` HOLE `tail` `)`, without
// the lexer's own bound on nesting.
TokenStream nested(std::string_view core, std::string_view tail, size_t n, SourceMap& map) {
  TokenStream inner = lexed(core, map);
  TokenStream level = lexed(std::string("(HOLE") + std::string(tail) + ")", map);
  const TokenTree& g = level[0];
  for (size_t i = 0; i < n; ++i)
    inner = TokenStream({TokenTree::group(Delimiter::Parenthesis, fill_hole(g.stream(), inner), g.span(), g.span_open(),
                                          g.span_close())});
  return inner;
}

// `head` `n` times, `core`, `tail` `n` times: nesting without groups.
TokenStream chained(std::string_view head, std::string_view core, std::string_view tail, size_t n, SourceMap& map) {
  TokenStream h = lexed(head, map), c = lexed(core, map), t = lexed(tail, map);
  std::vector<TokenTree> out;
  for (size_t i = 0; i < n; ++i)
    for (const TokenTree& x : h) out.push_back(x);
  for (const TokenTree& x : c) out.push_back(x);
  for (size_t i = 0; i < n; ++i)
    for (const TokenTree& x : t) out.push_back(x);
  return TokenStream(std::move(out));
}

struct Shape {
  const char* name;
  // The arguments and the item, with `HOLE` where the nesting goes.
  const char* args;
  const char* item;
  const char* core;            // what the innermost level holds
  const char* tail;            // what follows the hole in each level
  size_t rustc;                // the deepest nesting rustc 1.95 accepts there
  const char* head = nullptr;  // a chain: `head` repeated, `core`, `tail` repeated
};

const Shape kShapes[] = {
    {"parenthesised field value", "fields(x = HOLE)", "fn f() {}", "1", "", 1188},
    {"parenthesised parameter pattern", "", "fn f(HOLE: i32) {}", "a", "", 2420},
    {"tuple parameter pattern", "", "fn f(HOLE: HOLE) {}", "a", ",", 129},
    {"parenthesised parameter type", "", "fn f(a: HOLE) {}", "i32", "", 10585},
    {"tuple parameter type", "", "fn f(_a: HOLE) {}", "i32", ",", 128},
    {"parenthesised return type", "", "fn f() -> HOLE { loop {} }", "u8", "", 10585},
    {"skip list", "skip(HOLE)", "fn f() {}", "a", "", 0},
    {"sum as a field value", "fields(x = HOLE)", "fn f() {}", "1", " + 1", 5337, ""},
    {"negations as a field value", "fields(x = HOLE)", "fn f() {}", "1", "", 0, "- "},
    {"method calls as a field value", "fields(x = HOLE)", "fn f() {}", "a", ".f()", 0, ""},
    {"reference pattern", "", "fn f(HOLE: &i32) {}", "a", "", 0, "& "},
    {"reference type", "", "fn f(a: HOLE) {}", "i32", "", 0, "& "},
};

struct Outcome {
  tools::HostCall call;
  size_t stack = 0;
};

// Builds the input and expands it, both on a thread with the stack that the
// engine asks for: the test's own helpers recurse through the nesting too.
Outcome expand(const Shape& s, size_t n) {
  Outcome o;
  o.stack = testing::run_with_stack(wendle_stack_bytes() * testing::kStackScale, [&] {
    SourceMap map;
    TokenStream deep = s.head ? chained(s.head, s.core, s.tail, n, map) : nested(s.core, s.tail, n, map);
    // A tuple pattern's type nests as deep as the pattern: the second hole.
    std::string item_text = s.item;
    size_t second = item_text.find("HOLE: HOLE");
    if (second != std::string::npos) item_text.replace(second + 6, 4, "TYPE_HOLE");
    TokenStream item = fill_hole(lexed(item_text, map), deep);
    std::vector<TokenTree> trees;
    for (const TokenTree& t : item) {
      if (!t.is_group(Delimiter::Parenthesis) || second == std::string::npos) {
        trees.push_back(t);
        continue;
      }
      std::vector<TokenTree> inner;
      for (const TokenTree& p : t.stream()) {
        if (!p.is_ident() || p.text() != "TYPE_HOLE") {
          inner.push_back(p);
          continue;
        }
        for (const TokenTree& f : nested("i32", ",", n, map)) inner.push_back(f);
      }
      trees.push_back(
          TokenTree::group(t.delimiter(), TokenStream(std::move(inner)), t.span(), t.span_open(), t.span_close()));
    }
    o.call = tools::call_engine(fill_hole(lexed(s.args, map), deep), TokenStream(std::move(trees)), abi::Walk::Shallow);
  });
  return o;
}

// The rendered compile error's message, or nothing when the output is not one.
std::optional<std::string> compile_error(const TokenStream& out) {
  if (out.size() != 3 || !out[0].is_ident() || out[0].text() != "compile_error") return std::nullopt;
  const TokenStream& body = out[2].stream();
  if (body.size() != 1 || !body[0].is_literal()) return std::nullopt;
  return std::string(body[0].text());
}

TEST(DeepNesting, WhatRustcAcceptsExpands) {
  for (const Shape& s : kShapes) {
    if (!s.rustc) continue;
    SCOPED_TRACE(s.name);
    Outcome o = expand(s, s.rustc);
    ASSERT_FALSE(o.call.error) << *o.call.error;
    EXPECT_FALSE(compile_error(o.call.tokens)) << *compile_error(o.call.tokens);
    std::printf("%-32s %6zu levels: %8zu bytes of stack\n", s.name, s.rustc, o.stack);
  }
}

// At the bound, the engine's recursion is deepest: it expands, or reports
// the parser's own bound, within the stack it asks for.
TEST(DeepNesting, AtTheBoundTheStackSuffices) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    size_t n = s.head ? syntax::kMaxNesting - 16 : abi::kMaxDepth - 1;
    Outcome o = expand(s, n);
    ASSERT_FALSE(o.call.error) << *o.call.error;
    auto message = compile_error(o.call.tokens);
    std::printf("%-32s %6zu levels: %8zu bytes of stack (%s)\n", s.name, n, o.stack,
                message ? message->c_str() : "expanded");
  }
}

// One level over the bound: a compile error that names the limit, at a span
// of the input. (The decoder's own tests go a million levels deep.)
TEST(DeepNesting, DeeperThanTheBoundIsACompileError) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    size_t bound = s.head ? syntax::kMaxNesting : abi::kMaxDepth;
    Outcome o = expand(s, bound + 1);
    ASSERT_FALSE(o.call.error) << *o.call.error;
    auto message = compile_error(o.call.tokens);
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("nesting too deep"), std::string::npos) << *message;
    EXPECT_NE(o.call.tokens[0].span(), Span::call_site());
  }
}

// A body goes back as it came, however deep: its groups are never opened
// when its own trees parse.
TEST(DeepNesting, ABodyIsNotBounded) {
  const Shape body = {"parenthesised body expression", "", "fn f() -> i32 { HOLE }", "1", "", 1188};
  for (size_t n : {body.rustc, abi::kMaxDepth * 2}) {
    Outcome o = expand(body, n);
    ASSERT_FALSE(o.call.error) << *o.call.error;
    EXPECT_FALSE(compile_error(o.call.tokens)) << n;
  }
}

}  // namespace
}  // namespace wendle

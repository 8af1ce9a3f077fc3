// Expansions through the C entry with groups sent opaque: how many calls each
// takes (what the engine opens) and that the output is the one of a request
// with every tree sent.
#include <gtest/gtest.h>

#include <string>

#include "parse_test_util.h"
#include "tools/support/host.h"
#include "tools/support/layout.h"

namespace wendle {
namespace {

using syntax::SourceMap;
using syntax::TokenStream;
using syntax::testing::lex_text;

struct RoundsCase {
  const char* name;
  const char* args;
  const char* item;
  // 2: the arguments, the signature and the body's own trees are read, the
  // body's groups never opened; 3: the body is opened whole.
  int rounds;
  const char* output_has = "";  // a piece of the output's text
};

const RoundsCase kRoundsCases[] = {
    {"plain function", "level = \"debug\", ret", "fn f(a: u8) -> u8 { let x = g(a, (1, 2)); h(x) }", 2},
    {"no parameters, empty body", "", "fn f() {}", 2},
    {"indexing, array types and attributes in the body", "",
     "fn f(v: Vec<u8>) { #[allow(unused)] let a: [u8; 4] = [0; 4]; v[0] = a[1]; let s: &[u8] = &v[..]; }", 2},
    {"control flow, closures, macros, struct literals", "err",
     "fn f() -> Result<(), E> { if a { b } else { c }; for x in y { z(x)?; } let p = P { a: 1 }; "
     "m!(x); match q { _ => {} } let c = |x| (x); Ok(()) }",
     2},
    {"async fn", "", "async fn f(s: &str) -> usize { g(s).await }", 2},
    {"a method with generics and a where clause", "skip(self)",
     "pub(crate) fn m<T: Into<(u8, u8)>>(&self, t: T) -> [u8; 2] where T: Copy { let (a, b) = t.into(); [a, b] }", 2},
    {"const fn: the error stands once the body is seen parsing", "", "const fn f() -> u8 { g(1) }", 3,
     "may not be used with `const fn`s"},
    {"const fn whose body does not parse: no error, `const` kept", "", "const fn f() -> u8 { g(1 +) }", 3,
     "const fn f"},
    {"async-trait shape", "", "fn f(&self) -> Pin<Box<dyn Future<Output = ()> + Send>> { Box::pin(async move { }) }", 3,
     "async move"},
    {"a bare async block at the end", "", "fn f() -> impl Future<Output = ()> { async move { g().await } }", 3},
    {"a call ending in Box::pin that is no shape", "", "fn f(&self) -> Pin<Box<u8>> { let x = 1; Box::pin(x) }", 3},
    // Not opened: rustc reports the error at its tokens, and the output is the
    // one of the speculative path that a full walk takes.
    {"a syntax error inside a group of the body", "", "fn f() { g(1 +); }", 2, "1 +"},
    {"a syntax error among the body's trees", "", "fn f() { let = g(); }", 3, "let ="},
    {"a syntax error in a body without groups", "", "fn f() { let = ; }", 2, "let ="},
    {"not a function", "", "struct S { a: (u8, u8) }", 3, "compile_error"},
    // The precise path takes inner attributes out of the body, the
    // speculative one leaves them in: which applies depends on the groups.
    {"inner attributes in the body", "", "fn f() { #![allow(unused)] g(1); }", 3, "#![allow(unused)]"},
    {"inner attributes and a syntax error inside a group", "", "fn f() { #![allow(unused)] g(1 2); }", 3},
    {"arguments with groups", "fields(a = (1, 2), b = ?[x].len())", "fn f() {}", 2},
    {"arguments that do not parse", "fields(a = )", "fn f() { g() }", 2, "compile_error"},
    // An `impl` block or trait: its own trees, then its methods' signatures
    // whole and their bodies' own trees, then what a method needs as a
    // function written alone would.
    {"an empty impl block", "", "impl S {}", 2},
    {"an impl block's methods", "ret", "impl<T> S<T> { fn a(&self, x: (u8, u8)) -> u8 { g((x.0)) } fn b() {} }", 3,
     "return = ::wendle::field::debug({ &x })"},
    {"a const fn and a method with its own attribute, left as written", "",
     "impl S { const fn c() -> u8 { (1) } #[instrument] fn o() { (2) } }", 3, "const fn c"},
    {"a method with inner attributes", "", "impl S { fn a(&self) { #![allow(unused)] g((1)); } }", 4,
     "#![allow(unused)]"},
    {"a trait's declarations and default bodies", "", "trait T: Clone { fn a(&self, x: u8); fn b(&self) { (1); } }", 3},
};

TEST(Opaque, EachExpansionOpensOnlyWhatItReadsAndGivesTheFullOutput) {
  for (const RoundsCase& c : kRoundsCases) {
    SCOPED_TRACE(c.name);
    SourceMap map;
    TokenStream args = lex_text(c.args, map);
    TokenStream item = lex_text(c.item, map);
    tools::HostCall opaque = tools::call_engine(args, item, abi::Walk::Shallow);
    tools::HostCall deep = tools::call_engine(args, item, abi::Walk::Deep);
    ASSERT_FALSE(opaque.error) << *opaque.error;
    ASSERT_FALSE(deep.error) << *deep.error;
    EXPECT_EQ(opaque.rounds, c.rounds);
    EXPECT_EQ(deep.rounds, 1);
    EXPECT_TRUE(syntax::same_tokens(opaque.tokens, deep.tokens)) << tools::layout(opaque.tokens);
    EXPECT_NE(tools::layout(opaque.tokens).find(c.output_has), std::string::npos) << tools::layout(opaque.tokens);
  }
}

}  // namespace
}  // namespace wendle

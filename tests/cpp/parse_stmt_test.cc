#include <gtest/gtest.h>

#include "expr_test_util.h"
#include "syntax/visit.h"

namespace wendle::syntax {
namespace {

using testing::parse_and_describe;

struct Case {
  std::string_view input;
  std::string_view expected;  // the block's S-expression, or `error: ...`
};

template <size_t N>
void run_block_cases(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse_and_describe(c.input, [](Cursor& k) { return parse_block(k); }), c.expected);
  }
}

TEST(ParseStmt, LetStatements) {
  const Case cases[] = {
      {"{ let x = 1; }", "{(let x 1)}"},
      {"{ let x; }", "{(let x)}"},
      {"{ let x: u8; }", "{(let x:u8)}"},
      {"{ let (a, b): (u8, u8) = t; }", "{(let (a,b):(u8,u8) t)}"},
      {"{ let A | B = x; }", "{(let A|B x)}"},
      {"{ let Some(x) = y else { return }; }", "{(let Some(x) y else {(return)})}"},
      {"{ let x = if a { 1 } else { 2 }; }", "{(let x (if a {1} {2}))}"},
      {"{ let x = S { a: 1 }; }", "{(let x (struct S a=1))}"},
      {"{ #[allow(unused)] let x = 1; }", "{(let x 1)}"},
      {"{ let x = 1 }", "error: expected `;` @ 1:13"},
      {"{ let x == 1; }", "error: expected `;` @ 1:9"},
      {"{ let Some(x) = y else return; }", "error: expected curly braces @ 1:24"},
  };
  run_block_cases(cases);
}

// A block-like expression ends its statement unless `.` or `?` follows.
TEST(ParseStmt, BlockLikeExpressionStatements) {
  const Case cases[] = {
      {"{ if x {} - 1 }", "{(if x {}) (- 1)}"},
      {"{ match x {} - 1 }", "{(match x) (- 1)}"},
      {"{ { 1 } [0] }", "{{1} (array 0)}"},
      {"{ { 1 } (0) }", "{{1} (paren 0)}"},
      {"{ loop {} x }", "{(loop {}) x}"},
      {"{ while a {} *p = 1; }", "{(while a {}) (= (* p) 1);}"},
      {"{ for x in y {} &z }", "{(for x y {}) (& z)}"},
      {"{ unsafe { f() } && x }", "{(unsafe {(call f)}) (& (& x))}"},
      {"{ 'a: {} x }", "{'a:{} x}"},
      {"{ const { 1 } - 1 }", "{(const {1}) (- 1)}"},
      {"{ { x }.method() }", "{(.method {x})}"},
      {"{ match x {}.y }", "{(. (match x) y)}"},
      {"{ match x {}.len() + 1 }", "{(+ (.len (match x)) 1)}"},
      {"{ if a {} else {}? }", "{(? (if a {} {}))}"},
      {"{ {1}?(0) }", "{(call (? {1}) 0)}"},
      {"{ { x }.f = 1; }", "{(= (. {x} f) 1);}"},
      {"{ if a {}; }", "{(if a {});}"},
      {"{ async {} - 1 }", "{(- (async {}) 1)}"},
      {"{ x = match y { _ => 1 } + 1; }", "{(= x (+ (match y [_ => 1]) 1));}"},
      {"{ unsafe { f() } as u8 }", "error: expected expression, found keyword `as` @ 1:18"},
  };
  run_block_cases(cases);
}

TEST(ParseStmt, ExpressionAndEmptyStatements) {
  const Case cases[] = {
      {"{}", "{}"},
      {"{ x }", "{x}"},
      {"{ x; }", "{x;}"},
      {"{ x; ; }", "{x; ;}"},
      {"{ ; }", "{;}"},
      {"{ f(); g() }", "{(call f); (call g)}"},
      {"{ x = 1; y }", "{(= x 1); y}"},
      {"{ return }", "{(return)}"},
      {"{ #[attr] x; }", "{#1x;}"},
      {"{ #![allow(x)] x }", "{x}"},
      {"{ union.x }", "{(. union x)}"},
      {"{ union = 1; }", "{(= union 1);}"},
      {"{ raw.x }", "{(. raw x)}"},
      {"{ a b }", "error: expected `;` @ 1:5"},
      {"{ f() g() }", "error: expected `;` @ 1:7"},
      {"x", "error: expected curly braces @ 1:1"},
  };
  run_block_cases(cases);
}

TEST(ParseStmt, MacroStatements) {
  const Case cases[] = {
      {"{ m!(a); }", "{(mac m);}"},
      {"{ m![a]; }", "{(mac m);}"},
      {"{ m!{} x }", "{(mac m) x}"},
      {"{ m! {} ; }", "{(mac m);}"},
      {"{ a::b!(); }", "{(mac a::b);}"},
      {"{ ::a::m!(); }", "{(mac ::a::m);}"},
      {"{ m!(a) }", "{(macro m)}"},
      {"{ m!(a).b; }", "{(. (macro m) b);}"},
      {"{ m!{}.x }", "{(. (macro m) x)}"},
      {"{ m!{}? }", "{(? (macro m))}"},
      {"{ m!() + 1 }", "{(+ (macro m) 1)}"},
      {"{ m!() = 1; }", "{(= (macro m) 1);}"},
      {"{ #[cfg(a)] m!(); }", "{(mac m);}"},
      {"{ x != y }", "{(!= x y)}"},
      // `try` is a name in the 2015 edition, and `try!` a common macro there.
      {"{ try!(f()); }", "{(mac try);}"},
      {"{ let x = try!(f()) + 1; }", "{(let x (+ (macro try) 1))}"},
      {"{ try::f() }", "{(call try::f)}"},
      {"{ m!(a) b }", "error: expected `;` @ 1:9"},
  };
  run_block_cases(cases);
}

TEST(ParseStmt, ItemStatements) {
  const Case cases[] = {
      {"{ fn f() {} }", "{(fn)}"},
      {"{ fn f() {} ; }", "{(fn) ;}"},
      {"{ pub(crate) fn f() {} x }", "{(fn) x}"},
      {"{ #[inline] fn f() {} }", "{(fn)}"},
      {"{ async fn f() {} }", "{(fn)}"},
      {"{ unsafe fn f() {} }", "{(fn)}"},
      {"{ const fn f() {} }", "{(fn)}"},
      {"{ extern \"C\" fn f() {} }", "{(fn)}"},
      {"{ struct S; }", "{(item)}"},
      {"{ struct S { a: u8 } x }", "{(item) x}"},
      {"{ enum E { A, B } }", "{(item)}"},
      {"{ union U { a: u8 } }", "{(item)}"},
      {"{ use a::{b, c}; }", "{(item)}"},
      {"{ const X: u8 = 1; }", "{(item)}"},
      {"{ const _: () = (); }", "{(item)}"},
      {"{ static X: u8 = 1; }", "{(item)}"},
      {"{ static mut X: u8 = 1; }", "{(item)}"},
      {"{ type T = u8; }", "{(item)}"},
      {"{ impl A { fn f(&self) {} } }", "{(item)}"},
      {"{ unsafe impl Send for A {} }", "{(item)}"},
      {"{ trait T { fn f(); } }", "{(item)}"},
      {"{ mod m {} }", "{(item)}"},
      {"{ extern crate alloc; }", "{(item)}"},
      {"{ extern \"C\" { fn f(); } }", "{(item)}"},
      {"{ unsafe extern \"C\" { safe fn f(); } }", "{(item)}"},
      {"{ macro_rules! m { () => {} } m!() }", "{(item) (macro m)}"},
      {"{ const { 1 } }", "{(const {1})}"},
      {"{ unsafe { f() } }", "{(unsafe {(call f)})}"},
      {"{ async { f() } }", "{(async {(call f)})}"},
      {"{ async move {}; }", "{(async move {});}"},
  };
  run_block_cases(cases);
}

// A macro's `$i:item` arrives as an invisible group at statement start.
TEST(ParseStmt, ItemInInvisibleGroup) {
  SourceMap map;
  auto item = lex("fn f() {}", map);
  auto tail = lex("x", map);
  ASSERT_TRUE(item.ok() && tail.ok());
  TokenStreamBuilder body;
  body.push(TokenTree::group(Delimiter::None, *item, Span::input(0)));
  body.append(*tail);
  TokenStream input({TokenTree::group(Delimiter::Brace, std::move(body).build(), Span::input(0))});
  Cursor c(input, Span::call_site());
  auto b = parse_all(c, [](Cursor& k) { return parse_block(k); });
  ASSERT_TRUE(b.ok()) << b.error().message();
  EXPECT_EQ(testing::describe(*b), "{(item) x}");
  EXPECT_TRUE(same_tokens(to_tokens(*b), input));
}

// Rewriting a node inside a block prints the change and keeps every other
// token, spans included.
TEST(ParseStmt, WalkerRewritesInPlace) {
  class Renamer : public VisitMut {
   public:
    void visit_ident(Tok& t) override {
      if (t.text() == "a") t = Tok::ident("b", t.span());
    }
  };
  SourceMap map;
  auto lexed = lex("{ let a = a + 1; if a { m!(a); } a.a }", map);
  ASSERT_TRUE(lexed.ok());
  Cursor c(*lexed, Span::call_site());
  auto b = parse_all(c, [](Cursor& k) { return parse_block(k); });
  ASSERT_TRUE(b.ok()) << b.error().message();
  Renamer r;
  r.visit_block(*b);
  TokenStream printed = to_tokens(*b);
  EXPECT_EQ(testing::compact(printed), "{let b=b+1;if b{m!(a);}b.b}");
  // The outer brace group keeps its spans; the macro's own group is the input's.
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].span_open(), (*lexed)[0].span_open());
  EXPECT_EQ(printed[0].span_close(), (*lexed)[0].span_close());
}

// Statements with every kind of nested body print back token for token.
TEST(ParseStmt, PrintsBackMixedBodies) {
  const std::string_view inputs[] = {
      "{ #![allow(unused)] let v: Vec<u8> = vec![1, 2]; for x in &v { if *x > 1 { continue; } } v.len() }",
      "{ let Ok(n) = s.parse::<u32>() else { return Err(e.into()); }; match n { 0 => {} n if n % 2 == 0 => "
      "println!(\"{n}\"), _ => unreachable!(), } }",
      "{ struct P { x: i32 } impl P { fn get(&self) -> i32 { self.x } } let p = P { x: 1 }; p.get() }",
      "{ 'outer: loop { while let Some(t) = q.pop() { if t.done() { break 'outer t.value(); } } } }",
      "{ let f = async move |x: u8| -> u8 { x }; let g = || (); g(); f(1).await }",
  };
  for (std::string_view input : inputs) {
    SCOPED_TRACE(input);
    std::string got = parse_and_describe(input, [](Cursor& k) { return parse_block(k); });
    EXPECT_EQ(got.rfind("error", 0), std::string::npos) << got;
    EXPECT_EQ(got.rfind("print mismatch", 0), std::string::npos) << got;
  }
}

}  // namespace
}  // namespace wendle::syntax

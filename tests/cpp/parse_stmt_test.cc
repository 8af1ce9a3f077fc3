/*
 * Checks how the statement parser splits the contents of a block into statements, and where it
 * reports an error when it cannot. The tables pair a source snippet with the description of the
 * parsed block; plain snippets go through one loop, and snippets where `$[...]` marks an invisible
 * group go through another. The tests that look at printing lex or build the tokens themselves,
 * parse them with a Cursor over an Arena, and compare what to_tokens gives back with the input.
 * There the arena has to outlive the parsed block, because the nodes live in it.
 */
#include <gtest/gtest.h>

#include "expr_test_util.h"
#include "parse_test_util.h"
#include "syntax/visit.h"

namespace wendle::syntax {
namespace {

using testing::parse_and_describe;

// Rows hold views of string literals, so nothing has to keep the text alive. Lines and columns in
// an expected error start at 1: in `{ let x = 1 }` the closing brace, where `;` is missed, is at
// 1:13.
struct Case {
  std::string_view input;
  std::string_view expected;  // the block's S-expression, or `error: ...`
};

// The array is taken by reference so that N is deduced from the table; adding a row needs no count
// to be updated.
template <size_t N>
void run_block_cases(const Case (&cases)[N]) {
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the trace names
  // the snippet that failed, since the loop gives every row the same source line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse_and_describe(c.input, [](Cursor& k) { return parse_block(k); }), c.expected);
  }
}

TEST(ParseStmt, LetStatements) {
  // The description leaves out attributes on a `let`, so the `#[allow(unused)]` row reads like the
  // plain one. In `{ let x == 1; }` the error is at 1:9, the start of `==`: that token must not be
  // split into a `=` that begins the initializer and a stray second `=`. After `else` a block is
  // required, hence the error at `return`, 1:24.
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
  // The operator after the closing brace shows the split: `if x {} - 1` gives two statements, the
  // second a unary minus, not one subtraction. Once `.` or `?` follows, the whole expression goes
  // on, so `match x {}.len() + 1` is one sum. An `async` block is not block-like here and takes `-
  // 1` as its right operand, and neither is the `match` after `x =`, which is not at statement
  // start. `as` cannot begin an expression, so it fails at 1:18.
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
  // A `;` with no expression before it is a statement of its own, so `x; ;` gives two. An
  // attribute on an expression shows as `#1`, while the block's inner `#![...]` does not show at
  // all. `union` and `raw` have to stay plain names unless what follows makes them something else.
  // A missing `;` is reported at the token found in its place: `b` in `{ a b }`, 1:5.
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
  // `mac` marks a macro that is a statement and `macro` one that is an expression. With
  // parentheses or brackets the `;` makes the statement, so a final `m!(a)` is the block's value;
  // with braces no `;` is needed, but `.` or `?` still turns the call into an operand. In `m! {}
  // ;` the `;` belongs to the macro, unlike the one after a `fn` body in the item table. `x != y`
  // guards against reading `x !` as the start of a macro call.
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
  // Functions are described as `(fn)` and other items as `(item)`. Several leading words are
  // shared with expressions, so the parser has to look past them: `const {`, `unsafe {` and `async
  // move {` open block expressions, while `const fn`, `const X`, `unsafe impl` and `async fn`
  // begin items. `fn f() {} ;` is two statements, because an item with a body takes no `;`. After
  // `macro_rules! m {...}` the final `m!()` is again an expression.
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
  // The block's contents are put together by hand: an invisible group around `fn f() {}`, then a
  // bare `x`. Text alone cannot spell a group with no delimiters.
  TokenStreamBuilder body;
  body.push(TokenTree::group(Delimiter::None, *item, Span::input(0)));
  body.append(*tail);
  // build() is called on an rvalue, so the builder is given up here and must not be used
  // afterwards.
  TokenStream input({TokenTree::group(Delimiter::Brace, std::move(body).build(), Span::input(0))});
  Arena arena;
  Cursor c(arena, input, Span::call_site());
  auto b = parse_all(c, [](Cursor& k) { return parse_block(k); });
  ASSERT_TRUE(b.ok()) << b.error().message();
  // A function inside the group is described as `(item)`, where the same text without a group
  // gives `(fn)`. The description does not show the group itself, so the token comparison below is
  // what checks the printed form against the grouped input.
  EXPECT_EQ(testing::describe(**b), "{(item) x}");
  EXPECT_TRUE(same_tokens(to_tokens(**b), input));
}

template <size_t N>
void run_grouped_block_cases(const Case (&cases)[N]) {
  // Same loop as run_block_cases, but with the helper that turns `$[...]` into invisible groups.
  // Error columns still count the `$` and the bracket as typed: in `{ $[let x = 1] + 1 }` the `+`
  // is at 1:16.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(testing::parse_and_describe_grouped(c.input, [](Cursor& k) { return parse_block(k); }), c.expected);
  }
}

// A macro's `$s:stmt` (here `$[...]`) is a whole statement: a `let` in it has
// no `;`, and nothing after the group needs one. A `;` after it is a
// statement of its own. An expression in a group (`$e:expr`) may go on.
TEST(ParseStmt, StatementsInInvisibleGroups) {
  // The description tells the two readings apart: `$(...)` is a grouped `let` and `(group ...)` a
  // grouped expression. This decides who owns a following `;`: after `$[let x = 1]` it is a
  // separate empty statement, after `$[f()]` it ends the expression statement. A group holds one
  // statement, so in `$[let x = 1; y]` the leftover `y` is the error, at 1:16.
  const Case cases[] = {
      {"{ $[let x = 1]; x }", "{$(let x 1) ; x}"},
      {"{ $[let x = 1] }", "{$(let x 1)}"},
      {"{ $[let x = 1] $[let y: u8 = x] }", "{$(let x 1) $(let y:u8 x)}"},
      {"{ $[#[allow(unused)] let x = 1] let y = 2; }", "{$(let x 1) (let y 2)}"},
      {"{ $[let Some(x) = o else { return }]; }", "{$(let Some(x) o else {(return)}) ;}"},
      {"{ $[;] x }", "{$; x}"},
      {"{ $[f()] let y = 2; }", "{(group (call f)) (let y 2)}"},
      {"{ $[f()] $[g()] }", "{(group (call f)) (group (call g))}"},
      {"{ $[f()]; }", "{(group (call f));}"},
      {"{ $[x + 1] }", "{(group (+ x 1))}"},
      {"{ $[println!(\"a\")] let y = 2; }", "{(group (macro println)) (let y 2)}"},
      {"{ $[m! {}] x }", "{(group (macro m)) x}"},
      {"{ $[fn g() {}] x }", "{(item) x}"},
      {"{ $[struct S;] x }", "{(item) x}"},
      {"{ $['a: loop {}] x }", "{(group 'a:(loop {})) x}"},
      {"{ $[#[cfg(all())] f()] }", "{(group #1(call f))}"},
      // An expression fragment is an operand.
      {"{ $[a] * 2 }", "{(* (group a) 2)}"},
      {"{ $[a].f(); }", "{(.f (group a));}"},
      {"{ $[a]? }", "{(? (group a))}"},
      {"{ $[a] = 1; }", "{(= (group a) 1);}"},
      // After attributes a group holding an expression or a `let` is an
      // operand that needs its `;`; a block-like one or an item does not.
      {"{ #[a] $[f()] g() }", "error: expected `;` @ 1:15"},
      {"{ #[a] $[let x = 1] let y = 2; }", "error: expected `;` @ 1:21"},
      {"{ #[a] $[let x = 1]; }", "{#1(group (let x 1));}"},
      {"{ #[a] $[{}] let y = 2; }", "{#1(group {}) (let y 2)}"},
      {"{ #[a] $[fn g() {}] x }", "{(item) x}"},
      {"{ $[let x = 1] + 1 }", "error: expected expression @ 1:16"},
      {"{ $[let x = 1; y] }", "error: unexpected token @ 1:16"},
      {"{ $[let x = 1 2] }", "error: expected `;` @ 1:15"},
  };
  run_grouped_block_cases(cases);
}

// A macro's `$b:block` stands where rustc accepts it: in statement position
// (block-like, so it ends the statement unless `.` or `?` follows), and as
// the body of `if`, `else`, loops, `const` and `async` blocks and
// `let ... else`; not after `unsafe`, a label or a closure's return type.
TEST(ParseStmt, BlocksInInvisibleGroups) {
  // A grouped block used as a body shows as `${...}`, and one used as an expression as `(group
  // {...})`. In a match arm a grouped block needs no comma, but `$[f()]` does, so the next `_`
  // fails at 1:25. When the group as a whole is refused, the column is that of its `[`: 1:9 for `{
  // if a $[x] }`. The group must hold exactly one block, which is why `$[{} {}]` is no loop body.
  const Case cases[] = {
      {"{ $[{ 1 }] - 1 }", "{(group {1}) (- 1)}"},
      {"{ $[{ 1 }] let y = 2; }", "{(group {1}) (let y 2)}"},
      {"{ $[{ 1 }].clone() }", "{(.clone (group {1}))}"},
      {"{ $[{ x }]? }", "{(? (group {x}))}"},
      {"{ $[if a {} else {}] x }", "{(group (if a {} {})) x}"},
      {"{ $[match x {}] - 1 }", "{(group (match x)) (- 1)}"},
      {"{ if a $[{}] else $[{ 1 }] }", "{(if a ${} ${1})}"},
      {"{ if a {} else if b $[{}] }", "{(if a {} (if b ${}))}"},
      {"{ while a $[{}] x }", "{(while a ${}) x}"},
      {"{ loop $[{ break; }] }", "{(loop ${(break);})}"},
      {"{ 'a: loop $[{}] }", "{'a:(loop ${})}"},
      {"{ for x in y $[{}] }", "{(for x y ${})}"},
      {"{ const $[{ 1 }] - 1 }", "{(const ${1}) (- 1)}"},
      {"{ let f = async $[{}]; }", "{(let f (async ${}))}"},
      {"{ let f = async move $[{}]; }", "{(let f (async move ${}))}"},
      {"{ let Some(x) = o else $[{ return }]; }", "{(let Some(x) o else ${(return)})}"},
      {"{ match x { _ => $[{}] _ => {} } }", "{(match x [_ => (group {})] [_ => {}])}"},
      {"{ match x { _ => $[f()] _ => {} } }", "error: expected `,` @ 1:25"},
      {"{ unsafe $[{}] }", "error: expected curly braces @ 1:11"},
      {"{ 'a: $[{}] }", "error: expected `while`, `for`, `loop` or `{` after a label @ 1:8"},
      {"{ let f = || -> u8 $[{ 1 }]; }", "error: expected curly braces @ 1:21"},
      {"{ if a $[x] }", "error: expected curly braces @ 1:9"},
      {"{ loop $[{} {}] }", "error: expected curly braces @ 1:9"},
  };
  run_grouped_block_cases(cases);
}

// A macro's `$l:lifetime` arrives in invisible delimiters: as a label, after
// `break` and `continue`, and wherever a type or generics take a lifetime.
TEST(ParseStmt, LifetimesInInvisibleGroups) {
  // Labels and the lifetimes after `break` and `continue` show their group as `$'a`; in types and
  // generics the description drops it. The `:` stands outside the group, and without it the group
  // is no label: it is tried as an expression, so the error is inside it, at `'a`, 1:5.
  const Case cases[] = {
      {"{ $['a]: loop { break $['a]; } }", "{$'a:(loop {(break $'a);})}"},
      {"{ $['a]: while x { continue $['a]; } y }", "{$'a:(while x {(continue $'a);}) y}"},
      {"{ $['a]: for x in y {} }", "{$'a:(for x y {})}"},
      {"{ $['a]: {} x }", "{$'a:{} x}"},
      {"{ let v = $['a]: loop { break $['a] 1; }; }", "{(let v $'a:(loop {(break $'a 1);}))}"},
      {"{ let f = || $['a]: loop {}; }", "{(let f (closure || $'a:(loop {})))}"},
      {"{ let x: &$['a] str = y; }", "{(let x:&'a str y)}"},
      {"{ fn g<$['a]>(x: &$['a] str) -> &$['a] str where $['a]: $['b] { x } }", "{(fn)}"},
      {"{ Cow::<$['static], str>::Borrowed(x) }", "{(call Cow::<'static,str>::Borrowed x)}"},
      {"{ let b: Box<dyn Fn() + $['static]> = f; }", "{(let b:Box<dyn Fn()+'static> f)}"},
      {"{ $['a] loop {} }", "error: expected expression @ 1:5"},
      {"{ $['a]::x }", "error: expected expression @ 1:5"},
  };
  run_grouped_block_cases(cases);
}

// `$l:literal` and `$m:meta` in the places of a literal and of an
// attribute's contents.
TEST(ParseStmt, LiteralsAndMetaInInvisibleGroups) {
  // The group is shown where the literal is an expression, as in `(group 2)` for a repeat count,
  // but not in an array type, a generic argument or a pattern. A minus may stand before a grouped
  // literal in a pattern; before `$[a]`, which holds a name, the pattern is refused at the minus,
  // 1:13.
  const Case cases[] = {
      {"{ $[1].to_string() }", "{(.to_string (group 1))}"},
      {"{ let x: [u8; $[2]] = [0; $[2]]; }", "{(let x:[u8;2] (repeat 0 (group 2)))}"},
      {"{ g::<$[2]>() }", "{(call g::<2>)}"},
      {"{ match x { $[1] => {} $[1]..=$[2] => {} ..$[3] => {} -$[1] => {} -$[1]..=0 => {} _ => {} } }",
       "{(match x [1 => {}] [1..=2 => {}] [..3 => {}] [-1 => {}] [-1..=0 => {}] [_ => {}])}"},
      {"{ match x { -$[a] => {} } }", "error: expected pattern @ 1:13"},
      {"{ #[$[allow(unused)]] let x = 1; }", "{(let x 1)}"},
      {"{ #![$[allow(unused)]] x }", "{x}"},
      {"{ #[$[cfg(all())]] f(); }", "{#1(call f);}"},
  };
  run_grouped_block_cases(cases);
}

// Unchanged, a block gives back each invisible group of its input as that
// very tree (by its origin); a rewrite inside a group gives a new invisible
// group around the changed contents, with the group's spans.
bool names_a(const TokenStream& s) {
  // Searches groups of every delimiter at any depth; an empty stream gives false. Run on the
  // input, it foretells which groups the renaming below has to rebuild.
  for (const TokenTree& t : s)
    if (t.is_ident("a") || (t.is_group() && names_a(t.stream()))) return true;
  return false;
}

TEST(ParseStmt, InvisibleGroupsPrintBackByHandle) {
  class Renamer : public VisitMut {
   public:
    explicit Renamer(Arena& arena) : arena_(arena) {}
    // Puts a new token into the tree's slot and leaves the old token alone, so the input stream
    // can still be compared afterwards. Reusing the old span keeps the position of the renamed
    // identifier.
    void visit_ident(Tok& t) override {
      if (t->text() == "a") t = arena_.token(TokenTree::ident("b", t->span()));
    }

   private:
    // Must be an arena that outlives the tree, since the tree points at the tokens made from it.
    Arena& arena_;
  };
  SourceMap map;
  auto lexed = lex("{ $[let a = 1] $[;] if a $[{ a }] else $[{}] $['a]: loop { break $['a]; } $[x] }", map);
  ASSERT_TRUE(lexed.ok());
  uint32_t next = 0;
  // The `$[...]` markers become groups first and origins are numbered second, so each invisible
  // group gets an origin of its own. The outer brace group comes first in preorder and has origin
  // 0.
  TokenStream input = testing::with_origins(testing::with_invisible_groups(*lexed), next);
  Arena arena;
  Cursor c(arena, input, Span::call_site());
  auto b = parse_all(c, [](Cursor& k) { return parse_block(k); });
  ASSERT_TRUE(b.ok()) << b.error().message();
  TokenStream printed = to_tokens(**b);
  ASSERT_EQ(printed.size(), 1u);
  // An equal origin on the outer brace means the printer handed back that whole tree and did not
  // rebuild it.
  EXPECT_EQ(printed[0].origin(), input[0].origin());

  Renamer r(arena);
  r.visit_block(**b);
  printed = to_tokens(**b);
  // This compact text has no trace of the invisible groups, so it proves the renaming but not the
  // grouping; the loop below checks that.
  EXPECT_EQ(testing::compact(printed), "{let b=1;if b{b}else{}'b:loop{break'b;}x}");
  ASSERT_EQ(printed.size(), 1u);
  const TokenStream& out = printed[0].stream();
  const TokenStream& in = input[0].stream();
  ASSERT_EQ(out.size(), in.size());
  // Compares the direct children of the outer brace. `$[let a = 1]` and `$[{ a }]` contain the
  // renamed identifier and must come back with another origin, while `$[;]`, `$[{}]` and `$[x]`
  // must keep theirs. The loop's own braces count as changed too, because of the `'a` nested in
  // them.
  for (size_t i = 0; i < in.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[i].kind(), in[i].kind());
    if (!in[i].is_group()) continue;
    EXPECT_EQ(out[i].delimiter(), in[i].delimiter());
    EXPECT_EQ(out[i].span_open(), in[i].span_open());
    EXPECT_EQ(out[i].span_close(), in[i].span_close());
    // Groups with no renamed name in them are the input's own.
    EXPECT_EQ(out[i].origin() == in[i].origin(), !names_a(in[i].stream()));
  }
}

// Rewriting a node inside a block prints the change and keeps every other
// token, spans included.
TEST(ParseStmt, WalkerRewritesInPlace) {
  class Renamer : public VisitMut {
   public:
    explicit Renamer(Arena& arena) : arena_(arena) {}
    void visit_ident(Tok& t) override {
      if (t->text() == "a") t = arena_.token(TokenTree::ident("b", t->span()));
    }

   private:
    Arena& arena_;
  };
  SourceMap map;
  auto lexed = lex("{ let a = a + 1; if a { m!(a); } a.a }", map);
  ASSERT_TRUE(lexed.ok());
  Arena arena;
  Cursor c(arena, *lexed, Span::call_site());
  auto b = parse_all(c, [](Cursor& k) { return parse_block(k); });
  ASSERT_TRUE(b.ok()) << b.error().message();
  Renamer r(arena);
  r.visit_block(**b);
  TokenStream printed = to_tokens(**b);
  // The `a` inside `m!(a)` stays, because macro arguments are plain tokens that the walker does
  // not enter. Pattern, initializer, condition, and both the base and the field name of `a.a` are
  // reached.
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
    // The helper reports failure in the text it returns, so the outcome is read from its start.
    // rfind with position 0 matches a prefix and nothing later, so the word `error` further inside
    // a description does no harm.
    EXPECT_EQ(got.rfind("error", 0), std::string::npos) << got;
    EXPECT_EQ(got.rfind("print mismatch", 0), std::string::npos) << got;
  }
}

}  // namespace
}  // namespace wendle::syntax

/*
 * Feeds Rust expressions to `parse_expr` and checks the tree it builds, the error it reports or
 * the tokens the tree prints back. Most tests are tables of source text and expected S-expression
 * that go through one runner, so a new case is usually a single line. Tests that need hand-made
 * tokens, spans or a tree walk do the steps themselves: get a token stream, open a `Cursor` on it
 * with an `Arena`, parse, then describe or print the tree. The nesting tests at the end build
 * their input by repetition, to hold the parser to its depth bound from both sides.
 */
#include <gtest/gtest.h>

#include "abi/entry.h"
#include "expr_test_util.h"
#include "syntax/visit.h"
#include "tests/cpp/stack_util.h"

namespace wendle::syntax {
namespace {

using testing::parse_and_describe;

// One row of a table. Both fields view string literals, which live as long as the program, so the
// tables can be plain local arrays.
struct Case {
  std::string_view input;
  // An error row reads `error: message @ line:col`, with columns counted from 1, as in `f(a b)`,
  // where the stray `b` is at 1:5. When the input ends too early there is no token to point at and
  // the position reads `call_site`.
  std::string_view expected;  // the S-expression, or `error: ...`
};

// Runs the rows from `begin` up to but not including `end`. A mismatch is an `EXPECT`, so the rows
// after it still run, and the trace names the input that failed.
void run_expr_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->input);
    EXPECT_EQ(parse_and_describe(c->input, [](Cursor& k) { return parse_expr(k); }), c->expected);
  }
}

// Takes the row count from the array's type, so a table can grow without a size to keep in step.
// The loop itself stays in the overload above and is not instantiated again for each table length.
template <size_t N>
void run_expr_cases(const Case (&cases)[N]) {
  run_expr_cases(cases, cases + N);
}

// The operator comes first in the expected text, so the brackets show the grouping: `a - b - c`
// gives `(- (- a b) c)`, grouped from the left, while `a = b = c` gives `(= a (= b c))`, grouped
// from the right. Many rows pair operators of neighbouring levels, such as `|` with `^`, so
// swapping two levels in the parser breaks a row here.
TEST(ParseExpr, PrecedenceAndAssociativity) {
  // A cast sits between the unary and the multiplying operators: `-a as u8` casts the negated
  // value, but `a * b as f64` casts only `b`. Touching characters that spell no operator are
  // split, so `a=-1` reads the same as `a = -1`.
  const Case cases[] = {
      {"a + b * c", "(+ a (* b c))"},
      {"a * b + c", "(+ (* a b) c)"},
      {"a - b - c", "(- (- a b) c)"},
      {"a / b % c * d", "(* (% (/ a b) c) d)"},
      {"a << b + c", "(<< a (+ b c))"},
      {"a >> b << c", "(<< (>> a b) c)"},
      {"a & b << c", "(& a (<< b c))"},
      {"a ^ b & c", "(^ a (& b c))"},
      {"a | b ^ c", "(| a (^ b c))"},
      {"a == b | c", "(== a (| b c))"},
      {"a && b == c", "(&& a (== b c))"},
      {"a || b && c", "(|| a (&& b c))"},
      {"a || b || c", "(|| (|| a b) c)"},
      {"a = b = c", "(= a (= b c))"},
      {"a += b -= c", "(+= a (-= b c))"},
      {"a <<= b >>= c", "(<<= a (>>= b c))"},
      {"a = b || c", "(= a (|| b c))"},
      {"a != b", "(!= a b)"},
      {"a <= b && c >= d", "(&& (<= a b) (>= c d))"},
      {"a < b", "(< a b)"},
      {"a > b", "(> a b)"},
      {"-a * b", "(* (- a) b)"},
      {"!a && b", "(&& (! a) b)"},
      {"*a + *b", "(+ (* a) (* b))"},
      {"-a.b", "(- (. a b))"},
      {"-a as u8", "(as (- a) u8)"},
      {"a as u8 as u32", "(as (as a u8) u32)"},
      {"a as u8 + b", "(+ (as a u8) b)"},
      {"a * b as f64", "(* a (as b f64))"},
      {"&a as *const u8", "(as (& a) *const u8)"},
      {"a %= b", "(%= a b)"},
      {"a ^= b |= c &= d", "(^= a (|= b (&= c d)))"},
      {"a *= b /= c", "(*= a (/= b c))"},
      // Joint punctuation forms operators only when joint.
      {"a & &b", "(& a (& b))"},
      {"a && &b", "(&& a (& b))"},
      {"a & & b", "(& a (& b))"},
      {"a | |x| x", "(| a (closure |x| x))"},
      {"a = -1", "(= a (- 1))"},
      {"a=-1", "(= a (- 1))"},
      {"a - -b", "(- a (- b))"},
      {"a < -b", "(< a (- b))"},
      {"a = !b", "(= a (! b))"},
  };
  run_expr_cases(cases);
}

// A range binds looser than `||` and tighter than `=`, so `a || b..c || d` has a whole `||` on
// each side and `x = a..b` assigns the range. Either end may be absent, shown as `_`, except that
// `..=` needs its right end.
TEST(ParseExpr, Ranges) {
  // Ranges do not chain: in `a..b..c` the first range is complete at `b`, and the second `..`, at
  // column 5, is the unexpected token. For `a..=` the error points at the operator in column 2,
  // not at the end of the input.
  const Case cases[] = {
      {"a..b", "(.. a b)"},
      {"a..", "(.. a _)"},
      {"..b", "(.. _ b)"},
      {"..", "(.. _ _)"},
      {"a..=b", "(..= a b)"},
      {"..=b", "(..= _ b)"},
      {"a + 1..b * 2", "(.. (+ a 1) (* b 2))"},
      {"a || b..c || d", "(.. (|| a b) (|| c d))"},
      {"x = a..b", "(= x (.. a b))"},
      {"x = ..", "(= x (.. _ _))"},
      {"a..-b", "(.. a (- b))"},
      {"(a..b).len()", "(.len (paren (.. a b)))"},
      {"a..=", "error: inclusive range with no end @ 1:2"},
      {"a..b..c", "error: unexpected token @ 1:5"},
      {"a...b", "error: unexpected token @ 1:2"},
  };
  run_expr_cases(cases);
}

// The error points at the second comparison: in `a == b == c` the operators start at columns 3 and
// 8, and 8 is reported. The two need not be the same operator. Brackets or an `&&` between them
// start a new comparison, which the last two rows keep legal.
TEST(ParseExpr, ComparisonsDoNotChain) {
  const Case cases[] = {
      {"a == b == c", "error: comparison operators cannot be chained @ 1:8"},
      {"a < b > c", "error: comparison operators cannot be chained @ 1:7"},
      {"a < b == c", "error: comparison operators cannot be chained @ 1:7"},
      {"a == b && c == d", "(&& (== a b) (== c d))"},
      {"(a == b) == c", "(== (paren (== a b)) c)"},
  };
  run_expr_cases(cases);
}

// Postfix forms apply from left to right, so the last one written is the outermost node:
// `a.b(c).d` is a field of a method call. Type arguments after a member name commit to a method
// call, which is why `a.b::<T>` fails for want of a `(`.
TEST(ParseExpr, PostfixForms) {
  // `x.0.1.2` arrives with `0.1` as one float literal and still has to give three nested fields. A
  // float that does not split into two indices, such as `1e3`, is refused at the literal itself,
  // column 3.
  const Case cases[] = {
      {"f(a, b)", "(call f a b)"},
      {"f(a, b,)", "(call f a b)"},
      {"f()", "(call f)"},
      {"f()()", "(call (call f))"},
      {"a.b.c", "(. (. a b) c)"},
      {"a.b()", "(.b a)"},
      {"a.b(c).d", "(. (.b a c) d)"},
      {"a.b::<T, U>(c)", "(.b::<T,U> a c)"},
      {"a.b::<Vec<u8>>()", "(.b::<Vec<u8>> a)"},
      {"a[i][j]", "(index (index a i) j)"},
      {"a?.b?", "(? (. (? a) b))"},
      {"f().await?", "(? (await (call f)))"},
      {"x.0", "(. x 0)"},
      {"x.0.1", "(. (. x 0) 1)"},
      {"x.0.1.2", "(. (. (. x 0) 1) 2)"},
      {"x.1.0.f()", "(.f (. (. x 1) 0))"},
      {"self.0.1 + 1", "(+ (. (. self 0) 1) 1)"},
      {"r#type.r#match", "(. r#type r#match)"},
      {"a.b::<T>", "error: unexpected end of input, expected `(` @ call_site"},
      {"x.1e3", "error: unexpected token @ 1:3"},
      {"a.match", "error: expected identifier, found keyword `match` @ 1:3"},
      {"f(a b)", "error: expected `,` @ 1:5"},
      {"a[i j]", "error: unexpected token @ 1:5"},
  };
  run_expr_cases(cases);
}

// Prefix operators take in the whole postfix chain after them: `*a.b()?` dereferences the result
// of `?`. The single token pair `&&` counts as two references here, and in `&&mut a` the `mut`
// belongs to the inner one.
TEST(ParseExpr, UnaryAndReferences) {
  // `raw` is a keyword only when `const` or `mut` follows it. In `&raw` and `&raw.field` it is an
  // ordinary variable, so the parser has to look past it before choosing the form.
  const Case cases[] = {
      {"&a", "(& a)"},
      {"&mut a", "(&mut a)"},
      {"&&a", "(& (& a))"},
      {"&&mut a", "(& (&mut a))"},
      {"& &mut a", "(& (&mut a))"},
      {"&raw const a", "(&raw const a)"},
      {"&raw mut a.b", "(&raw mut (. a b))"},
      {"&raw", "(& raw)"},
      {"&raw.field", "(& (. raw field))"},
      {"**a", "(* (* a))"},
      {"!!a", "(! (! a))"},
      {"--a", "(- (- a))"},
      {"-1", "(- 1)"},
      {"&a[0]", "(& (index a 0))"},
      {"*a.b()?", "(* (? (.b a)))"},
  };
  run_expr_cases(cases);
}

// A comma decides between brackets and a tuple: `(a)` is a `paren` node, `(a,)` a tuple of one.
// Outer attributes bind to the operand and not to the whole expression, so `#[a] #[b] x + y` gives
// `(+ #2x y)`, where `#2` is the number of attributes on `x`.
TEST(ParseExpr, PrimaryForms) {
  // A field written as a number has no shorthand, so `S { 0 }` fails at the closing brace, column
  // 7, where the `:` should be. Nothing may follow the base of a struct literal either: in `S { a:
  // 1, ..base, }` even the trailing comma at column 17 is an error.
  const Case cases[] = {
      {"1", "1"},
      {"\"s\"", "\"s\""},
      {"true", "true"},
      {"b'x'", "b'x'"},
      {"a::b::c", "a::b::c"},
      {"::std::mem::swap", "::std::mem::swap"},
      {"Vec::<u8>::new()", "(call Vec::<u8>::new)"},
      {"<T as Trait>::f(x)", "(call <T as Trait>::f x)"},
      {"<Vec<T>>::new", "<Vec<T>>::new"},
      {"self", "self"},
      {"Self::X", "Self::X"},
      {"crate::a", "crate::a"},
      {"super::a", "super::a"},
      {"()", "(tuple)"},
      {"(a)", "(paren a)"},
      {"(a,)", "(tuple a)"},
      {"(a, b)", "(tuple a b)"},
      {"(a, b,)", "(tuple a b)"},
      {"[]", "(array)"},
      {"[a]", "(array a)"},
      {"[a, b,]", "(array a b)"},
      {"[0; N]", "(repeat 0 N)"},
      {"[0u8; 4 * 2]", "(repeat 0u8 (* 4 2))"},
      {"S { a: 1, b }", "(struct S a=1 b)"},
      {"S { a, ..base }", "(struct S a ..base)"},
      {"S { a, .. }", "(struct S a .._)"},
      {"S { 0: x, 1: y }", "(struct S 0=x 1=y)"},
      {"S { #[cfg(x)] a: 1 }", "(struct S a=1)"},
      {"a::S::<T> {}", "(struct a::S::<T>)"},
      {"<T as Tr>::Assoc { x }", "(struct ::Assoc x)"},
      {"Self { x: 1 }", "(struct Self x=1)"},
      {"m!(a, b)", "(macro m)"},
      {"a::m![x]", "(macro a::m)"},
      {"m! {}", "(macro m)"},
      {"m!(a).b", "(. (macro m) b)"},
      {"_", "_"},
      {"_ = f()", "(= _ (call f))"},
      {"(a, _) = t", "(= (tuple a _) t)"},
      {"#[inline] f()", "#1(call f)"},
      {"#[a] #[b] x + y", "(+ #2x y)"},
      {"f(#[cfg(x)] a)", "(call f #1a)"},
      {"S { a: 1, .. base }", "(struct S a=1 ..base)"},
      {"S { a: 1, ..base, }", "error: unexpected token @ 1:17"},
      {"S { 0 }", "error: expected `:` @ 1:7"},
      {"S { a: 1 b: 2 }", "error: expected `,` @ 1:10"},
      {"(a b)", "error: expected `,` @ 1:4"},
      {"[a; b; c]", "error: unexpected token @ 1:6"},
      // Keywords from 2018 on, identifiers in 2015: paths where no 2018 form follows.
      {"async + await * dyn", "(+ async (* await dyn))"},
      {"try(1).0", "(. (call try 1) 0)"},
      {"try::f()", "(call try::f)"},
      {"async::f", "async::f"},
      {"async move {}", "(async move {})"},
      {"try { x }", "error: expected expression, found keyword `try` @ 1:1"},
      {"fn", "error: expected expression, found keyword `fn` @ 1:1"},
      {"", "error: unexpected end of input, expected expression @ call_site"},
      {"+a", "error: expected expression @ 1:1"},
  };
  run_expr_cases(cases);
}

// The value of a `let` condition stops at `&&` and `||` but takes in a comparison. So `let x = a
// || b` is an `||` whose left side is the `let`, while `let x = a == b` matches `x` against the
// whole comparison.
TEST(ParseExpr, BlocksAndControlFlow) {
  // A match arm may omit its comma only after a block-like body such as `{ 2 }` or an `if`. A
  // macro call does not count even with braces: `A => m!{} B => 2` fails at `B`, column 21. A
  // block body can also be the start of a longer expression, as in `{}.len()`.
  const Case cases[] = {
      {"{ a; b }", "{a; b}"},
      {"unsafe { f() }", "(unsafe {(call f)})"},
      {"const { 1 + 2 }", "(const {(+ 1 2)})"},
      {"async { x }", "(async {x})"},
      {"async move { x }", "(async move {x})"},
      {"'a: { break 'a 1 }", "'a:{(break 'a 1)}"},
      {"'outer: loop { continue 'outer; }", "'outer:(loop {(continue 'outer);})"},
      {"loop {}", "(loop {})"},
      {"while x < 10 { x += 1 }", "(while (< x 10) {(+= x 1)})"},
      {"while let Some(x) = it.next() {}", "(while (let Some(x) (.next it)) {})"},
      {"for x in 0..n {}", "(for x (.. 0 n) {})"},
      {"for (i, x) in v.iter().enumerate() {}", "(for (i,x) (.enumerate (.iter v)) {})"},
      {"for i in 0.. {}", "(for i (.. 0 _) {})"},
      {"if a { b } else { c }", "(if a {b} {c})"},
      {"if a {} else if b {} else {}", "(if a {} (if b {} {}))"},
      {"if let Some(x) = y { x }", "(if (let Some(x) y) {x})"},
      {"if let A = b && c && let D = e {}", "(if (&& (&& (let A b) c) (let D e)) {})"},
      {"if let A | B = x {}", "(if (let A|B x) {})"},
      {"if let x = a == b {}", "(if (let x (== a b)) {})"},
      {"if let x = a || b {}", "(if (|| (let x a) b) {})"},
      {"match x { A => 1, B | C => { 2 } D if d > 0 => 3, _ => 4 }",
       "(match x [A => 1] [B|C => {2}] [D if (> d 0) => 3] [_ => 4])"},
      {"match x { #![allow(x)] #[cfg(a)] A => {} }", "(match x [A => {}])"},
      {"match x { A => {}, B => return, }", "(match x [A => {}] [B => (return)])"},
      {"match x { A => if a {} else {} B => () }", "(match x [A => (if a {} {})] [B => (tuple)])"},
      {"match x { A => {}.len(), B => 1 }", "(match x [A => (.len {})] [B => 1])"},
      {"match x { A => 1 B => 2 }", "error: expected `,` @ 1:18"},
      {"match x { A => m!{} B => 2 }", "error: expected `,` @ 1:21"},
      {"if a b", "error: expected curly braces @ 1:6"},
      {"if a {} else b", "error: expected curly braces @ 1:14"},
      {"'a: x", "error: expected `while`, `for`, `loop` or `{` after a label @ 1:5"},
      {"for x 0 {}", "error: expected `in` @ 1:7"},
  };
  run_expr_cases(cases);
}

// In a condition, a `match` subject or the iterated value of a `for`, a `{` after a path opens the
// body and not a struct literal. Any bracket around the literal lifts the rule, as do blocks and
// match arms, which lie inside braces of their own. It does carry into a closure's body: `if |x| x
// == S {}` leaves `{}` to the `if`.
TEST(ParseExpr, StructLiteralRestrictionInConditions) {
  // `match S { x } {}` shows the rule through its error: `{ x }` is read as the arms, `x` as a
  // pattern, and the missing `=>` is reported at the brace in column 13. In `if x == 1.. {}` the
  // range likewise ends without a right side, as the `{` belongs to the `if`.
  const Case cases[] = {
      {"if x == S {}", "(if (== x S) {})"},
      {"if S { a } else {}", "(if S {a} {})"},
      {"if (S {}) == x {}", "(if (== (paren (struct S)) x) {})"},
      {"if x == (S { a: 1 }) {}", "(if (== x (paren (struct S a=1))) {})"},
      {"if f(S {}) {}", "(if (call f (struct S)) {})"},
      {"if [S {}] == x {}", "(if (== (array (struct S)) x) {})"},
      {"match S { x } {}", "error: expected `=>` @ 1:13"},
      {"match (S { x }) {}", "(match (paren (struct S x)))"},
      {"match x { _ => S {} }", "(match x [_ => (struct S)])"},
      {"while x != S {}", "(while (!= x S) {})"},
      {"for x in S {}", "(for x S {})"},
      {"if x == S::<T> {}", "(if (== x S::<T>) {})"},
      {"if { S {} } == x {}", "(if (== {(struct S)} x) {})"},
      {"if a { S {} } else { S {} }", "(if a {(struct S)} {(struct S)})"},
      {"if let S { x } = y {}", "(if (let S{x} y) {})"},
      {"if |x| x == S {}", "(if (closure |x| (== x S)) {})"},
      {"if return {}", "(if (return) {})"},
      {"if x == 1.. {}", "(if (.. (== x 1) _) {})"},
  };
  run_expr_cases(cases);
}

// A closure's body reaches as far right as it can, even over an assignment, but stops at the comma
// of an argument list. With a written return type the body must be a block, so `|x| -> u8 x` fails
// at column 11. `return`, `break` and `yield` may stand without a value; `become` may not.
TEST(ParseExpr, ClosuresAndJumps) {
  const Case cases[] = {
      {"|| 1", "(closure || 1)"},
      {"| | 1", "(closure || 1)"},
      {"|x| x + 1", "(closure |x| (+ x 1))"},
      {"|x, y| x", "(closure |x,y| x)"},
      {"|x: u8, (a, b): (u8, u8)| a", "(closure |x:u8,(a,b):(u8,u8)| a)"},
      {"|&x| x", "(closure |&x| x)"},
      {"|x,| x", "(closure |x| x)"},
      {"|#[cfg(a)] x| x", "(closure |x| x)"},
      {"move || x", "(closure move || x)"},
      {"async || x", "(closure async || x)"},
      {"async move |x| x", "(closure async move |x| x)"},
      {"|x| -> u8 { x }", "(closure |x| -> u8 {x})"},
      {"|| -> impl Fn() + Send { f }", "(closure || -> impl Fn()+Send {f})"},
      {"for<'a> |x: &'a u8| x", "(closure |x:&'a u8| x)"},
      {"|x| |y| x + y", "(closure |x| (closure |y| (+ x y)))"},
      {"|x| a = x", "(closure |x| (= a x))"},
      {"f(|x| x, y)", "(call f (closure |x| x) y)"},
      {"a + |x| x", "(+ a (closure |x| x))"},
      {"|x| -> u8 x", "error: expected curly braces @ 1:11"},
      {"|x y| x", "error: expected `|` @ 1:4"},
      {"return", "(return)"},
      {"return a + b", "(return (+ a b))"},
      {"break", "(break)"},
      {"break 'a", "(break 'a)"},
      {"break 'a x", "(break 'a x)"},
      {"break x + 1", "(break (+ x 1))"},
      {"continue", "(continue)"},
      {"yield x", "(yield x)"},
      {"yield", "(yield)"},
      {"become f(x)", "(become (call f x))"},
      {"become", "error: unexpected end of input, expected expression @ call_site"},
      {"x = return 1", "(= x (return 1))"},
      {"f(return, break)", "(call f (return) (break))"},
  };
  run_expr_cases(cases);
}

// Printing keeps every token, so a parse that re-emits its input proves the
// nodes hold all of them; these inputs mix many forms in one expression.
TEST(ParseExpr, PrintsBackMixedForms) {
  // These rows have no expected tree. A failure shows only as a result that starts with `error` or
  // `print mismatch`.
  const std::string_view inputs[] = {
      "foo::<Vec<u8>>(a.b.0.1, &mut *c[i..=j], <T as Tr<U>>::X { y, ..Default::default() })",
      "match (a, b) { (Some(x), _) if x >= 1 => { x.await? } ref r @ 1..=5 | r @ 10.. => -*r, _ => unreachable!() }",
      "'l: for (i, &x) in xs.iter().enumerate().rev() { if let [a, .., b] = x[..] { break 'l (a as i64) << 2 } }",
      "move |acc: &mut Vec<_>, x| -> Result<(), E> { acc.push(x); Ok(()) }",
      "async move { let v = fut.await?; v.into_iter().map(|(k, v)| (k, v * 2)).collect::<HashMap<_, _>>() }",
      "unsafe { &raw const (*p).field as *const u8 as usize & !(align - 1) }",
      "[(); 0].len() + (1,).0 + S { 0: 1 }.0 + x.0.0",
  };
  for (std::string_view input : inputs) {
    SCOPED_TRACE(input);
    std::string got = parse_and_describe(input, [](Cursor& k) { return parse_expr(k); });
    // `rfind` with position 0 can match only at the start of the string, so it serves as a
    // starts-with test and the same word further inside the description does no harm.
    EXPECT_EQ(got.rfind("error", 0), std::string::npos) << got;
    EXPECT_EQ(got.rfind("print mismatch", 0), std::string::npos) << got;
  }
}

// `x.0.1` arrives as one float literal; its two fields share that literal's
// span, and printing emits the literal once.
TEST(ParseExpr, TupleIndexFromFloatKeepsTheLiteral) {
  SourceMap map;
  auto lexed = lex("x.0.1", map);
  ASSERT_TRUE(lexed.ok());
  // The tokens are `x`, `.` and `0.1`. The checks below use index 2 for the float, so this count
  // must hold before they run.
  ASSERT_EQ(lexed->size(), 3u);
  Arena arena;
  Cursor c(arena, *lexed, Span::call_site());
  auto e = parse_all(c, [](Cursor& k) { return parse_expr(k); });
  ASSERT_TRUE(e.ok()) << e.error().message();
  // Fields nest from the left, so the root is the `.1` and its base is the `.0` on `x`.
  const auto& outer = *as<ExprField>(*e);
  const auto& inner = *as<ExprField>(outer.base);
  EXPECT_EQ(inner.member->text(), "0");
  EXPECT_EQ(outer.member->text(), "1");
  EXPECT_EQ(outer.member->span(), (*lexed)[2].span());
  TokenStream printed = to_tokens(*e);
  ASSERT_EQ(printed.size(), 3u);
  // The text must be the literal as written. Printing each member on its own would give `0` and
  // `1` as separate tokens and a count above 3.
  EXPECT_EQ(printed[2].text(), "0.1");
  EXPECT_EQ(printed[2].span(), (*lexed)[2].span());
}

// Invisible groups (a macro's `$e:expr`, `$p:path`) stand for their contents.
TEST(ParseExpr, InvisibleGroups) {
  // One span serves for all the tokens, since these cases check structure and never a position.
  Span s = Span::input(0);
  auto ident = [&](const char* t) { return TokenTree::ident(t, s); };
  // Spacing matters for `::`: its first colon must be `Joint`, or the two colons would be separate
  // tokens. The default `Alone` suits an operator of one character.
  auto punct = [&](char ch, Spacing sp = Spacing::Alone) { return TokenTree::punct(ch, sp, s); };
  auto none = [&](std::vector<TokenTree> inner) {
    return TokenTree::group(Delimiter::None, TokenStream(std::move(inner)), s);
  };
  auto brace = [&](std::vector<TokenTree> inner) {
    return TokenTree::group(Delimiter::Brace, TokenStream(std::move(inner)), s);
  };
  struct GroupCase {
    std::vector<TokenTree> tokens;
    std::string expected;
  };
  // Without its group the first input would be `a + b * 2`, which parses as `(+ a (* b 2))`. In
  // the last case the group holds only a path, and the parser must look through it to see that the
  // brace after it starts a struct literal.
  const GroupCase cases[] = {
      // `$e * 2` with `$e` = `a + b`: the group keeps the sum together.
      {{none({ident("a"), punct('+'), ident("b")}), punct('*'), TokenTree::literal("2", s)}, "(* (group (+ a b)) 2)"},
      // `$e.f()`
      {{none({ident("a")}), punct('.'), ident("f"), TokenTree::group(Delimiter::Parenthesis, {}, s)}, "(.f (group a))"},
      // `$p { x }` with `$p` = `a::S`: a struct literal.
      {{none({ident("a"), punct(':', Spacing::Joint), punct(':'), ident("S")}), brace({ident("x")})},
       "(struct a::S x)"},
  };
  for (const auto& gc : cases) {
    TokenStream input(gc.tokens);
    Arena arena;
    Cursor c(arena, input, Span::call_site());
    auto e = parse_all(c, [](Cursor& k) { return parse_expr(k); });
    ASSERT_TRUE(e.ok()) << e.error().message();
    EXPECT_EQ(testing::describe(**e), gc.expected);
    // The description of the struct literal shows no `group`, so it cannot tell whether the path
    // came in one. Comparing the printed tokens with the input covers what the tree's text leaves
    // out.
    EXPECT_TRUE(same_tokens(to_tokens(**e), input));
  }
}

// In expression position a macro's `$b:block` (here `$[...]`) is an operand
// like any group; as a body it stands only where rustc takes it, and a
// `$l:lifetime` serves as a label.
TEST(ParseExpr, BlocksAndLabelsInInvisibleGroups) {
  struct GroupCase {
    std::string_view input;
    std::string_view expected;
  };
  // In the expected text `${...}` is a grouped block taken as a body, and `(group {...})` is one
  // taken as an operand, which is how a closure's body and a match arm read it. Error columns
  // point at the `[` after the `$`: in `unsafe $[{}]` that is column 9.
  const GroupCase cases[] = {
      {"$[{ 1 }] - 1", "(- (group {1}) 1)"},
      {"if $[a] $[{}] else $[{}]", "(if (group a) ${} ${})"},
      {"while $[a] $[{ f() }]", "(while (group a) ${(call f)})"},
      {"match $[x] { _ => $[{}] }", "(match (group x) [_ => (group {})])"},
      {"const $[{ 1 }]", "(const ${1})"},
      {"async move $[{}]", "(async move ${})"},
      {"|| $[{ 1 }]", "(closure || (group {1}))"},
      {"$['a]: loop { break $['a] 1 }", "$'a:(loop {(break $'a 1)})"},
      {"$['a]: while x { continue $['a] }", "$'a:(while x {(continue $'a)})"},
      {"'a: for x in $[y] $[{ break 'a }]", "'a:(for x (group y) ${(break 'a)})"},
      {"unsafe $[{}]", "error: expected curly braces @ 1:9"},
      {"$['a]: $[{}]", "error: expected `while`, `for`, `loop` or `{` after a label @ 1:9"},
      {"|| -> u8 $[{ 1 }]", "error: expected curly braces @ 1:11"},
      {"async $[x]", "error: unexpected token @ 1:8"},  // `async`, a 2015 identifier, then a stray group
  };
  for (const auto& gc : cases) {
    SCOPED_TRACE(gc.input);
    EXPECT_EQ(testing::parse_and_describe_grouped(gc.input, [](Cursor& k) { return parse_expr(k); }), gc.expected);
  }
}

// Collects what reaches each hook, and renames identifiers `self` to
// `this`, as a renaming pass over field values would.
class Recorder : public VisitMut {
 public:
  // The arena must be the one that outlives the tree, because the renamed tokens made in
  // `visit_ident` are stored there and the tree refers to them after the walk.
  explicit Recorder(Arena& arena) : arena_(arena) {}
  std::vector<std::string> idents, types;
  // `t` is a reference to the tree's own slot, so assigning to it changes what is printed later.
  // The name is recorded first, so `idents` lists the names as they were in the source. The new
  // token keeps the old span.
  void visit_ident(Tok& t) override {
    idents.push_back(std::string(t->text()));
    if (t->text() == "self") t = arena_.token(TokenTree::ident("this", t->span()));
    if (t->text() == "v") t = arena_.token(TokenTree::ident("w", t->span()));
  }
  // Records the type and goes no deeper, so `Vec<Self>` gives one entry and its `Self` is not
  // reported a second time.
  void visit_type(Type& t) override { types.push_back(testing::leaf(t)); }

 private:
  Arena& arena_;
};

TEST(WalkExpr, ReachesIdentifiersAndTypes) {
  struct WalkCase {
    std::string_view input;
    std::string idents, types, printed;
  };
  // The rows also fix what the walk leaves out: a macro's arguments stay as written, so `self.0`
  // inside `format!` is not renamed, and a tuple index is not an identifier. A label arrives
  // without its quote, `'a` as `a`. The shorthand field `v` is visited once and prints as `w`.
  const WalkCase cases[] = {
      {"self.0", "self", "", "this.0"},
      {"self.field.method::<Self>(x as u8)", "self field method x", "Self u8", "this.field.method::<Self>(x as u8)"},
      {"S { a: self, v }", "S a self v", "", "S{a:this,w}"},
      {"|x: Vec<Self>| -> Self { x }", "x x", "Vec<Self> Self", "|x:Vec<Self>|->Self{x}"},
      {"'a: loop { break 'a self }", "a a self", "", "'a:loop{break'a this}"},
      {"format!(\"{}\", self.0)", "format", "", "format!(\"{}\",self.0)"},
      {"<T as Tr>::f(self)", "Tr f self", "T", "<T as Tr>::f(this)"},
      {"std::mem::size_of::<Self>()", "std mem size_of", "Self", "std::mem::size_of::<Self>()"},
      {"match self { Some(v) if v > 0 => v, _ => 0 }", "self Some v v v", "", "match this{Some(w)if w>0=>w,_=>0}"},
      {"{ let y: u8 = self; y }", "y self y", "u8", "{let y:u8=this;y}"},
  };
  for (const auto& wc : cases) {
    SCOPED_TRACE(wc.input);
    SourceMap map;
    auto lexed = lex(wc.input, map);
    ASSERT_TRUE(lexed.ok());
    Arena arena;
    Cursor c(arena, *lexed, Span::call_site());
    auto e = parse_all(c, [](Cursor& k) { return parse_expr(k); });
    ASSERT_TRUE(e.ok()) << e.error().message();
    Recorder r(arena);
    r.visit_expr(**e);
    std::string idents, types;
    for (auto& s : r.idents) idents += (idents.empty() ? "" : " ") + s;
    for (auto& s : r.types) types += (types.empty() ? "" : " ") + s;
    EXPECT_EQ(idents, wc.idents);
    EXPECT_EQ(types, wc.types);
    // Printed after the walk, from the tree the recorder has changed, so this shows that each new
    // token really reached its node.
    EXPECT_EQ(testing::compact(to_tokens(**e)), wc.printed);
  }
}

// `s` with the identifier `HOLE` replaced by `fill`; `fill` is not walked.
TokenStream fill_hole(const TokenStream& s, const TokenStream& fill) {
  std::vector<TokenTree> out;
  for (const TokenTree& t : s) {
    if (t.is_ident() && t.text() == "HOLE") {
      for (const TokenTree& f : fill) out.push_back(f);
    } else if (t.is_group()) {
      // A group is rebuilt around its filled contents with the same delimiter and all three spans,
      // so only the hole differs from the template.
      out.push_back(
          TokenTree::group(t.delimiter(), fill_hole(t.stream(), fill), t.span(), t.span_open(), t.span_close()));
    } else {
      out.push_back(t);
    }
  }
  return TokenStream(std::move(out));
}

// `open` repeated `depth` times, then `x`, then `close` repeated as often,
// as tokens. Groups nest by filling one level into the next (deeper than
// the lexer goes); flat repetitions are copied token by token.
TokenStream repeated(const std::string& open, const std::string& close, int depth, bool groups) {
  if (groups) {
    SourceMap map;
    // Both halves are lexed together with the hole between them, because an opening bracket alone
    // makes no token tree.
    auto level = lex(open + "HOLE" + close, map), inner = lex("x", map);
    EXPECT_TRUE(level.ok() && inner.ok());
    // `ASSERT` cannot be used in a function that returns a value, and `EXPECT` does not stop it,
    // so this return keeps a failed result from being read.
    if (!level.ok() || !inner.ok()) return TokenStream();
    TokenStream s = *inner;
    for (int i = 0; i < depth; ++i) s = fill_hole(*level, s);
    return s;
  }
  SourceMap map;
  // Each piece is lexed once and on its own. So repeating `.0` gives `.` and `0` each time,
  // whereas the text `x.0.0` would lex its end as the float `0.0`.
  auto before = lex(open, map), middle = lex("x", map), after = lex(close, map);
  EXPECT_TRUE(before.ok() && middle.ok() && after.ok());
  TokenStreamBuilder b;
  for (int i = 0; i < depth; ++i) b.append(*before);
  b.append(*middle);
  for (int i = 0; i < depth; ++i) b.append(*after);
  return std::move(b).build();
}

// Deep input is an error, never a stack overflow.
TEST(ParseExpr, DeepNestingIsAnError) {
  struct DeepCase {
    std::string open, close;
    bool groups;
    int depth;
  };
  // The flat rows matter as much as the bracketed ones. A chain such as `x.f().f()` opens nothing
  // inside anything, yet each call wraps the one before it, so the tree is as deep as the chain is
  // long and must meet the same bound.
  const DeepCase cases[] = {
      {"(", ")", true, 70000},         {"[", "]", true, 70000},        {"{", "}", true, 70000},
      {"f(", ")", true, 70000},        {"a + (", ")", true, 70000},    {"if a { ", " }", true, 70000},
      {"-", "", false, 100000},        {"!&*", "", false, 100000},     {"|x| ", "", false, 100000},
      {"&&mut ", "", false, 100000},   {"return ", "", false, 100000}, {".. ", "", false, 100000},
      {"move || ", "", false, 100000}, {"x = ", "", false, 100000},    {"x + ", "", false, 100000},
      {"", ".f()", false, 100000},     {"", "?", false, 100000},       {"", "[0]", false, 100000},
      {"", " as T", false, 100000},    {"", ".0", false, 100000},
  };
  // The parser recurses up to its bound: on the stack the engine asks for.
  ::wendle::testing::run_with_stack(wendle_stack_bytes() * ::wendle::testing::kStackScale, [&] {
    for (const auto& dc : cases) {
      SCOPED_TRACE(dc.open);
      TokenStream input = repeated(dc.open, dc.close, dc.depth, dc.groups);
      Arena arena;
      Cursor c(arena, input, Span::call_site());
      auto e = parse_all(c, [](Cursor& k) { return parse_expr(k); });
      // An `ASSERT` inside the lambda leaves only the lambda: an input that parses ends the loop,
      // and the rows after it do not run.
      ASSERT_FALSE(e.ok());
      EXPECT_NE(e.error().message().find("nesting too deep"), std::string::npos) << e.error().message();
    }
  });
}

// Nesting well inside the bound parses.
TEST(ParseExpr, ModerateNestingParses) {
  // Builds `(-(-(-x)))` with 40 levels, each a bracket and a negation, so a bound that is set too
  // low shows up here.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "(-";
  text += "x";
  for (int i = 0; i < 40; ++i) text += ")";
  // Checks only that the description starts with the outermost node, which rules out an `error:`
  // result without spelling out 40 levels.
  EXPECT_EQ(parse_and_describe(text, [](Cursor& k) { return parse_expr(k); }).rfind("(paren", 0), 0u);
  std::string chain = "x";
  // The argument of each call is parsed afresh, and the 100 calls nest to the left, so the last
  // `.f` is the root.
  for (int i = 0; i < 100; ++i) chain += ".f(a + b)";
  EXPECT_EQ(parse_and_describe(chain, [](Cursor& k) { return parse_expr(k); }).rfind("(.f", 0), 0u);
}

}  // namespace
}  // namespace wendle::syntax

// Patterns: what each form parses to, where parsing stops, that it prints
// back exactly, its errors, and what the walker reaches inside it.
#include <gtest/gtest.h>

#include <string>

#include "abi/entry.h"
#include "parse_test_util.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/visit.h"
#include "tests/cpp/stack_util.h"

namespace wendle::syntax {
namespace {

using testing::run_parser;

// Used for the expressions inside literal and range patterns. The text has the printer's spacing,
// so `-1` is shown as `- 1`.
std::string text_of(const Expr& e) { return to_string(to_tokens(e)); }

// Declared ahead because the two call each other: a list describes its patterns, and a pattern may
// hold a list.
std::string describe(const Pat& p);

// Shows the elements only. A trailing comma is not visible, so `(a,)` differs from `(a)` by the
// word `tuple` or `paren` in front.
std::string describe_list(const Punctuated<Pat*>& ps) {
  std::string s;
  for (size_t i = 0; i < ps.items.size(); ++i) s += (i ? ", " : "") + describe(*ps.items[i]);
  return s;
}

// Generic arguments are dropped, so `a::B::<u8>::C` becomes `a::B::C`, and a qualified self type
// is reduced to a marker. For `<T as Tr>::C` the result is `<qself>::C`: the `::` comes from the
// leading colon and `C` is the only segment, so the trait is not among the segments.
std::string describe_path(const QSelf* q, const Path& p) {
  std::string s = q ? "<qself>" : "";
  if (p.leading_colon) s += "::";
  for (size_t i = 0; i < p.segments.items.size(); ++i)
    s += (i ? "::" : "") + std::string(p.segments.items[i].ident->text());
  return s;
}

std::string describe(const Pat& p) {
  // `visit` picks the overload by the node's concrete type. Nested patterns go back through the
  // free function, so each level is dispatched afresh.
  struct V {
    std::string operator()(const PatIdent& n) {
      std::string s =
          std::string(n.ref_kw ? "ref " : "") + (n.mut_kw ? "mut " : "") + "id(" + std::string(n.ident->text()) + ")";
      // The subpattern follows the whole binding, so `n @ 1..=9` reads `id(n) @ range(1 ..= 9)`.
      return n.subpat ? s + " @ " + describe(*n.subpat) : s;
    }
    std::string operator()(const PatReference& n) {
      return std::string(n.mut_kw ? "&mut(" : "&(") + describe(*n.pat) + ")";
    }
    std::string operator()(const PatStruct& n) {
      std::string s = "struct " + describe_path(n.qself, n.path) + " {";
      for (size_t i = 0; i < n.fields.items.size(); ++i) {
        const FieldPat& f = n.fields.items[i];
        // The colon tells a full field from a shorthand one. `y: py` gives `y: id(py)`, while `x`
        // gives just `id(x)` and `ref mut a` gives `ref mut id(a)`. Attributes on a field are not
        // shown.
        s += (i ? ", " : "") + (f.colon ? std::string(f.member->text()) + ": " : "") + describe(*f.pat);
      }
      // The `..` of a struct pattern is kept beside the fields and not as one of them, so the
      // separator depends on whether any field came first. In tuples and slices it is an ordinary
      // element.
      if (n.rest) s += n.fields.empty() ? ".." : ", ..";
      return s + "}";
    }
    std::string operator()(const PatTuple& n) { return "tuple(" + describe_list(n.elems) + ")"; }
    std::string operator()(const PatTupleStruct& n) {
      return "ts " + describe_path(n.qself, n.path) + "(" + describe_list(n.elems) + ")";
    }
    std::string operator()(const PatParen& n) { return "paren(" + describe(*n.pat) + ")"; }
    std::string operator()(const PatGroup& n) { return "group(" + describe(*n.pat) + ")"; }
    std::string operator()(const PatSlice& n) { return "slice(" + describe_list(n.elems) + ")"; }
    std::string operator()(const PatWild&) { return "_"; }
    std::string operator()(const PatRest&) { return ".."; }
    // A leading `|` is kept, since it must be printed back: `| A | B` gives `or(| id(A) | id(B))`.
    std::string operator()(const PatOr& n) {
      std::string s = n.leading_vert ? "or(| " : "or(";
      for (size_t i = 0; i < n.cases.items.size(); ++i) s += (i ? " | " : "") + describe(*n.cases.items[i]);
      return s + ")";
    }
    std::string operator()(const PatLit& n) { return "lit(" + text_of(*n.expr) + ")"; }
    // Either end may be null. The spaces around the operator stay, so `0..` is `range(0 .. )` and
    // `..=9` is `range( ..= 9)`.
    std::string operator()(const PatRange& n) {
      return "range(" + (n.start ? text_of(*n.start) : "") + " " + n.limits.text() + " " +
             (n.end ? text_of(*n.end) : "") + ")";
    }
    std::string operator()(const PatPath& n) { return "path " + describe_path(n.qself, n.path); }
    std::string operator()(const PatConst&) { return "const{}"; }
    std::string operator()(const PatMacro& n) { return "mac " + describe_path(nullptr, n.mac.path); }
    std::string operator()(const PatBox& n) { return "box(" + describe(*n.pat) + ")"; }
    std::string operator()(const PatType& n) { return "typed(" + describe(*n.pat) + ")"; }
    std::string operator()(const PatVerbatim&) { return "verbatim"; }
  };
  return visit(p, V{});
}

// The defaults suit the common case: the whole input is consumed and alternatives are allowed at
// the top. With `no_top_alt` set, the parser must leave a top-level `|` and what follows it.
struct PatCase {
  const char* input;
  const char* shape;
  const char* rest = "";
  bool no_top_alt = false;
};

TEST(ParsePat, FormsTheirShapeAndPrintBack) {
  // The parser sees only syntax, so a lone `None` is a binding, while `E::A` and `Self` are paths.
  // `(a)` is a parenthesised pattern, but `(a,)` and `(..)` are tuples. In `[0.., ..]` the first
  // element is a range without an end and the second is the rest pattern. `||` and `|=` are not
  // split into a `|`, so the pattern ends before them, as it does before a `:` type.
  const PatCase cases[] = {
      {.input = "x", .shape = "id(x)"},
      // Keywords from 2018 on, identifiers in 2015.
      {.input = "async", .shape = "id(async)"},
      {.input = "(await, mut try, ref dyn)", .shape = "tuple(id(await), mut id(try), ref id(dyn))"},
      {.input = "S { async, await: a }", .shape = "struct S {id(async), await: id(a)}"},
      {.input = "try @ 1..=2", .shape = "id(try) @ range(1 ..= 2)"},
      {.input = "ref mut x", .shape = "ref mut id(x)"},
      {.input = "mut x", .shape = "mut id(x)"},
      {.input = "whole @ Pair(a, b)", .shape = "id(whole) @ ts Pair(id(a), id(b))"},
      {.input = "n @ 1..=9", .shape = "id(n) @ range(1 ..= 9)"},
      {.input = "rest @ ..", .shape = "id(rest) @ .."},
      {.input = "_", .shape = "_"},
      {.input = "&x", .shape = "&(id(x))"},
      {.input = "&mut x", .shape = "&mut(id(x))"},
      {.input = "&&(a, b)", .shape = "&(&(tuple(id(a), id(b))))"},
      {.input = "(a, b)", .shape = "tuple(id(a), id(b))"},
      {.input = "(a,)", .shape = "tuple(id(a))"},
      {.input = "(a)", .shape = "paren(id(a))"},
      {.input = "()", .shape = "tuple()"},
      {.input = "(..)", .shape = "tuple(..)"},
      {.input = "(a, .., z)", .shape = "tuple(id(a), .., id(z))"},
      {.input = "(A | B)", .shape = "paren(or(id(A) | id(B)))"},
      {.input = "[first, .., last]", .shape = "slice(id(first), .., id(last))"},
      {.input = "[]", .shape = "slice()"},
      {.input = "Point { x, y: py, .. }", .shape = "struct Point {id(x), y: id(py), ..}"},
      {.input = "S { ref mut a, box b, 0: c, #[cfg(x)] d }",
       .shape = "struct S {ref mut id(a), box(id(b)), 0: id(c), id(d)}"},
      {.input = "S { .. }", .shape = "struct S {..}"},
      {.input = "S {}", .shape = "struct S {}"},
      {.input = "Wrapper(inner)", .shape = "ts Wrapper(id(inner))"},
      {.input = "a::B::<u8>::C(_, ..)", .shape = "ts a::B::C(_, ..)"},
      {.input = "None", .shape = "id(None)"},
      {.input = "Self", .shape = "path Self"},
      {.input = "Self(x)", .shape = "ts Self(id(x))"},
      {.input = "E::A", .shape = "path E::A"},
      {.input = "::std::E::A", .shape = "path ::std::E::A"},
      {.input = "<T as Tr>::C", .shape = "path <qself>::C"},
      {.input = "E::A | E::B | C", .shape = "or(path E::A | path E::B | id(C))"},
      {.input = "| A | B", .shape = "or(| id(A) | id(B))"},
      {.input = "Some(x) | None", .shape = "or(ts Some(id(x)) | id(None))"},
      {.input = "1", .shape = "lit(1)"},
      {.input = "-1", .shape = "lit(- 1)"},
      {.input = "\"s\"", .shape = "lit(\"s\")"},
      {.input = "b'a'", .shape = "lit(b'a')"},
      {.input = "true", .shape = "lit(true)"},
      {.input = "1..=5", .shape = "range(1 ..= 5)"},
      {.input = "-5..=-1", .shape = "range(- 5 ..= - 1)"},
      {.input = "'a'..='z'", .shape = "range('a' ..= 'z')"},
      {.input = "0..10", .shape = "range(0 .. 10)"},
      {.input = "0..", .shape = "range(0 .. )"},
      {.input = "..=9", .shape = "range( ..= 9)"},
      {.input = "..9", .shape = "range( .. 9)"},
      {.input = "1...5", .shape = "range(1 ... 5)"},
      {.input = "A::MIN..=A::MAX", .shape = "range(A :: MIN ..= A :: MAX)"},
      {.input = "[0.., ..]", .shape = "slice(range(0 .. ), ..)"},
      {.input = "const { 3 }", .shape = "const{}"},
      {.input = "m!(a b)", .shape = "mac m"},
      {.input = "box x", .shape = "box(id(x))"},
      {.input = "x: u8", .shape = "id(x)", .rest = ": u8"},
      {.input = "a | b", .shape = "id(a)", .rest = "| b", .no_top_alt = true},
      {.input = "x || y", .shape = "id(x)", .rest = "|| y"},
      {.input = "x |= y", .shape = "id(x)", .rest = "|= y"},
      {.input = "x => 1", .shape = "id(x)", .rest = "=> 1"},
      {.input = "r#match", .shape = "id(r#match)"},
  };
  for (const PatCase& k : cases) {
    SCOPED_TRACE(k.input);
    // Both parsers have the same signature, so one table serves both.
    auto out = run_parser(k.input, k.no_top_alt ? parse_pat_no_top_alt : parse_pat);
    ASSERT_TRUE(out.node) << out.error;
    EXPECT_EQ(describe(*out.node), k.shape);
    EXPECT_EQ(out.rest, k.rest);
    // Checks what the shape hides, such as field attributes, generic arguments, macro input and
    // the contents of a const block.
    EXPECT_TRUE(out.round_trip);
  }
}

TEST(ParsePat, ReportsErrorsAtTheOffendingToken) {
  struct Case {
    const char* input;
    const char* error;
  };
  // In `S { .., a }` the `..` must be last and takes no comma after it, so the error is at the
  // comma in column 7. `1..=` needs an end, unlike `0..`, and since the input is over the error
  // has no position. `-x` is reported at the minus and not at the name after it.
  const Case cases[] = {
      {.input = "S { a b }", .error = "expected `,`@1:7"},
      {.input = "S { .., a }", .error = "expected `}`@1:7"},
      {.input = "(a b)", .error = "expected `,`@1:4"},
      {.input = "[a b]", .error = "expected `,`@1:4"},
      {.input = "match", .error = "expected pattern, found keyword `match`@1:1"},
      {.input = "ref 3", .error = "expected identifier@1:5"},
      {.input = "ref match", .error = "expected identifier, found keyword `match`@1:5"},
      {.input = "1..=", .error = "unexpected end of input, expected identifier@call_site"},
      {.input = "&", .error = "unexpected end of input, expected pattern@call_site"},
      {.input = "-x", .error = "expected pattern@1:1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    auto out = run_parser(k.input, parse_pat);
    EXPECT_FALSE(out.node);
    EXPECT_EQ(out.error, k.error);
  }
}

// `$p:pat`, `$l:literal` and `$p:path` fragments reach a pattern as
// invisible groups.
TEST(ParsePat, InvisibleGroupsStandForTheirContents) {
  // These build the tokens by hand, because an invisible group has no spelling in source text.
  // `Joint` marks a character that belongs together with the next one: `..=` is two joint dots and
  // an `=`, and `::` is a joint colon followed by another.
  auto ident = [](const char* s) { return TokenTree::ident(s, Span::input(1)); };
  auto lit = [](const char* s) { return TokenTree::literal(s, Span::input(1)); };
  auto punct = [](char ch, Spacing sp = Spacing::Alone) { return TokenTree::punct(ch, sp, Span::input(2)); };
  auto none = [](std::vector<TokenTree> trees) {
    return TokenTree::group(Delimiter::None, TokenStream(std::move(trees)), Span::input(3));
  };
  auto paren = [](std::vector<TokenTree> trees) {
    return TokenTree::group(Delimiter::Parenthesis, TokenStream(std::move(trees)), Span::input(4));
  };
  struct Case {
    TokenStream tokens;
    const char* shape;
  };
  // A group alone, or after `&`, stays a node of its own. A group that begins or ends something
  // larger is read as its contents: `1` and `9` in groups around `..=` give `range(1 ..= 9)`, and
  // a grouped `a::B` followed by parentheses gives `ts a::B(id(x))`, with no `group` in either
  // shape.
  const Case cases[] = {
      {.tokens = TokenStream({none({ident("x")})}), .shape = "group(id(x))"},
      {.tokens = TokenStream({none({ident("A"), punct('|'), ident("B")})}), .shape = "group(or(id(A) | id(B)))"},
      {.tokens = TokenStream(
           {none({lit("1")}), punct('.', Spacing::Joint), punct('.', Spacing::Joint), punct('='), none({lit("9")})}),
       .shape = "range(1 ..= 9)"},
      {.tokens =
           TokenStream({none({ident("a"), punct(':', Spacing::Joint), punct(':'), ident("B")}), paren({ident("x")})}),
       .shape = "ts a::B(id(x))"},
      {.tokens = TokenStream({punct('&'), none({ident("x")})}), .shape = "&(group(id(x)))"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shape);
    Arena arena;
    Cursor c(arena, k.tokens, Span::call_site());
    auto r = parse_all(c, parse_pat);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(describe(**r), k.shape);
    // Even where the shape shows no group, printing has to give the invisible delimiters back, or
    // the tokens would differ from the input.
    EXPECT_TRUE(same_tokens(to_tokens(**r), k.tokens));
  }
}

TEST(ParsePat, DeepNestingIsAnErrorNotACrash) {
  // The parser recurses up to its bound: on the stack the engine asks for.
  ::wendle::testing::run_with_stack(wendle_stack_bytes() * ::wendle::testing::kStackScale, [&] {
    // One flat run of 100000 `&` tokens before a name. Each reference holds the next pattern, so
    // the depth comes from the parser's recursion and not from nested groups.
    std::vector<TokenTree> refs(100000, TokenTree::punct('&', Spacing::Joint, Span::input(1)));
    refs.push_back(TokenTree::ident("x", Span::input(2)));
    Arena arena;
    Cursor c(arena, TokenStream(std::move(refs)), Span::call_site());
    auto r = parse_pat(c);
    // A failed ASSERT leaves only this lambda, so the bracket case below would be skipped and the
    // test would then end normally, marked as failed.
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("nesting too deep"), std::string::npos);

    TokenTree t = TokenTree::ident("x", Span::input(1));
    // Each pass wraps the previous tree in one more pair of brackets, so here the token tree
    // itself is 100000 levels deep.
    for (int i = 0; i < 100000; ++i) t = TokenTree::group(Delimiter::Bracket, TokenStream({t}), Span::input(3));
    Cursor c2(arena, TokenStream({t}), Span::call_site());
    auto r2 = parse_pat(c2);
    ASSERT_FALSE(r2.ok());
    EXPECT_NE(r2.error().message().find("nesting too deep"), std::string::npos);
  });
}

// The identifiers a pattern binds and names reach the ident hook; the types
// inside its paths reach the type hook.
TEST(VisitPat, ReachesBindingsFieldNamesAndTypes) {
  struct Collect : VisitMut {
    std::string seen;
    void visit_ident(Tok& t) override { seen += std::string(t->text()) + " "; }
    // Records the type without walking into it, so the `u8` of `a::B::<u8>(d)` appears as `<type>`
    // and never reaches the ident hook.
    void visit_type(Type&) override { seen += "<type> "; }
  };
  struct Case {
    const char* input;
    const char* seen;
  };
  // A shorthand field is reported once although it is both a field name and a binding: `x` appears
  // once, while `y: py` gives both names.
  const Case cases[] = {
      {.input = "Point { x, y: py, .. }", .seen = "Point x y py "},
      {.input = "(a, ref mut b @ Some(c))", .seen = "a b Some c "},
      {.input = "a::B::<u8>(d)", .seen = "a B <type> d "},
      {.input = "E::A | E::B", .seen = "E A E B "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    auto out = run_parser(k.input, parse_pat);
    ASSERT_TRUE(out.node) << out.error;
    Collect v;
    v.visit_pat(*out.node);
    EXPECT_EQ(v.seen, k.seen);
  }
}

// Renaming the binding of a shorthand field keeps the field name with it,
// so the pattern still prints as one shorthand identifier.
TEST(VisitPat, ShorthandFieldFollowsItsBinding) {
  // Puts a token with the same text but span 77 in place of each `x`. As the spelling does not
  // change, the span is what shows which tokens were replaced.
  struct Rename : VisitMut {
    explicit Rename(Arena& arena) : arena(arena) {}
    Arena& arena;
    void visit_ident(Tok& t) override {
      // The hook receives the node's own token slot, so assigning to it changes the tree. The new
      // token is made in the arena of the parse result.
      if (t->text() == "x") t = arena.token(TokenTree::ident("x", Span::input(77)));
    }
  };
  auto out = run_parser("P { x, y: x }", parse_pat);
  ASSERT_TRUE(out.node) << out.error;
  // Uses the result's own arena, so the replacement tokens last as long as the tree that points at
  // them.
  Rename r(*out.arena);
  r.visit_pat(*out.node);
  auto& s = *as<PatStruct>(out.node);
  // The first field is the shorthand `x`, so its member and its binding must both have moved to
  // span 77. In the second field, `y: x`, only the binding is named `x`.
  EXPECT_EQ(s.fields.items[0].member->span(), Span::input(77));
  EXPECT_EQ(as<PatIdent>(s.fields.items[0].pat)->ident->span(), Span::input(77));
  EXPECT_EQ(as<PatIdent>(s.fields.items[1].pat)->ident->span(), Span::input(77));
  // The first field still prints as a single `x` and not as `x : x`, and the explicit `y : x`
  // keeps its name.
  EXPECT_EQ(to_string(to_tokens(*out.node)), "P { x , y : x }");
}

}  // namespace
}  // namespace wendle::syntax

// Types, paths, generic arguments and bounds: what each form parses to,
// where parsing stops, that it prints back exactly, and its errors.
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

// The describe functions call each other in a circle: a type holds paths, a path holds generic
// arguments, and those hold types and bounds again. These two are declared ahead because
// describe_args and the overloads for paths and single bounds call them before their definitions.
std::string describe(const Type& t);
std::string describe(const Bounds& b);

// The turbofish stays visible, so `Vec::<u8>` and `Vec<u8>` give different shapes. Constant
// arguments all collapse to `const`: `3`, `-1`, `{ N }` and `true` look alike here, so a shape
// shows how an argument was classified but not its value.
std::string describe_args(const AngleArgs& a) {
  std::string s = a.colon2 ? "::<" : "<";
  for (size_t i = 0; i < a.args.items.size(); ++i) {
    const GenericArgument& g = *a.args.items[i];
    if (i) s += ", ";
    // Writes the name of an associated item with its own generic arguments, where a null `args`
    // means it has none. For `Gat<'a> = &'a u8` this gives `Gat<'a>`, and the caller appends `=ref
    // 'a(u8)`.
    auto assoc = [](Tok ident, const AngleArgs* args) {
      return std::string(ident->text()) + (args ? describe_args(*args) : "");
    };
    // An argument is one kind of node, so at most one of these tests adds text. A kind that none
    // of them names would leave an empty place between the commas, so a new kind of argument needs
    // its own line here.
    if (auto* l = as<LifetimeArg>(g)) s += "'" + std::string(l->lifetime.ident->text());
    if (auto* t = as<TypeArg>(g)) s += describe(*t->ty);
    if (is<ConstArg>(g)) s += "const";
    if (auto* t = as<AssocType>(g)) s += assoc(t->ident, t->assoc_args) + "=" + describe(*t->ty);
    if (auto* c = as<AssocConst>(g)) s += assoc(c->ident, c->assoc_args) + "=const";
    if (auto* c = as<Constraint>(g)) s += assoc(c->ident, c->assoc_args) + ":" + describe(c->bounds);
  }
  return s + ">";
}

// A path whose `group` is set starts with `$`, which keeps it apart from the same path written
// plainly.
std::string describe(const Path& p) {
  std::string s = p.group ? "$" : "";
  if (p.leading_colon) s += "::";
  for (size_t i = 0; i < p.segments.items.size(); ++i) {
    const PathSegment& seg = p.segments.items[i];
    if (i) s += "::";
    s += seg.ident->text();
    // A segment without arguments matches neither test and prints as its bare identifier.
    // Parenthesised arguments are the `Fn(u8) -> u8` form, whose output type is null when no `->`
    // was written.
    if (auto* a = as<AngleArgs>(seg.args)) s += describe_args(*a);
    if (auto* f = as<ParenArgs>(seg.args)) {
      s += "(";
      for (size_t j = 0; j < f->inputs.items.size(); ++j) s += (j ? ", " : "") + describe(*f->inputs.items[j]);
      s += ")";
      if (f->output.ty) s += "->" + describe(*f->output.ty);
    }
  }
  return s;
}

std::string describe(const TypeParamBound& b) {
  if (auto* t = as<TraitBound>(b)) {
    std::string s;
    // Modifiers are joined without spaces, so `~const Tr` reads `~constTr` and `async Fn()` reads
    // `asyncFn()` in the expected shapes. A `for<...>` list shows only its number of parameters:
    // `for<'a> Fn(&'a u8)` becomes `for<1> Fn(ref 'a(u8))`.
    for (Tok m : t->modifiers) s += m->text();
    if (t->lifetimes) s += "for<" + std::to_string(t->lifetimes->params.size()) + "> ";
    s += describe(t->path);
    return t->paren ? "(" + s + ")" : s;
  }
  if (auto* l = as<LifetimeBound>(b)) return "'" + std::string(l->lifetime.ident->text());
  if (is<PreciseCapture>(b)) return "use<..>";
  // What remains by elimination is a bound that came as an invisible group, so the cast is not
  // tested; a new kind of bound needs its branch above this line. The group's type is described as
  // a type, which gives `group(Tr)`.
  return describe(*as<GroupBound>(b)->ty);
}

std::string describe(const Bounds& b) {
  std::string s;
  for (size_t i = 0; i < b.items.size(); ++i) s += (i ? " + " : "") + describe(*b.items[i]);
  return s;
}

// Dispatches on the kind of type through one overload per node and recurses through `describe` for
// the parts. The wrapper words show differences that plain source text would hide or blur: `(u8)`
// is `paren(u8)`, `(u8,)` is `tuple(u8)`, and a macro fragment is `group(u8)`.
std::string describe(const Type& t) {
  struct V {
    std::string operator()(const TypePath& n) {
      if (!n.qself) return describe(n.path);
      std::string s = "<" + describe(*n.qself->ty);
      if (n.qself->trait_path) s += " as " + describe(*n.qself->trait_path);
      // With a `qself`, the trait path is stored apart and `n.path` supplies what follows the `>`.
      // Only the segments are copied, because the `::` after `>` is written by hand below; `<T as
      // Iterator>::Item` is built from `<T`, ` as Iterator`, `>::` and `Item`.
      Path rest;
      rest.segments = n.path.segments;
      return s + ">::" + describe(rest);
    }
    std::string operator()(const TypeReference& n) {
      return std::string("ref") + (n.lifetime ? " '" + std::string(n.lifetime->ident->text()) : "") +
             (n.mut_kw ? " mut" : "") + "(" + describe(*n.elem) + ")";
    }
    std::string operator()(const TypePtr& n) {
      return "ptr " + std::string(n.const_or_mut->text()) + "(" + describe(*n.elem) + ")";
    }
    std::string operator()(const TypeSlice& n) { return "slice(" + describe(*n.elem) + ")"; }
    // The length is left out, so `[u8; 4]` and `[u8; N]` have the same shape. The length's tokens
    // are covered by the round trip check instead.
    std::string operator()(const TypeArray& n) { return "array(" + describe(*n.elem) + ")"; }
    std::string operator()(const TypeTuple& n) {
      std::string s = "tuple(";
      for (size_t i = 0; i < n.elems.items.size(); ++i) s += (i ? ", " : "") + describe(*n.elems.items[i]);
      return s + ")";
    }
    std::string operator()(const TypeParen& n) { return "paren(" + describe(*n.elem) + ")"; }
    std::string operator()(const TypeGroup& n) { return "group(" + describe(*n.elem) + ")"; }
    std::string operator()(const TypeImplTrait& n) { return "impl(" + describe(n.bounds) + ")"; }
    // A trait object written without `dyn` has a null `dyn_kw`: `Box<Error + Send>` gives
    // `bare(Error + Send)` inside the angle brackets.
    std::string operator()(const TypeTraitObject& n) {
      return std::string(n.dyn_kw ? "dyn(" : "bare(") + describe(n.bounds) + ")";
    }
    // The shape leaves out `unsafe` and the `extern` ABI, and shows a `for<...>` list only as the
    // word `for`, without the count that trait bounds get.
    std::string operator()(const TypeBareFn& n) {
      std::string s = n.lifetimes ? "for fn(" : "fn(";
      for (size_t i = 0; i < n.inputs.items.size(); ++i) {
        const BareFnArg& a = n.inputs.items[i];
        s += (i ? ", " : "") + (a.name ? std::string(a.name->text()) + ": " : "") + describe(*a.ty);
      }
      // The `...` is not one of `inputs`, so it brings its own comma, and only when an argument
      // stands before it.
      if (n.variadic) s += n.inputs.empty() ? "..." : ", ...";
      s += ")";
      if (n.output.ty) s += "->" + describe(*n.output.ty);
      return s;
    }
    std::string operator()(const TypeNever&) { return "!"; }
    std::string operator()(const TypeInfer&) { return "_"; }
    std::string operator()(const TypeMacro& n) { return "mac(" + describe(n.mac.path) + ")"; }
    std::string operator()(const TypeVerbatim&) { return "verbatim"; }
  };
  return visit(t, V{});
}

// A row that sets no `rest` demands that the parser consume the whole input. `no_plus` selects the
// parser that leaves a `+` after the type unread.
struct TypeCase {
  const char* input;
  const char* shape;
  const char* rest = "";
  bool no_plus = false;
};

// Several rows pin where a type ends. In `Vec<Vec<u8>>= x` the run `>>=` must be split, two `>`
// closing the lists and `=` left over. With `no_plus`, `dyn A + B` stops after `A` and leaves `+
// B`, and `usize + 1` leaves the sum to whoever reads the expression.
TEST(ParseType, FormsTheirShapeAndPrintBack) {
  const TypeCase cases[] = {
      {.input = "u8", .shape = "u8"},
      {.input = "::std::vec::Vec<u8>", .shape = "::std::vec::Vec<u8>"},
      {.input = "Vec<Vec<u8>>", .shape = "Vec<Vec<u8>>"},
      {.input = "Vec<Vec<Vec<u8>>>", .shape = "Vec<Vec<Vec<u8>>>"},
      {.input = "Vec<u8>= x", .shape = "Vec<u8>", .rest = "= x"},
      {.input = "Vec<Vec<u8>>= x", .shape = "Vec<Vec<u8>>", .rest = "= x"},
      {.input = "Vec::<u8>", .shape = "Vec::<u8>"},
      {.input = "&'a mut [u8]", .shape = "ref 'a mut(slice(u8))"},
      {.input = "&&str", .shape = "ref(ref(str))"},
      {.input = "&&mut &T", .shape = "ref(ref mut(ref(T)))"},
      {.input = "*const *mut T", .shape = "ptr const(ptr mut(T))"},
      {.input = "[u8; 4]", .shape = "array(u8)"},
      {.input = "[[u8; N]; { N + 1 }]", .shape = "array(array(u8))"},
      {.input = "()", .shape = "tuple()"},
      {.input = "(u8,)", .shape = "tuple(u8)"},
      {.input = "(u8)", .shape = "paren(u8)"},
      {.input = "(u8, String,)", .shape = "tuple(u8, String)"},
      {.input = "!", .shape = "!"},
      {.input = "_", .shape = "_"},
      {.input = "<T as Iterator>::Item", .shape = "<T as Iterator>::Item"},
      {.input = "<Vec<u8>>::Owned", .shape = "<Vec<u8>>::Owned"},
      {.input = "<<T as A>::B as C>::D", .shape = "<<T as A>::B as C>::D"},
      {.input = "impl Iterator<Item = u8> + Send", .shape = "impl(Iterator<Item=u8> + Send)"},
      {.input = "impl Sized + use<'a, T>", .shape = "impl(Sized + use<..>)"},
      {.input = "impl Future<Output = impl Clone>", .shape = "impl(Future<Output=impl(Clone)>)"},
      {.input = "dyn Fn(u8) -> u8 + Send + 'static", .shape = "dyn(Fn(u8)->u8 + Send + 'static)"},
      {.input = "dyn for<'a> Fn(&'a u8)", .shape = "dyn(for<1> Fn(ref 'a(u8)))"},
      {.input = "Box<dyn Error + Send + Sync>", .shape = "Box<dyn(Error + Send + Sync)>"},
      {.input = "Box<Error + Send>", .shape = "Box<bare(Error + Send)>"},
      {.input = "Box<(Fn()) + Send>", .shape = "Box<bare((Fn()) + Send)>"},
      {.input = "impl ?Sized + ~const Tr + const Tr2 + async Fn()",
       .shape = "impl(?Sized + ~constTr + constTr2 + asyncFn())"},
      {.input = "impl Send +", .shape = "impl(Send)"},
      {.input = "fn()", .shape = "fn()"},
      {.input = "unsafe extern \"C\" fn(x: u8, _: u16, ...) -> i32", .shape = "fn(x: u8, _: u16, ...)->i32"},
      {.input = "for<'a> fn(&'a u8) -> &'a u8", .shape = "for fn(ref 'a(u8))->ref 'a(u8)"},
      {.input = "fn() -> u8 + Send", .shape = "fn()->u8", .rest = "+ Send", .no_plus = true},
      {.input = "for<'a> Tr<'a>", .shape = "bare(for<1> Tr<'a>)"},
      {.input = "Foo<3, -1, { N }, true, 'a, T>", .shape = "Foo<const, const, const, const, 'a, T>"},
      {.input = "Tr<Item = u8, N = 3, Assoc: Clone + Send, Gat<'a> = &'a u8>",
       .shape = "Tr<Item=u8, N=const, Assoc:Clone + Send, Gat<'a>=ref 'a(u8)>"},
      {.input = "Tr<A<B> = C>", .shape = "Tr<A<B>=C>"},
      {.input = "Tr<A<B>>", .shape = "Tr<A<B>>"},
      {.input = "FnOnce() -> (u8, u16)", .shape = "FnOnce()->tuple(u8, u16)"},
      {.input = "m!(a b c)", .shape = "mac(m)"},
      {.input = "Self::Item", .shape = "Self::Item"},
      {.input = "crate::a::B", .shape = "crate::a::B"},
      {.input = "usize + 1", .shape = "usize", .rest = "+ 1", .no_plus = true},
      {.input = "u64 <= 5", .shape = "u64", .rest = "<= 5", .no_plus = true},
      {.input = "dyn A + B", .shape = "dyn(A)", .rest = "+ B", .no_plus = true},
      {.input = "Foo<T>::Bar", .shape = "Foo<T>::Bar"},
  };
  for (const TypeCase& k : cases) {
    SCOPED_TRACE(k.input);
    auto out = run_parser(k.input, k.no_plus ? parse_type_no_plus : parse_type);
    // This must be an ASSERT: the next line dereferences the node, which is null after a parse
    // error. A failure here therefore ends the whole table, while the EXPECT checks below let the
    // remaining rows run.
    ASSERT_TRUE(out.node) << out.error;
    EXPECT_EQ(describe(*out.node), k.shape);
    EXPECT_EQ(out.rest, k.rest);
    // Catches what `describe` does not show, such as array lengths, constant values, ABI strings
    // and macro bodies. Only the consumed tokens are compared, so it holds for rows with a `rest`
    // too.
    EXPECT_TRUE(out.round_trip);
  }
}

struct ErrorCase {
  const char* input;
  const char* error;
};

// Columns count from 1 and point at the token that does not fit: in `(u8 u16)` the missing comma
// is reported at `u16`, column 5. When the input simply ends there is no such token, and the error
// carries the call site span that run_parser gave the cursor, hence `@call_site`.
TEST(ParseType, ReportsErrorsAtTheOffendingToken) {
  const ErrorCase cases[] = {
      {.input = "*u8", .error = "expected `mut` or `const` in raw pointer type@1:2"},
      {.input = "(u8 u16)", .error = "expected `,`@1:5"},
      {.input = "Vec<u8", .error = "unexpected end of input, expected `,` or `>`@call_site"},
      {.input = "Vec<u8 u16>", .error = "expected `,` or `>`@1:8"},
      {.input = "&", .error = "unexpected end of input, expected type@call_site"},
      {.input = "match", .error = "expected type, found keyword `match`@1:1"},
      {.input = "[u8 u8]", .error = "expected `;`@1:5"},
      {.input = "a::match", .error = "expected identifier, found keyword `match`@1:4"},
      {.input = "fn(u8, ..., u8)", .error = "unexpected token@1:13"},
      {.input = "impl use<'a + x>", .error = "unexpected token@1:13"},
      {.input = "<T as Tr>", .error = "expected `::`@call_site"},
  };
  for (const ErrorCase& k : cases) {
    SCOPED_TRACE(k.input);
    auto out = run_parser(k.input, parse_type);
    EXPECT_FALSE(out.node);
    EXPECT_EQ(out.error, k.error);
  }
}

// A type built from tokens of a macro fragment: `$t:ty` arrives as an
// invisible group, and so does `$p:path`.
TEST(ParseType, InvisibleGroupsStandForTheirContents) {
  // The streams are built by hand because an invisible group has no spelling in source text. Each
  // helper uses its own span number.
  auto ident = [](const char* s) { return TokenTree::ident(s, Span::input(1)); };
  auto punct = [](char ch, Spacing sp = Spacing::Alone) { return TokenTree::punct(ch, sp, Span::input(2)); };
  auto none = [](std::vector<TokenTree> trees) {
    return TokenTree::group(Delimiter::None, TokenStream(std::move(trees)), Span::input(3));
  };
  struct Case {
    TokenStream tokens;
    const char* shape;
  };
  // The place of the group decides the node. Where a type is expected it is `group(...)`; after
  // `dyn` it is the first bound. In `Box<$[Tr] + Send>` the `+` turns what began as a type into a
  // bound list, giving `bare(group(Tr) + Send)`. In `&$[dyn A + B]` both bounds stay inside the
  // reference.
  const Case cases[] = {
      {.tokens = TokenStream({none({ident("u8")})}), .shape = "group(u8)"},
      {.tokens = TokenStream({ident("Vec"), punct('<'), none({punct('&'), ident("str")}), punct('>')}),
       .shape = "Vec<group(ref(str))>"},
      {.tokens = TokenStream({punct('&'), none({ident("dyn"), ident("A"), punct('+'), ident("B")})}),
       .shape = "ref(group(dyn(A + B)))"},
      {.tokens = TokenStream({ident("dyn"), none({ident("Tr")}), punct('+'), ident("Send")}),
       .shape = "dyn(group(Tr) + Send)"},
      {.tokens = TokenStream({ident("Box"), punct('<'), none({ident("Tr")}), punct('+'), ident("Send"), punct('>')}),
       .shape = "Box<bare(group(Tr) + Send)>"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shape);
    Arena arena;
    Cursor c(arena, k.tokens, Span::call_site());
    auto r = parse_all(c, parse_type);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(describe(**r), k.shape);
    // Compares with the complete input, so tokens the parser had dropped or left unread would show
    // up here.
    EXPECT_TRUE(same_tokens(to_tokens(**r), k.tokens));
  }
}

// In type style a `<` or `(` right after a segment opens its arguments. In expression style it
// does not, since it may be a comparison or a call, and only `::<` opens them. Module style also
// stops before a `::` that leads to `{` or `*`, leaving that `::` unread for the caller.
TEST(ParsePath, StyleDecidesWhatArgumentsFollow) {
  struct Case {
    const char* input;
    PathStyle style;
    const char* shape;
    const char* rest;
  };
  const Case cases[] = {
      {.input = "a::b<T>", .style = PathStyle::Type, .shape = "a::b<T>", .rest = ""},
      {.input = "a::b<T>", .style = PathStyle::Expr, .shape = "a::b", .rest = "< T >"},
      {.input = "a::b::<T>::c", .style = PathStyle::Expr, .shape = "a::b::<T>::c", .rest = ""},
      {.input = "Fn(u8)", .style = PathStyle::Type, .shape = "Fn(u8)", .rest = ""},
      {.input = "f(u8)", .style = PathStyle::Expr, .shape = "f", .rest = "(u8)"},
      {.input = "a::b::{c, d}", .style = PathStyle::Mod, .shape = "a::b", .rest = ":: { c , d }"},
      {.input = "a::*", .style = PathStyle::Mod, .shape = "a", .rest = "::*"},
      {.input = "try!(x)", .style = PathStyle::Expr, .shape = "try", .rest = "! (x)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    // run_parser calls its parser with the cursor alone, so the row's style is bound by the
    // lambda.
    auto out = run_parser(k.input, [&](Cursor& c) { return parse_path(c, k.style); });
    ASSERT_TRUE(out.node) << out.error;
    EXPECT_EQ(describe(*out.node), k.shape);
    EXPECT_EQ(out.rest, k.rest);
    EXPECT_TRUE(out.round_trip);
  }
}

// Nested groups built directly (no lexer), deeper than any real code.
TEST(ParseType, DeepNestingIsAnErrorNotACrash) {
  // The parser recurses up to its bound: on the stack the engine asks for.
  ::wendle::testing::run_with_stack(wendle_stack_bytes() * ::wendle::testing::kStackScale, [&] {
    TokenTree t = TokenTree::ident("u8", Span::input(1));
    // Wraps from the inside out: each pass makes a group whose only content is the previous tree,
    // so building the nesting needs no recursion.
    for (int i = 0; i < 100000; ++i) t = TokenTree::group(Delimiter::Parenthesis, TokenStream({t}), Span::input(2));
    Arena arena;
    Cursor c(arena, TokenStream({t}), Span::call_site());
    auto r = parse_type(c);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("nesting too deep"), std::string::npos);

    // This stream is flat, and the depth comes from the parser alone: each `&` is a reference
    // whose target is everything after it. It tests the bound on a path that enters no group.
    std::vector<TokenTree> refs(100000, TokenTree::punct('&', Spacing::Joint, Span::input(3)));
    refs.push_back(TokenTree::ident("u8", Span::input(4)));
    Cursor c2(arena, TokenStream(std::move(refs)), Span::call_site());
    auto r2 = parse_type(c2);
    ASSERT_FALSE(r2.ok());
    EXPECT_NE(r2.error().message().find("nesting too deep"), std::string::npos);

    // Angle brackets are ordinary punctuation to the lexer, so this text also lexes to a flat
    // stream and can go through run_parser. Here the nesting arises from generic arguments, the
    // third way to recurse.
    std::string generics;
    for (int i = 0; i < 70000; ++i) generics += "V<";
    generics += "u8";
    for (int i = 0; i < 70000; ++i) generics += ">";
    auto out = run_parser(generics, parse_type);
    // Searches for the message instead of comparing it, because `error` also ends with `@` and a
    // position.
    EXPECT_NE(out.error.find("nesting too deep"), std::string::npos);
  });
}

// An unchanged part is re-emitted as the very input group, by handle.
TEST(PrintType, UnchangedGroupsAreTheInputGroups) {
  SourceMap map;
  uint32_t next = 0;
  // The origins stand in for those a host assigns; numbering starts at 0 and runs in preorder
  // through nested groups.
  TokenStream tokens = testing::with_origins(testing::lex_text("(Vec<[u8; 4]>, fn(u8))", map), next);
  Arena arena;
  Cursor c(arena, tokens, Span::call_site());
  auto r = parse_all(c, parse_type);
  ASSERT_TRUE(r.ok());
  TokenStream printed = to_tokens(**r);
  ASSERT_EQ(printed.size(), 1u);
  // Equal `begin()` values mean that both groups share one stored sequence, which is stronger than
  // holding equal tokens.
  EXPECT_EQ(printed[0].stream().begin(), tokens[0].stream().begin());

  // After a change inside, the group is new but keeps its spans.
  auto* tuple = as<TypeTuple>(*r);
  // The new node and its token come from the arena that holds the tree, so they live as long as
  // the tuple that will point to them.
  auto* infer = arena.make<TypeInfer>();
  infer->underscore = arena.token(TokenTree::ident("_", Span::input(99)));
  // Puts `_` in place of `fn(u8)` directly in the node. Nothing tells the printer about it; it has
  // to find out itself that the tuple no longer matches its input group.
  tuple->elems.items[1] = infer;
  TokenStream changed = to_tokens(**r);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_NE(changed[0].stream().begin(), tokens[0].stream().begin());
  EXPECT_EQ(changed[0].span_open(), tokens[0].span_open());
  EXPECT_EQ(to_string(changed), "(Vec < [u8 ; 4] >, _)");
}

// A substitution sees every type the printer reaches, nested ones included,
// and what it prints stands in place of the type; the tree is unchanged.
TEST(PrintType, SubstitutionReplacesNestedTypes) {
  // Returning true means the replacement has been written and the type is finished; false lets the
  // printer go on into it. An outer `impl` therefore hides inner ones: `impl Future<Output = impl
  // Clone>` becomes a single `_`, while `(impl Clone, Vec<impl Clone>)` gets two.
  struct Eraser : TypeSubstitution {
    bool print_instead(const Type& t, TokenStreamBuilder& out) const override {
      auto* i = as<TypeImplTrait>(t);
      if (!i) return false;
      out.push(TokenTree::ident("_", i->impl_kw->span()));
      return true;
    }
  };
  struct Case {
    const char* input;
    const char* erased;
  };
  const Case cases[] = {
      {.input = "impl Future<Output = impl Clone>", .erased = "_"},
      {.input = "Result<impl Display, E>", .erased = "Result < _ , E >"},
      {.input = "(impl Clone, Vec<impl Clone>)", .erased = "(_ , Vec < _ >)"},
      {.input = "&mut [impl A; 3]", .erased = "& mut [_ ; 3]"},
      {.input = "<impl A as Tr<impl B>>::X", .erased = "< _ as Tr < _ >>:: X"},
      {.input = "fn(impl A) -> Box<dyn Fn(impl B) -> impl C>", .erased = "fn (_) -> Box < dyn Fn (_) -> _ >"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    auto out = run_parser(k.input, parse_type);
    ASSERT_TRUE(out.node) << out.error;
    std::string before = to_string(to_tokens(*out.node));
    std::string erased;
    {
      // The substitution is not passed to `to_tokens`; it is in force for as long as the object
      // lives. The inner block ends that before the tree is printed again below.
      Eraser e;
      erased = to_string(to_tokens(*out.node));
    }
    EXPECT_EQ(erased, k.erased);
    // Equality with `before` shows two things at once: printing with the substitution left the
    // tree alone, and the substitution ended with its scope.
    EXPECT_EQ(to_string(to_tokens(*out.node)), before);
  }
}

TEST(VisitType, IdentifiersOfPathsAndLifetimesReachTheIdentHook) {
  struct Collect : VisitMut {
    std::string seen;
    // Overriding this one hook is enough, since the inherited walk finds the identifiers. A
    // lifetime's identifier comes without its apostrophe, so `'x` is recorded as `x`.
    void visit_ident(Tok& t) override { seen += std::string(t->text()) + " "; }
  };
  auto out = run_parser("<T as a::Tr<'x>>::B<Item = C> ", parse_type);
  ASSERT_TRUE(out.node) << out.error;
  Collect v;
  v.visit_type(*out.node);
  // The order is that of the source: the self type, the trait path with its arguments, then the
  // rest of the path, where the name `Item` comes before its type `C`. The final space is there
  // because the hook adds one after each identifier.
  EXPECT_EQ(v.seen, "T a Tr x B Item C ");
}

}  // namespace
}  // namespace wendle::syntax

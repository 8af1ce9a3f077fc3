/*
 * Checks what token trees and streams promise to the code that passes them around: copies share
 * storage, texts and nested streams outlive reassignment of their holder, and releasing deep
 * nesting does not recurse. It also pins how spans are joined and where a cursor places its
 * errors. Trees are built by hand with small numbered input spans, so each expected position can
 * be read off the test.
 */
#include "syntax/token.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/cursor.h"

namespace wendle::syntax {
namespace {

TEST(TokenStream, CopyIsAHandleCopy) {
  TokenStream a({TokenTree::ident("a", Span::input(1)), TokenTree::punct('+', Spacing::Alone, Span::input(2))});
  TokenStream b = a;
  EXPECT_EQ(a.begin(), b.begin());
  EXPECT_EQ(b.size(), 2u);
}

TEST(TokenTree, ChangingASpanForgetsTheOrigin) {
  TokenTree t = TokenTree::ident("x", Span::input(3));
  t.set_origin(7);
  EXPECT_EQ(t.origin(), 7u);
  t.set_span(Span::input(4));
  EXPECT_EQ(t.origin(), kNoOrigin);
}

// Texts up to the inline size live in the tree, longer ones in a shared
// block: every copy, move and assignment keeps the text, on both sides of
// that boundary, and a tree assigned over another kind takes its payload.
TEST(TokenTree, TextsSurviveCopiesMovesAndAssignments) {
  // With length 0 the text checks also cover a literal whose text is empty, which has to stay a
  // literal after assignment.
  for (size_t n : {size_t{0}, size_t{1}, size_t{22}, size_t{23}, size_t{24}, size_t{300}}) {
    std::string text(n, 'x');
    SCOPED_TRACE(n);
    TokenTree a = TokenTree::literal(text, Span::input(3));
    TokenTree copy = a;
    TokenTree moved = std::move(copy);
    EXPECT_EQ(moved.text(), text);
    EXPECT_EQ(a.text(), text);
    TokenTree assigned = TokenTree::group(Delimiter::Brace, TokenStream({a}), Span::input(1));
    assigned = a;
    EXPECT_TRUE(assigned.is_literal());
    EXPECT_EQ(assigned.text(), text);
    // Source and target are one object here, so an assignment that released the old payload before
    // taking the new one would lose the text.
    TokenTree& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.text(), text);
    assigned = TokenTree::group(Delimiter::Parenthesis, TokenStream({a, a}), Span::input(2));
    ASSERT_TRUE(assigned.is_group(Delimiter::Parenthesis));
    EXPECT_EQ(assigned.stream()[1].text(), text);
    EXPECT_TRUE(assigned.text().empty());
    {
      // `scratch` is a copy of `a`, so a long text has both trees holding the same block when one
      // is moved over the other. Dropping the target's old hold must not free it.
      TokenTree scratch = a;
      a = std::move(scratch);
    }
    EXPECT_EQ(a.text(), text);
  }
}

TEST(SpanOf, JoinsFirstAndLastOrGivesCallSite) {
  TokenStream s({TokenTree::ident("a", Span::input(1)), TokenTree::ident("b", Span::input(2)),
                 TokenTree::ident("c", Span::input(5))});
  EXPECT_EQ(span_of(s), (Span{1, 5}));
  EXPECT_EQ(span_of(TokenStream()), Span::call_site());
  EXPECT_EQ(join(Span::call_site(), Span::input(3)), Span::call_site());
}

TEST(Cursor, ErrorsAtNextTokenOrAtEndWithPrefix) {
  TokenTree group = TokenTree::group(Delimiter::Parenthesis, TokenStream({TokenTree::ident("x", Span::input(2))}),
                                     Span{1, 3}, Span::input(1), Span::input(3));
  Arena arena;
  Cursor c(arena, TokenStream({group}), Span::call_site());
  EXPECT_EQ(c.error("expected thing").start(), Span::input(1));
  Cursor inner = c.enter();
  // Stepping over `x` leaves the inner cursor at its end, where no next token exists; the error
  // then falls on the closing delimiter, span 3, and gains the prefix.
  inner.bump();
  Error e = inner.error("expected `,`");
  EXPECT_EQ(e.message(), "unexpected end of input, expected `,`");
  EXPECT_EQ(e.start(), Span::input(3));
  EXPECT_EQ(inner.expected_punct("=").message(), "expected `=`");
}

TEST(Cursor, RecognisesJointOperators) {
  TokenStream s({TokenTree::punct(':', Spacing::Joint, Span()), TokenTree::punct(':', Spacing::Alone, Span()),
                 TokenTree::punct('>', Spacing::Alone, Span()), TokenTree::punct('=', Spacing::Alone, Span())});
  Arena arena;
  Cursor c(arena, s, Span());
  EXPECT_TRUE(c.is_op("::"));
  // The offset 2 skips both colons. `>` is spaced Alone, so the `=` after it does not make one
  // operator.
  EXPECT_FALSE(c.is_op(">=", 2));
}

TEST(TokenStream, DeepNestingIsReleasedWithoutOverflowingTheStack) {
  // A million nested groups would need hundreds of MiB of stack to be
  // destroyed recursively.
  TokenStream s({TokenTree::ident("x", Span())});
  for (int i = 0; i < 1000000; ++i) s = TokenStream({TokenTree::group(Delimiter::Parenthesis, s, Span())});
  TokenStream shared = s[0].stream();  // a nested stream still held elsewhere survives
  // This drops only the outermost group, as `shared` holds the stream inside it. The other 999,999
  // levels are released when `shared` goes out of scope.
  s = TokenStream();
  EXPECT_EQ(shared.size(), 1u);
  EXPECT_TRUE(shared[0].is_group());
}

}  // namespace
}  // namespace wendle::syntax

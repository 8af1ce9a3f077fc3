/*
 * Reads values through the invisible groups that macro fragments arrive in, without moving the
 * caller's cursor. `literal_at` tries a single token first, then a bare `-` and number, then the
 * same pair inside one group, with `peek_through` and `enter_invisible` doing the unwrapping. The
 * width it gives counts trees of the caller's stream, so the caller can advance by it.
 */
#include "attr/fragment.h"

#include "syntax/literal.h"

namespace wendle::attr {

using syntax::Cursor;
using syntax::Delimiter;
using syntax::TokenTree;

namespace {

bool is_number(const TokenTree* t) {
  if (!t || !t->is_literal()) return false;
  auto kind = syntax::classify_literal(t->text());
  return kind == syntax::LiteralKind::Int || kind == syntax::LiteralKind::Float;
}

bool is_literal_token(const TokenTree* t) {
  return t && (t->is_literal() || t->is_ident("true") || t->is_ident("false"));
}

// `-` and a number at `c`: the number, or null.
const TokenTree* negative_number_at(const Cursor& c) {
  // The `-` must stand directly at `c`, while the number after it may be wrapped, as in `-$l`.
  if (!c.is_punct('-')) return nullptr;
  const TokenTree* number = peek_through(c, 1);
  return is_number(number) ? number : nullptr;
}

}  // namespace

const TokenTree* peek_through(const Cursor& c, size_t n) {
  const TokenTree* t = c.peek(n);
  while (t && t->is_group(Delimiter::None) && t->stream().size() == 1) t = &t->stream()[0];
  return t;
}

std::optional<Cursor> enter_invisible(const Cursor& c) {
  if (!c.is_group(Delimiter::None)) return std::nullopt;
  Cursor inner = c.enter();
  while (inner.remaining() == 1 && inner.is_group(Delimiter::None)) inner = inner.enter();
  return inner;
}

LiteralAt literal_at(const Cursor& c) {
  if (const TokenTree* t = peek_through(c); is_literal_token(t)) return {t, false, 1};
  if (const TokenTree* number = negative_number_at(c)) return {number, true, 2};
  // A negative literal as one fragment: `-` and the number inside the group.
  if (std::optional<Cursor> inner = enter_invisible(c); inner && inner->remaining() == 2)
    if (const TokenTree* number = negative_number_at(*inner)) return {number, true, 1};
  // The width stays 0 here, so a caller that advances by it does not move.
  return {};
}

bool LiteralAt::is_string() const {
  return token && !negative && token->is_literal() && syntax::is_string_literal(token->text());
}

}  // namespace wendle::attr

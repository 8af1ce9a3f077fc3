/*
 * Matches multi-character operators, builds errors at the current position and copies out consumed
 * tokens.
 */
#include "syntax/cursor.h"

namespace wendle::syntax {

bool Cursor::is_op(std::string_view op, size_t n) const {
  for (size_t i = 0; i < op.size(); ++i) {
    const TokenTree* t = peek(n + i);
    if (!t || !t->is_punct(op[i])) return false;
    // Every character but the last must be joint, so `- >` written apart does not match `->`.
    if (i + 1 < op.size() && !t->is_joint()) return false;
  }
  return true;
}

Error Cursor::error(std::string_view message) const {
  if (eof()) return Error(std::string(kEndOfInputPrefix) + std::string(message), end_span_);
  return Error(std::string(message), span());
}

Error Cursor::expected_punct(std::string_view op) const { return Error("expected `" + std::string(op) + "`", span()); }

TokenStream Cursor::slice_from(size_t from) const {
  return TokenStream(std::vector<TokenTree>(trees_ + from, trees_ + pos_));
}

}  // namespace wendle::syntax

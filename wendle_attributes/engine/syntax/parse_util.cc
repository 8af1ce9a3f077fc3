#include "syntax/parse_util.h"

#include <algorithm>
#include <array>
#include <string>

#include "syntax/parse.h"

namespace wendle::syntax {

bool is_rust_keyword(std::string_view text) {
  // Sorted, for a binary search: this runs for nearly every identifier the
  // parsers look at. `gen` (reserved from the 2024 edition on) is left out so
  // that code of earlier editions using it as a name still parses.
  static constexpr std::array<std::string_view, 52> kKeywords = {
      "Self",   "_",     "abstract", "as",      "async", "await",    "become", "box",   "break",  "const",
      "continue", "crate", "do",     "dyn",     "else",  "enum",     "extern", "false", "final",  "fn",
      "for",    "if",    "impl",     "in",      "let",   "loop",     "macro",  "match", "mod",    "move",
      "mut",    "override", "priv",  "pub",     "ref",   "return",   "self",   "static", "struct", "super",
      "trait",  "true",  "try",      "type",    "typeof", "unsafe",  "unsized", "use",  "virtual", "where",
      "while",  "yield"};
  static_assert(std::is_sorted(kKeywords.begin(), kKeywords.end()));
  if (text.empty() || text.size() > 8) return false;
  return std::binary_search(kKeywords.begin(), kKeywords.end(), text);
}

std::optional<Tok> eat_punct(Cursor& c, char ch) {
  if (!c.is_punct(ch)) return std::nullopt;
  return c.bump();
}

std::optional<Op> eat_op(Cursor& c, std::string_view op) {
  if (!c.is_op(op)) return std::nullopt;
  Op out;
  for (size_t i = 0; i < op.size(); ++i) out.chars.push_back(c.bump());
  return out;
}

std::optional<Tok> eat_keyword(Cursor& c, std::string_view kw) {
  if (!c.is_ident(kw)) return std::nullopt;
  return c.bump();
}

Result<Tok> expect_punct(Cursor& c, char ch) {
  if (auto t = eat_punct(c, ch)) return *t;
  return c.expected_punct(std::string_view(&ch, 1));
}

Result<Op> expect_op(Cursor& c, std::string_view op) {
  if (auto t = eat_op(c, op)) return *t;
  return c.expected_punct(op);
}

Result<Tok> expect_keyword(Cursor& c, std::string_view kw) {
  if (auto t = eat_keyword(c, kw)) return *t;
  return c.error("expected `" + std::string(kw) + "`");
}

Result<Tok> expect_ident(Cursor& c) {
  const Tok* t = c.peek();
  if (t && t->is_ident()) {
    if (is_rust_keyword(t->text())) return c.error("expected identifier, found keyword `" + std::string(t->text()) + "`");
    return c.bump();
  }
  return c.error("expected identifier");
}

Result<Tok> expect_any_ident(Cursor& c) {
  if (c.is_ident()) return c.bump();
  return c.error("expected ident");
}

Result<Tok> expect_group(Cursor& c, Delimiter d, std::string_view message) {
  if (c.is_group(d)) return c.bump();
  return c.error(message);
}

bool NestingGuard::ok() const { return c_.depth() <= kMaxNesting; }

Error NestingGuard::error() const { return Error("nesting too deep: more than " + std::to_string(kMaxNesting) + " levels", c_.span()); }

std::string Op::text() const {
  std::string s;
  for (const Tok& t : chars) s += t.punct_char();
  return s;
}

}  // namespace wendle::syntax

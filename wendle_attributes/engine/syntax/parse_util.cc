#include "syntax/parse_util.h"

#include <string>

#include "syntax/parse.h"

namespace wendle::syntax {

bool is_rust_keyword(std::string_view text) {
  // By length, then by text: this runs for nearly every identifier the
  // parsers look at. `gen` (reserved from the 2024 edition on) is left out so
  // that code of earlier editions using it as a name still parses.
  auto any = [text](std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
      if (w == text) return true;
    return false;
  };
  switch (text.size()) {
    case 1:
      return text[0] == '_';
    case 2:
      return any({"as", "do", "fn", "if", "in"});
    case 3:
      return any({"box", "dyn", "for", "let", "mod", "mut", "pub", "ref", "try", "use"});
    case 4:
      return any({"Self", "else", "enum", "impl", "loop", "move", "priv", "self", "true", "type"});
    case 5:
      return any({"async", "await", "break", "const", "crate", "false", "final", "macro", "match", "super", "trait",
                  "where", "while", "yield"});
    case 6:
      return any({"become", "extern", "return", "static", "struct", "typeof", "unsafe"});
    case 7:
      return any({"unsized", "virtual"});
    case 8:
      return any({"abstract", "continue", "override"});
    default:
      return false;
  }
}

Tok eat_punct(Cursor& c, char ch) {
  if (!c.is_punct(ch)) return {};
  return c.bump();
}

Op eat_op(Cursor& c, std::string_view op) {
  if (!c.is_op(op)) return {};
  // The characters of an operator are adjacent trees of one stream.
  Op out{c.peek(), static_cast<uint8_t>(op.size())};
  c.advance(op.size());
  return out;
}

Tok eat_keyword(Cursor& c, std::string_view kw) {
  if (!c.is_ident(kw)) return {};
  return c.bump();
}

Result<Tok> expect_punct(Cursor& c, char ch) {
  if (Tok t = eat_punct(c, ch)) return t;
  return c.expected_punct(std::string_view(&ch, 1));
}

Result<Op> expect_op(Cursor& c, std::string_view op) {
  if (Op o = eat_op(c, op)) return o;
  return c.expected_punct(op);
}

Result<Tok> expect_keyword(Cursor& c, std::string_view kw) {
  if (Tok t = eat_keyword(c, kw)) return t;
  return c.error("expected `" + std::string(kw) + "`");
}

Result<Tok> expect_ident(Cursor& c) {
  const TokenTree* t = c.peek();
  if (t && t->is_ident()) {
    if (is_rust_keyword(t->text()))
      return c.error("expected identifier, found keyword `" + std::string(t->text()) + "`");
    return Tok(c.bump());
  }
  return c.error("expected identifier");
}

Result<Tok> expect_any_ident(Cursor& c) {
  if (c.is_ident()) return Tok(c.bump());
  return c.error("expected ident");
}

Result<Tok> expect_group(Cursor& c, Delimiter d, std::string_view message) {
  if (c.is_group(d)) return Tok(c.bump());
  return c.error(message);
}

bool NestingGuard::ok() const { return c_.depth() <= kMaxNesting; }

Error NestingGuard::error() const {
  return Error("nesting too deep: more than " + std::to_string(kMaxNesting) + " levels", c_.span());
}

std::string Op::text() const {
  std::string s;
  for (const TokenTree& t : *this) s += t.punct_char();
  return s;
}

}  // namespace wendle::syntax

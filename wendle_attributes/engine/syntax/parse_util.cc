#include "syntax/parse_util.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "syntax/parse.h"

namespace wendle::syntax {

namespace {

// The bytes of a word of at most eight, little end first, as one integer.
constexpr uint64_t pack(std::string_view word) {
  uint64_t v = 0;
  for (size_t i = 0; i < word.size(); ++i) v |= uint64_t(uint8_t(word[i])) << (8 * i);
  return v;
}

template <size_t N>
constexpr bool packed_in(uint64_t v, const uint64_t (&words)[N]) {
  for (uint64_t w : words)
    if (w == v) return true;
  return false;
}

}  // namespace

bool is_2015_identifier(std::string_view text) {
  return text == "async" || text == "await" || text == "dyn" || text == "try";
}

bool is_rust_keyword(std::string_view text) {
  // By length, then by the text packed into one integer: this runs for
  // nearly every identifier the parsers look at, and a call of `memcmp` per
  // candidate word was most of its cost. `gen` (reserved from the 2024
  // edition on) is left out so that code of earlier editions using it as a
  // name still parses.
  if (text.empty() || text.size() > 8) return false;
  uint64_t v = pack(text);
  switch (text.size()) {
    case 1:
      return text[0] == '_';
    case 2: {
      static constexpr uint64_t words[] = {pack("as"), pack("do"), pack("fn"), pack("if"), pack("in")};
      return packed_in(v, words);
    }
    case 3: {
      static constexpr uint64_t words[] = {pack("box"), pack("dyn"), pack("for"), pack("let"), pack("mod"),
                                           pack("mut"), pack("pub"), pack("ref"), pack("try"), pack("use")};
      return packed_in(v, words);
    }
    case 4: {
      static constexpr uint64_t words[] = {pack("Self"), pack("else"), pack("enum"), pack("impl"), pack("loop"),
                                           pack("move"), pack("priv"), pack("self"), pack("true"), pack("type")};
      return packed_in(v, words);
    }
    case 5: {
      static constexpr uint64_t words[] = {pack("async"), pack("await"), pack("break"), pack("const"), pack("crate"),
                                           pack("false"), pack("final"), pack("macro"), pack("match"), pack("super"),
                                           pack("trait"), pack("where"), pack("while"), pack("yield")};
      return packed_in(v, words);
    }
    case 6: {
      static constexpr uint64_t words[] = {pack("become"), pack("extern"), pack("return"), pack("static"),
                                           pack("struct"), pack("typeof"), pack("unsafe")};
      return packed_in(v, words);
    }
    case 7: {
      static constexpr uint64_t words[] = {pack("unsized"), pack("virtual")};
      return packed_in(v, words);
    }
    case 8: {
      static constexpr uint64_t words[] = {pack("abstract"), pack("continue"), pack("override")};
      return packed_in(v, words);
    }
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

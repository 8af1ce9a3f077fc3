// The lexer's literals: characters and bytes, strings of every kind (plain,
// byte, C, and their raw forms), numbers, and lifetimes, which share the
// leading `'` with character literals. A literal's token text is exactly its
// source text, suffix included. The checks are the ones rustc makes while
// lexing, so that input rustc would reject does not lex here either.
#include <cstdio>

#include "syntax/lex_scanner.h"
#include "syntax/unicode.h"

namespace wendle::syntax::lexing {
namespace {

using unicode::is_ident_continue;
using unicode::is_ident_start;

constexpr bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

constexpr bool is_byte_kind(LitKind k) {
  return k == LitKind::Byte || k == LitKind::ByteStr || k == LitKind::RawByteStr;
}
constexpr bool is_single(LitKind k) { return k == LitKind::Char || k == LitKind::Byte; }

const char* unterminated_message(LitKind k) {
  switch (k) {
    case LitKind::Char:
      return "unterminated character literal";
    case LitKind::Byte:
      return "unterminated byte constant";
    case LitKind::Str:
      return "unterminated double quote string";
    case LitKind::ByteStr:
      return "unterminated double quote byte string";
    case LitKind::CStr:
      return "unterminated c string";
    default:
      return "unterminated raw string";
  }
}

const char* null_in_c_string = "null characters in c string literals are not supported";

}  // namespace

Status Scanner::push_literal(size_t start) {
  if (is_ident_start(char_at(pos_))) {
    size_t suffix = pos_;
    pos_ = eat_ident_continue(pos_ + char_len(pos_));
    if (pos_ == suffix + 1 && byte(suffix) == '_')
      return error("underscore literal suffix is not allowed", suffix, pos_);
  }
  Span sp = span(start, pos_);
  out().push_back(TokenTree::literal(src_.substr(start, pos_ - start), sp));
  return Ok{};
}

// `"..."`, `b"..."` and `c"..."`: `pos_` is at the prefix, `start`.
Status Scanner::lex_quoted(size_t start, LitKind kind) {
  size_t body = start + (kind == LitKind::Str ? 1 : 2);
  size_t p = body;
  for (;;) {
    if (p >= src_.size()) return error(unterminated_message(kind), start, body);
    unsigned char b = static_cast<unsigned char>(src_[p]);
    if (b == '"') break;
    // A backslash escapes the next byte; a multi-byte character it starts
    // ends on bytes that are neither `"` nor `\`.
    p += b == '\\' ? 2 : 1;
  }
  WENDLE_RETURN_IF_ERROR(check_escapes(body, p, start, kind));
  pos_ = p + 1;
  return push_literal(start);
}

// `r#"..."#` and its byte and C forms: up to 255 `#`, and the body ends at
// the first `"` followed by as many.
Status Scanner::lex_raw(size_t start, LitKind kind) {
  size_t p = start + (kind == LitKind::RawStr ? 1 : 2);
  size_t hashes_begin = p;
  while (byte(p) == '#' && p < src_.size()) ++p;
  size_t hashes = p - hashes_begin;
  if (p >= src_.size()) return error("unterminated raw string", start, p);
  if (byte(p) != '"') {
    return error_at_char(
        "found invalid character; only `#` is allowed in raw string delimitation: `" + describe_char(char_at(p)) + "`",
        p);
  }
  if (hashes > 255) {
    return error("too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found " +
                     std::to_string(hashes),
                 start, p);
  }
  size_t body = p + 1;
  size_t q = body;
  for (;;) {
    q = src_.find('"', q);
    if (q == std::string_view::npos) return error("unterminated raw string", start, body);
    size_t h = 0;
    while (h < hashes && byte(q + 1 + h) == '#' && q + 1 + h < src_.size()) ++h;
    if (h == hashes) break;
    ++q;
  }
  WENDLE_RETURN_IF_ERROR(check_raw_body(body, q, kind));
  pos_ = q + 1 + hashes;
  return push_literal(start);
}

Status Scanner::check_raw_body(size_t begin, size_t end, LitKind kind) {
  for (size_t p = begin; p < end; ++p) {
    unsigned char b = static_cast<unsigned char>(src_[p]);
    if (b == '\r') return error_at_char("bare carriage return not allowed in raw string", p);
    if (b >= 0x80 && kind == LitKind::RawByteStr)
      return error_at_char("non-ascii character in raw byte string literal", p);
    if (b == 0 && kind == LitKind::RawCStr) return error_at_char(null_in_c_string, p);
  }
  return Ok{};
}

// The body of a quoted literal, `begin` to `end` (the closing quote): every
// escape must be one the literal's kind knows, characters that must be
// escaped are, and a character or byte literal holds exactly one.
Status Scanner::check_escapes(size_t begin, size_t end, size_t lit_start, LitKind kind) {
  const bool bytes = is_byte_kind(kind);
  const bool single = is_single(kind);
  size_t count = 0;
  size_t p = begin;
  // The body's characters; kEof at its end.
  auto at = [&](size_t k, size_t* len = nullptr) {
    if (k < end) return char_at(k, len);
    if (len) *len = 0;
    return kEof;
  };
  while (p < end) {
    size_t len;
    char32_t c = at(p, &len);
    if (c != '\\') {
      if (c == '\r') return error_at_char("bare carriage return not allowed in string, use `\\r` instead", p);
      if (single && (c == '\n' || c == '\t' || c == '\'')) {
        return error_at_char(std::string(bytes ? "byte" : "character") + " constant must be escaped: `" +
                                 (c == '\n'   ? "\\n"
                                  : c == '\t' ? "\\t"
                                              : "'") +
                                 "`",
                             p);
      }
      if (bytes && c >= 0x80)
        return error_at_char(
            single ? "non-ascii character in byte literal" : "non-ascii character in byte string literal", p);
      if (kind == LitKind::CStr && c == 0) return error_at_char(null_in_c_string, p);
      p += len;
      ++count;
      continue;
    }
    size_t esc = p;
    size_t elen;
    char32_t e = at(p + 1, &elen);
    p += 1 + elen;
    switch (e) {
      case 'n':
      case 'r':
      case 't':
      case '\\':
      case '\'':
      case '"':
        break;
      case '0':
        if (kind == LitKind::CStr) return error(null_in_c_string, esc, p);
        break;
      case 'x': {
        int value = 0;
        for (int i = 0; i < 2; ++i) {
          size_t dlen;
          char32_t d = at(p, &dlen);
          if (d == kEof) return error("numeric character escape is too short", esc, p);
          int v = hex_value(d);
          if (v < 0)
            return error("invalid character in numeric character escape: `" + describe_char(d) + "`", p, p + dlen);
          value = value * 16 + v;
          p += dlen;
        }
        if (value > 0x7F && (kind == LitKind::Char || kind == LitKind::Str))
          return error("out of range hex escape", esc, p);
        if (value == 0 && kind == LitKind::CStr) return error(null_in_c_string, esc, p);
        break;
      }
      case 'u': {
        if (at(p) != '{') return error("incorrect unicode escape sequence", esc, p);
        ++p;
        size_t dlen;
        char32_t d = at(p, &dlen);
        if (d == kEof) return error("unterminated unicode escape", esc, p);
        if (d == '_') return error("invalid start of unicode escape: `_`", p, p + 1);
        if (d == '}') return error("empty unicode escape", esc, p + 1);
        if (hex_value(d) < 0)
          return error("invalid character in unicode escape: `" + describe_char(d) + "`", p, p + dlen);
        uint32_t value = static_cast<uint32_t>(hex_value(d));
        int digits = 1;
        p += dlen;
        for (;;) {
          d = at(p, &dlen);
          if (d == kEof) return error("unterminated unicode escape", esc, p);
          p += dlen;
          if (d == '_') continue;
          if (d == '}') break;
          int v = hex_value(d);
          if (v < 0) return error("invalid character in unicode escape: `" + describe_char(d) + "`", p - dlen, p);
          if (++digits <= 6) value = value * 16 + static_cast<uint32_t>(v);
        }
        if (digits > 6) return error("overlong unicode escape", esc, p);
        if (bytes) return error("unicode escape in byte string", esc, p);
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
          return error("invalid unicode character escape", esc, p);
        if (value == 0 && kind == LitKind::CStr) return error(null_in_c_string, esc, p);
        break;
      }
      case '\n':
        if (!single) {
          // A line continuation: the newline and the whitespace after it are
          // not part of the string.
          while (p < end && (byte(p) == ' ' || byte(p) == '\t' || byte(p) == '\n' || byte(p) == '\r')) ++p;
          continue;
        }
        [[fallthrough]];
      default:
        if (e == kEof) return error("invalid trailing slash in literal", esc, esc + 1);
        return error(std::string("unknown ") + (bytes ? "byte" : "character") + " escape: `" + describe_char(e) + "`",
                     esc, p);
    }
    ++count;
  }
  if (single && count == 0)
    return error(kind == LitKind::Byte ? "empty byte literal" : "empty character literal", lit_start, end + 1);
  if (single && count > 1) {
    return error(kind == LitKind::Byte ? "byte literal may only contain one byte"
                                       : "character literal may only contain one codepoint",
                 lit_start, end + 1);
  }
  return Ok{};
}

// After an opening `'`: the body of a character (or byte) literal runs to
// the closing `'`. It stops early, unterminated, at a newline that is not
// right before a `'`, at a `/` (a comment, most likely) or at the end.
static size_t scan_quoted_char(std::string_view s, size_t p, bool& terminated) {
  auto at = [&](size_t k) -> unsigned char { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
  terminated = false;
  for (;;) {
    if (p >= s.size()) return p;
    unsigned char b = at(p);
    if (b == '\'') {
      terminated = true;
      return p;
    }
    if (b == '/') return p;
    if (b == '\n' && at(p + 1) != '\'') return p;
    p += b == '\\' ? 2 : 1;
  }
}

// `'`: a lifetime (`'a`, `'r#a`), or a character literal (`'a'`, `'\n'`).
// A lifetime becomes a joint `'` and an identifier, both with the
// lifetime's span, as proc_macro represents it.
Status Scanner::lex_quote_mark() {
  size_t start = pos_;
  size_t len1;
  char32_t first = char_at(start + 1, &len1);
  char32_t second = char_at(start + 1 + len1);
  bool can_be_lifetime = second != '\'' && (is_ident_start(first) || is_digit(first));
  size_t close;
  bool terminated;
  if (!can_be_lifetime) {
    // One character followed by `'`, or something longer to scan.
    if (second == '\'' && first != '\\') {
      close = start + 1 + len1;
      terminated = true;
    } else {
      close = scan_quoted_char(src_, start + 1, terminated);
    }
    if (!terminated) return error(unterminated_message(LitKind::Char), start, start + 1);
    WENDLE_RETURN_IF_ERROR(check_escapes(start + 1, close, start, LitKind::Char));
    pos_ = close + 1;
    return push_literal(start);
  }
  size_t name = start + 1;
  size_t end;
  bool raw = first == 'r' && second == '#' && is_ident_start(char_at(start + 3));
  if (raw) {
    end = eat_ident_continue(start + 3 + char_len(start + 3));
    std::string_view ident = src_.substr(start + 3, end - start - 3);
    if (ident == "_" || ident == "self" || ident == "Self" || ident == "super" || ident == "crate")
      return error("`" + std::string(ident) + "` cannot be a raw lifetime", start, end);
  } else {
    end = eat_ident_continue(name + len1);
    if (byte(end) == '\'' && end < src_.size()) {
      // `'ab'`: a character literal, of more than one character.
      WENDLE_RETURN_IF_ERROR(check_escapes(start + 1, end, start, LitKind::Char));
      pos_ = end + 1;
      return push_literal(start);
    }
    if (is_digit(first)) return error("lifetimes cannot start with a number", start, end);
  }
  Span sp = span(start, end);
  out().push_back(TokenTree::punct('\'', Spacing::Joint, sp));
  out().push_back(TokenTree::ident(src_.substr(name, end - name), sp));
  pos_ = end;
  return Ok{};
}

// `b'x'`: `start` is at the `b`.
Status Scanner::lex_byte_char(size_t start) {
  size_t open = start + 1;
  size_t len1;
  char32_t first = char_at(open + 1, &len1);
  size_t close;
  bool terminated;
  if (char_at(open + 1 + len1) == '\'' && first != '\\' && first != kEof) {
    close = open + 1 + len1;
    terminated = true;
  } else {
    close = scan_quoted_char(src_, open + 1, terminated);
  }
  if (!terminated) return error(unterminated_message(LitKind::Byte), start, open + 1);
  WENDLE_RETURN_IF_ERROR(check_escapes(open + 1, close, start, LitKind::Byte));
  pos_ = close + 1;
  return push_literal(start);
}

// Integers in bases 2, 8, 10 and 16 and decimal floats, with `_` between
// digits. `1.` is a float unless a `.` or an identifier follows the dot
// (`1..2`, `1.foo()`), which leaves the integer `1`.
Status Scanner::lex_number() {
  size_t start = pos_;
  size_t p = start + 1;
  auto eat_decimal = [&]() {
    bool any = false;
    for (unsigned char b = byte(p); (b >= '0' && b <= '9') || b == '_'; b = byte(++p)) any |= b != '_';
    return any;
  };
  auto eat_hex = [&]() {
    bool any = false;
    for (unsigned char b = byte(p); hex_value(b) >= 0 || b == '_'; b = byte(++p)) any |= b != '_';
    return any;
  };
  int base = 10;
  if (byte(start) == '0') {
    unsigned char b = byte(p);
    bool has_digits = true;
    if (b == 'b' || b == 'o' || b == 'x') {
      base = b == 'b' ? 2 : b == 'o' ? 8 : 16;
      ++p;
      has_digits = base == 16 ? eat_hex() : eat_decimal();
    } else if ((b >= '0' && b <= '9') || b == '_') {
      eat_decimal();
    }
    if (!has_digits) return error("no valid digits found for number", start, p);
  } else {
    eat_decimal();
  }
  size_t digits_end = p;
  bool is_float = false;
  bool empty_exponent = false;
  auto eat_exponent = [&]() {
    ++p;
    if (byte(p) == '+' || byte(p) == '-') ++p;
    empty_exponent = !eat_decimal();
  };
  unsigned char next = byte(p);
  if (next == '.' && p < src_.size()) {
    size_t after_len;
    char32_t after = char_at(p + 1, &after_len);
    if (after != '.' && !is_ident_start(after)) {
      is_float = true;
      ++p;
      if (is_digit(char_at(p))) {
        eat_decimal();
        if (byte(p) == 'e' || byte(p) == 'E') eat_exponent();
      }
    }
  } else if (next == 'e' || next == 'E') {
    is_float = true;
    eat_exponent();
  }
  pos_ = p;
  if (empty_exponent) return error("expected at least one digit in exponent", start, p);
  if (is_float && base != 10) {
    const char* name = base == 16 ? "hexadecimal" : base == 8 ? "octal" : "binary";
    return error(std::string(name) + " float literal is not supported", start, p);
  }
  if (base == 2 || base == 8) {
    for (size_t d = start + 2; d < digits_end; ++d) {
      unsigned char b = byte(d);
      if (b != '_' && b - '0' >= base)
        return error("invalid digit for a base " + std::to_string(base) + " literal", d, d + 1);
    }
  }
  return push_literal(start);
}

}  // namespace wendle::syntax::lexing

// Unicode character classes that Rust's lexical grammar needs, and UTF-8
// decoding and validation.
//
// The non-ASCII answers come from tables generated from the Unicode Character
// Database by tools/gen_unicode_tables.py (unicode_tables.cc); ASCII is
// answered inline. `decode_utf8` is strict: no overlong forms, no surrogates,
// nothing above U+10FFFF; it is the one definition of valid UTF-8 here, which
// the lexer (source text) and the boundary's decoder (texts the host sends)
// both check with `first_invalid_utf8`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace wendle::syntax::unicode {

bool is_xid_start_table(char32_t c);
bool is_xid_continue_table(char32_t c);
bool needs_debug_escape_table(char32_t c);

// The ASCII characters that may start an identifier: letters and `_`.
constexpr bool is_ascii_ident_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The ASCII characters of an identifier after its first: letters, digits, `_`.
constexpr bool is_ascii_ident_continue(unsigned char c) { return is_ascii_ident_start(c) || (c >= '0' && c <= '9'); }

// The first character of an identifier: `_` or XID_Start.
inline bool is_ident_start(char32_t c) {
  if (c < 0x80) return is_ascii_ident_start(static_cast<unsigned char>(c));
  return is_xid_start_table(c);
}

// A later character of an identifier: XID_Continue.
inline bool is_ident_continue(char32_t c) {
  if (c < 0x80) return is_ascii_ident_continue(static_cast<unsigned char>(c));
  return is_xid_continue_table(c);
}

// Pattern_White_Space: what separates tokens.
inline bool is_whitespace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

// Whether Rust's `char::escape_debug` writes `c` as `\u{...}`: grapheme
// extenders and characters that are not printable (controls, format
// characters, separators other than space, private use, unassigned).
inline bool needs_debug_escape(char32_t c) {
  if (c < 0x80) return c < 0x20 || c == 0x7F;
  return needs_debug_escape_table(c);
}

// Appends `c` UTF-8 encoded.
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes the character at `s[i]`, setting `len` to its length in bytes.
// Returns false (len unset) if the bytes there are not valid UTF-8.
inline bool decode_utf8(std::string_view s, size_t i, char32_t& out, size_t& len) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    out = b0;
    len = 1;
    return true;
  }
  size_t n;
  char32_t c, min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (s.size() - i < n) return false;
  for (size_t k = 1; k < n; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  out = c;
  len = n;
  return true;
}

// Where `s` stops being valid UTF-8 (the offset of the first byte that does
// not start a valid character), or npos. Runs of ASCII, the common case, are
// skipped eight bytes at a time.
inline size_t first_invalid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    while (s.size() - i >= 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i == s.size()) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c;
    size_t len;
    if (!decode_utf8(s, i, c, len)) return i;
    i += len;
  }
  return std::string_view::npos;
}

inline bool is_valid_utf8(std::string_view s) { return first_invalid_utf8(s) == std::string_view::npos; }

}  // namespace wendle::syntax::unicode

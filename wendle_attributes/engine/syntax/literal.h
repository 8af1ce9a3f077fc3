// Literal tokens read from their written text.
//
// A literal token holds its text exactly as written (`"a\n"`, `r#"x"#`,
// `b'a'`, `0x1F_u8`, `1.5e3f64`, `'\u{1F600}'`), and a macro may also hand
// over a negative number as one token (`-1`, `-2.5`). These functions tell
// which kind of literal a text is, split off its sign and suffix, and read
// its value with escapes resolved. They never fail loudly: a text that is not
// a well-formed literal of the asked kind gives `std::nullopt` (or false).
//
// `true` and `false` are identifiers in the token model; they are literals
// only in expressions, which `is_bool_literal` answers for a token's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wendle::syntax {

enum class LiteralKind : uint8_t {
  Str,         // "..."
  RawStr,      // r"...", r#"..."#
  Byte,        // b'a'
  ByteStr,     // b"..."
  RawByteStr,  // br"...", br#"..."#
  CStr,        // c"..."
  RawCStr,     // cr"...", cr#"..."#
  Char,        // 'a'
  Int,         // 1, 0x1F, 0o17, 0b101, 1_000u32
  Float,       // 1.0, 1e3, 1.5f32, 1f64
};

// A literal's text taken apart. `body` is the text without the sign and the
// suffix (quotes, prefixes and raw hashes included: `r#"x"#`, `0x1F`).
struct LiteralParts {
  LiteralKind kind;
  bool negative = false;  // a leading `-`; numbers only
  std::string_view body;
  std::string_view suffix;  // `u8`, `f32`, or empty
};

std::optional<LiteralParts> split_literal(std::string_view text);
std::optional<LiteralKind> classify_literal(std::string_view text);

// A plain or raw string literal (not a byte or C string).
bool is_string_literal(std::string_view text);
// An integer literal in any base, with or without a sign and a suffix.
bool is_integer_literal(std::string_view text);
// `true` or `false`.
bool is_bool_literal(std::string_view text);

// The value of a plain or raw string literal, UTF-8, escapes resolved
// (`\n \r \t \\ \0 \' \" \x7f \u{...}` and a `\` that ends a line, which
// skips the line break and the whitespace after it). Raw strings are taken
// as written. Nothing for other kinds or a bad escape.
std::optional<std::string> string_value(std::string_view text);
// The bytes of a byte string, raw byte string, C string or raw C string
// literal (a C string's terminating NUL is not included).
std::optional<std::string> byte_string_value(std::string_view text);
// The code point of a char literal, or the value of a byte literal.
std::optional<char32_t> char_value(std::string_view text);

struct IntegerValue {
  uint64_t magnitude = 0;  // the absolute value; meaningless when `overflow`
  bool negative = false;
  bool overflow = false;  // the absolute value does not fit in 64 bits
  uint32_t base = 10;
  std::string_view suffix;  // `u8`, `i64`, or empty
};
// The value of an integer literal in any base, `_` separators allowed.
std::optional<IntegerValue> integer_value(std::string_view text);

}  // namespace wendle::syntax

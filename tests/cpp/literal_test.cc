/*
 * Runs the literal functions over tables of source text: splitting into kind, sign, body and
 * suffix, the kind predicates, and the decoding of strings, bytes, characters and integers. Each
 * loop puts its row's text in a SCOPED_TRACE, so a failure names the row that caused it. A refused
 * input is written as nullopt, or as `ok` false, and the loops that look inside a result first
 * check that it is present. Rows share no state, so they can be added or moved freely.
 */
#include "syntax/literal.h"

#include <gtest/gtest.h>

namespace wendle::syntax {
namespace {

// The defaults stand for an unsigned literal without a suffix, so a row names only what differs.
// For a refused text the last three fields keep their defaults and are not compared.
struct SplitCase {
  std::string_view text;
  std::optional<LiteralKind> kind;  // nullopt: not a literal
  bool negative = false;
  // Keeps prefix, quotes, hashes and underscores, and leaves out only the sign and the suffix:
  // `-0x10i8` has the body `0x10`. In `1_u8` the underscore belongs to the digits, so the body is
  // `1_`.
  std::string_view body = {};
  std::string_view suffix = {};
};

TEST(Literal, SplitsKindSignBodyAndSuffix) {
  using K = LiteralKind;
  // Whether letters are digits or a suffix depends on the base. In `0x1f32` the `f32` is made of
  // hex digits, so the whole text is the body of an integer; in `1f32` it is a suffix, and that
  // suffix alone makes the literal a float. `0xffu8` splits at `u`, the first character that is no
  // hex digit.
  const SplitCase cases[] = {
      {.text = "\"a\\\"b\"", .kind = K::Str, .body = "\"a\\\"b\""},
      {.text = "\"x\"suf", .kind = K::Str, .body = "\"x\"", .suffix = "suf"},
      {.text = "r\"a\\\"", .kind = K::RawStr, .body = "r\"a\\\""},
      {.text = "r##\"a\"#b\"##", .kind = K::RawStr, .body = "r##\"a\"#b\"##"},
      {.text = "b'a'", .kind = K::Byte, .body = "b'a'"},
      {.text = "b\"ab\"", .kind = K::ByteStr, .body = "b\"ab\""},
      {.text = "br#\"ab\"#", .kind = K::RawByteStr, .body = "br#\"ab\"#"},
      {.text = "c\"ab\"", .kind = K::CStr, .body = "c\"ab\""},
      {.text = "cr\"ab\"", .kind = K::RawCStr, .body = "cr\"ab\""},
      {.text = "'\\''", .kind = K::Char, .body = "'\\''"},
      {.text = "'\\u{1F600}'", .kind = K::Char, .body = "'\\u{1F600}'"},
      {.text = "0", .kind = K::Int, .body = "0"},
      {.text = "1_000u32", .kind = K::Int, .body = "1_000", .suffix = "u32"},
      {.text = "1_u8", .kind = K::Int, .body = "1_", .suffix = "u8"},
      {.text = "0xffu8", .kind = K::Int, .body = "0xff", .suffix = "u8"},
      {.text = "0x1f32", .kind = K::Int, .body = "0x1f32"},
      {.text = "0o17i64", .kind = K::Int, .body = "0o17", .suffix = "i64"},
      {.text = "0b1010", .kind = K::Int, .body = "0b1010"},
      {.text = "-1", .kind = K::Int, .negative = true, .body = "1"},
      {.text = "-0x10i8", .kind = K::Int, .negative = true, .body = "0x10", .suffix = "i8"},
      {.text = "1.", .kind = K::Float, .body = "1."},
      {.text = "1.5", .kind = K::Float, .body = "1.5"},
      {.text = "1e10", .kind = K::Float, .body = "1e10"},
      {.text = "1E-3_f64", .kind = K::Float, .body = "1E-3_", .suffix = "f64"},
      {.text = "2.5e+3f32", .kind = K::Float, .body = "2.5e+3", .suffix = "f32"},
      {.text = "1f32", .kind = K::Float, .body = "1", .suffix = "f32"},
      {.text = "-2.5", .kind = K::Float, .negative = true, .body = "2.5"},
      // Not literals: a bad digit, an empty exponent or digit list, a stray
      // dot, unterminated quotes, a non-identifier suffix, a sign on a string.
      {.text = "0b102", .kind = std::nullopt},
      {.text = "0o8", .kind = std::nullopt},
      {.text = "0x", .kind = std::nullopt},
      {.text = "1e", .kind = std::nullopt},
      {.text = "1.f32", .kind = std::nullopt},
      {.text = "1..2", .kind = std::nullopt},
      {.text = "\"abc", .kind = std::nullopt},
      {.text = "\"a\\\"", .kind = std::nullopt},
      {.text = "r#\"a\"", .kind = std::nullopt},
      {.text = "r\"", .kind = std::nullopt},
      {.text = "'a", .kind = std::nullopt},
      {.text = "\"a\"-", .kind = std::nullopt},
      {.text = "-\"a\"", .kind = std::nullopt},
      {.text = "abc", .kind = std::nullopt},
      {.text = "", .kind = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parts = split_literal(c.text);
    // Once this holds, both optionals are present or both are empty, so the check on `parts` below
    // also guards the dereference of `c.kind`.
    ASSERT_EQ(parts.has_value(), c.kind.has_value());
    if (!parts) continue;
    EXPECT_EQ(parts->kind, *c.kind);
    EXPECT_EQ(parts->negative, c.negative);
    EXPECT_EQ(parts->body, c.body);
    EXPECT_EQ(parts->suffix, c.suffix);
  }
}

TEST(Literal, KindPredicates) {
  struct Case {
    std::string_view text;
    // `string` is true for plain and raw strings only; byte and C strings answer false to all
    // three questions. A suffix can decide the answer: `3u8` is an integer, `3f64` is not.
    bool string, integer, boolean;
  };
  const Case cases[] = {
      {"\"s\"", true, false, false},   {"r#\"s\"#", true, false, false}, {"b\"s\"", false, false, false},
      {"c\"s\"", false, false, false}, {"'s'", false, false, false},     {"3", false, true, false},
      {"0x3", false, true, false},     {"3u8", false, true, false},      {"-1", false, true, false},
      {"3.0", false, false, false},    {"3f64", false, false, false},    {"true", false, false, true},
      {"false", false, false, true},   {"True", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_string_literal(c.text), c.string);
    EXPECT_EQ(is_integer_literal(c.text), c.integer);
    EXPECT_EQ(is_bool_literal(c.text), c.boolean);
  }
}

TEST(Literal, StringValueResolvesEscapes) {
  struct Case {
    std::string_view text;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"\"plain\"", "plain"},
      {"\"\\n\\r\\t\\\\\\0\\'\\\"\"", std::string("\n\r\t\\\0'\"", 7)},
      {"\"\\x41\\x7f\"", "A\x7f"},
      {"\"\\u{e9}\\u{1F6_00}\"", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"\"a\\\n   \t b\"", "ab"},
      {"\"a\\\r\n  b\"", "ab"},
      {"\"line\nbreak\"", "line\nbreak"},
      {"\"\xC3\xA9\"", "\xC3\xA9"},
      {"r\"\\n\"", "\\n"},
      {"r#\"say \"hi\"\"#", "say \"hi\""},
      {"\"ok\"suffix", "ok"},
      {"\"\\x80\"", std::nullopt},      // above ASCII in a str
      {"\"\\u{D800}\"", std::nullopt},  // a surrogate
      {"\"\\u{110000}\"", std::nullopt},
      {"\"\\u{}\"", std::nullopt},
      {"\"\\u{_1}\"", std::nullopt},
      {"\"\\u{1234567}\"", std::nullopt},
      {"\"\\q\"", std::nullopt},
      {"\"\\x4\"", std::nullopt},
      {"\"a\rb\"", std::nullopt},  // a bare carriage return
      {"b\"x\"", std::nullopt},    // not a plain string
      {"'x'", std::nullopt},
      {"1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Comparing optionals covers both outcomes: two empty ones are equal, and an empty one never
    // equals a value.
    EXPECT_EQ(string_value(c.text), c.value);
  }
}

TEST(Literal, ByteStringAndCharValues) {
  // `\xff` is one byte here, although the same escape is refused in a plain string, where `\x`
  // stops at 7F.
  EXPECT_EQ(byte_string_value("b\"\\xff\\n\""), std::string("\xff\n"));
  EXPECT_EQ(byte_string_value("b\"\\u{41}\""), std::nullopt);
  EXPECT_EQ(byte_string_value("b\"\xC3\xA9\""), std::nullopt);
  // A raw form resolves no escapes, so `\x` without digits is two ordinary bytes.
  EXPECT_EQ(byte_string_value("br\"\\x\""), std::string("\\x"));
  EXPECT_EQ(byte_string_value("c\"\\xff\\u{e9}\""), std::string("\xff\xC3\xA9"));
  // A NUL inside a C string is refused, since it would end the string early.
  EXPECT_EQ(byte_string_value("c\"a\\0\""), std::nullopt);
  EXPECT_EQ(byte_string_value("cr#\"\xC3\xA9\"#"), std::string("\xC3\xA9"));
  EXPECT_EQ(byte_string_value("\"s\""), std::nullopt);

  struct Case {
    std::string_view text;
    std::optional<char32_t> value;
  };
  // A literal must hold exactly one character, so both `''` and `'ab'` are refused. The line
  // continuation that strings allow is refused here too.
  const Case cases[] = {
      {"'a'", U'a'},
      {"'\\n'", U'\n'},
      {"'\\''", U'\''},
      {"'\"'", U'"'},
      {"'\\u{1F600}'", U'\U0001F600'},
      {"'\xC3\xA9'", U'\u00E9'},
      {"b'\\xff'", 0xFF},
      {"b'a'", U'a'},
      {"'\\xff'", std::nullopt},
      {"b'\xC3\xA9'", std::nullopt},
      {"'ab'", std::nullopt},
      {"''", std::nullopt},
      {"'\\\n'", std::nullopt},
      {"b'\\u{41}'", std::nullopt},
      {"\"a\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(char_value(c.text), c.value);
  }
}

TEST(Literal, IntegerValueInAnyBase) {
  struct Case {
    std::string_view text;
    bool ok;
    // The sign is kept apart: `-1` has magnitude 1 and `negative` true.
    uint64_t magnitude = 0;
    bool negative = false;
    // Too many digits for 64 bits is not a refusal: the result is still present, with its base and
    // suffix.
    bool overflow = false;
    uint32_t base = 10;
    std::string_view suffix = {};
  };
  const Case cases[] = {
      {.text = "3", .ok = true, .magnitude = 3},
      {.text = "1_000_000", .ok = true, .magnitude = 1000000},
      {.text = "0x3", .ok = true, .magnitude = 3, .base = 16},
      {.text = "0xDEAD_beef", .ok = true, .magnitude = 0xDEADBEEF, .base = 16},
      {.text = "0o777", .ok = true, .magnitude = 0777, .base = 8},
      {.text = "0b1010_1010u8", .ok = true, .magnitude = 0xAA, .base = 2, .suffix = "u8"},
      {.text = "3u8", .ok = true, .magnitude = 3, .suffix = "u8"},
      {.text = "-1", .ok = true, .magnitude = 1, .negative = true},
      {.text = "18446744073709551615", .ok = true, .magnitude = UINT64_MAX},
      {.text = "18446744073709551616", .ok = true, .overflow = true},
      {.text = "0xffff_ffff_ffff_ffff_f", .ok = true, .overflow = true, .base = 16},
      {.text = "340282366920938463463374607431768211455u128", .ok = true, .overflow = true, .suffix = "u128"},
      {.text = "1.0", .ok = false},
      {.text = "1e3", .ok = false},
      {.text = "2f32", .ok = false},
      {.text = "\"3\"", .ok = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = integer_value(c.text);
    ASSERT_EQ(v.has_value(), c.ok);
    if (!v) continue;
    EXPECT_EQ(v->overflow, c.overflow);
    // The magnitude is left open on overflow, so it is compared only without it.
    // 18446744073709551616 is 2^64, one more than the field can hold, and the hex row has 17
    // digits, or 68 bits.
    if (!c.overflow) {
      EXPECT_EQ(v->magnitude, c.magnitude);
    }
    EXPECT_EQ(v->negative, c.negative);
    EXPECT_EQ(v->base, c.base);
    EXPECT_EQ(v->suffix, c.suffix);
  }
}

}  // namespace
}  // namespace wendle::syntax

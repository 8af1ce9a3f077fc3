// UTF-8 validation, which the lexer and the boundary's decoder share: where
// a text stops being valid, at the edges of the eight-byte ASCII runs and of
// the encodable range.
#include "syntax/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace wendle::syntax::unicode {
namespace {

// Valid text is reported as `npos`, which no real offset can equal, so one column of the table
// serves both outcomes.
constexpr size_t kValid = std::string_view::npos;

TEST(Unicode, FirstInvalidUtf8) {
  // The expected offset is where the broken character starts, not the byte that reveals the fault.
  // In `ab\xE2(\xAC` the `(` at 3 is no continuation byte, yet the answer is 2; a character cut
  // off by the end after eight letters gives 8.
  struct Case {
    const char* name;
    // An owning string carries its length, so the case with an embedded nul keeps all three bytes,
    // and long runs can be built by concatenation: 2 bytes of one character plus 17 letters put
    // the stray byte at 19.
    std::string text;
    size_t bad;  // offset of the first invalid byte, or kValid
  } cases[] = {
      {"empty", "", kValid},
      {"ascii shorter than a run", "abcdefg", kValid},
      {"ascii of two runs and a tail", std::string(19, 'x'), kValid},
      {"bad byte ending a run", "abcdefg\xFF", 7},
      {"bad byte starting the second run", "abcdefgh\xFF", 8},
      {"bad byte after two runs", std::string(16, 'x') + "\xFF", 16},
      {"two-byte character across a run boundary", "abcdefg\xC3\xA9xyz", kValid},
      {"four-byte character across a run boundary", "abcdef\xF0\x9F\x98\x80xyzw", kValid},
      {"ascii run after a non-ascii character", "\xC3\xA9" + std::string(17, 'x') + "\x80", 19},
      {"character cut by the end", "abcdefgh\xE2\x82", 8},
      {"continuation byte missing", "ab\xE2(\xAC", 2},
      {"lone continuation byte", "a\x80", 1},
      {"overlong two-byte form", "\xC1\xBF", 0},
      {"overlong three-byte form", "x\xE0\x9F\xBF", 1},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", 0},
      {"largest two-byte character U+07FF", "\xDF\xBF", kValid},
      {"smallest three-byte character U+0800", "\xE0\xA0\x80", kValid},
      {"last character before the surrogates U+D7FF", "\xED\x9F\xBF", kValid},
      {"first surrogate U+D800", "\xED\xA0\x80", 0},
      {"last surrogate U+DFFF", "\xED\xBF\xBF", 0},
      {"first character after the surrogates U+E000", "\xEE\x80\x80", kValid},
      {"smallest four-byte character U+10000", "\xF0\x90\x80\x80", kValid},
      {"largest character U+10FFFF", "\xF4\x8F\xBF\xBF", kValid},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"lead byte F5", "\xF5\x80\x80\x80", 0},
      {"lead byte FF", "ok\xFF", 2},
      {"nul is valid", std::string("a\0b", 3), kValid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_invalid_utf8(c.text), c.bad) << c.name;
    // The yes-or-no check has to agree with the offset for every row, so the two functions cannot
    // drift apart.
    EXPECT_EQ(is_valid_utf8(c.text), c.bad == kValid) << c.name;
  }
}

}  // namespace
}  // namespace wendle::syntax::unicode

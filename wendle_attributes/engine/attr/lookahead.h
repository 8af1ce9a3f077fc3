// Choosing between alternatives by the next token, and the error of a
// choice that failed.
//
// A `Lookahead` tests alternatives in a fixed order against the next token
// of a cursor without consuming it, and remembers the display text of every
// alternative whose test failed. When none matched, `error()` builds the
// message from that list at the cursor's current position (with the
// end-of-input prefix and the stream's end span once the stream is used up):
// "expected a", "expected a or b", or "expected one of: a, b, c".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "attr/kw.h"
#include "syntax/cursor.h"
#include "syntax/error.h"

namespace wendle::attr {

// Display texts of the alternatives that are not keywords.
inline constexpr std::string_view kStringLiteral = "string literal";
inline constexpr std::string_view kIntegerLiteral = "integer literal";
inline constexpr std::string_view kIdentifier = "identifier";
inline constexpr std::string_view kComma = "`,`";
inline constexpr std::string_view kCloseParen = "`)`";

// "expected a" / "expected a or b" / "expected one of: a, b, c".
std::string expected_message(std::span<const std::string_view> alternatives);

class Lookahead {
 public:
  explicit Lookahead(const syntax::Cursor& c) : c_(c) {}

  // True when `k` is the next token; otherwise remembers its display.
  bool peek(const kw::Keyword& k) { return test(k.peek(c_), k.display()); }
  // Records `display` as expected unless `matched`; gives `matched`.
  bool test(bool matched, std::string_view display) {
    if (!matched) expected_.push_back(display);
    return matched;
  }

  // The error of all failed alternatives, at the current position.
  syntax::Error error() const;

 private:
  const syntax::Cursor& c_;
  std::vector<std::string_view> expected_;
};

}  // namespace wendle::attr

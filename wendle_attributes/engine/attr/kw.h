// The argument keywords of `#[instrument(...)]`.
//
// Each keyword is contextual: an identifier with a fixed text, reserved
// nowhere else. A keyword matches only the plain identifier of exactly its
// text (case-sensitive); the raw identifier `r#name` is not the keyword
// `name`. Testing a keyword never consumes anything.
#pragma once

#include <string>
#include <string_view>

#include "syntax/cursor.h"
#include "syntax/error.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace wendle::attr::kw {

class Keyword {
 public:
  constexpr explicit Keyword(std::string_view text, std::string_view display) : text_(text), display_(display) {}

  std::string_view text() const { return text_; }
  // True when the next token is this keyword.
  bool peek(const syntax::Cursor& c) const { return c.is_ident(text_); }
  // Consumes the keyword: "expected `kw`" at the current position otherwise.
  syntax::Result<syntax::Tok> parse(syntax::Cursor& c) const;
  // The keyword in backticks, as it stands in a list of expected alternatives.
  std::string_view display() const { return display_; }

 private:
  std::string_view text_;
  std::string_view display_;
};

inline constexpr Keyword name{"name", "`name`"};
inline constexpr Keyword target{"target", "`target`"};
inline constexpr Keyword parent{"parent", "`parent`"};
inline constexpr Keyword follows_from{"follows_from", "`follows_from`"};
inline constexpr Keyword level{"level", "`level`"};
inline constexpr Keyword skip{"skip", "`skip`"};
inline constexpr Keyword skip_all{"skip_all", "`skip_all`"};
inline constexpr Keyword fields{"fields", "`fields`"};
inline constexpr Keyword err{"err", "`err`"};
inline constexpr Keyword ret{"ret", "`ret`"};

}  // namespace wendle::attr::kw

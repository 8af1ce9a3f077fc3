/*
 * Consumes a keyword when it is next, and otherwise raises an error naming it.
 */
#include "attr/kw.h"

namespace wendle::attr::kw {

syntax::Result<syntax::Tok> Keyword::parse(syntax::Cursor& c) const {
  if (peek(c)) return syntax::Tok(c.bump());
  return c.error("expected " + std::string(display_));
}

}  // namespace wendle::attr::kw

// Argument values that a declarative macro hands over as fragments.
//
// `macro_rules!` passes a `$l:literal`, `$e:expr`, `$p:path` or `$t:ty`
// fragment to the attribute inside an invisible group (`Delimiter::None`);
// only `ident`, `lifetime` and `tt` fragments arrive bare. The value parsers
// look through such a group the way rustc's own parser does: a group holding
// one tree stands for that tree, a group holding `-` and a number stands for
// that negative literal, and a group holding a path stands for the path.
// Groups may nest; each level is looked through.
//
// Looking never consumes. A caller that takes a value consumes the outer
// group as one tree of its stream, so the position after a value, and every
// error raised there, is the same as for the value written bare.
#pragma once

#include <cstddef>
#include <optional>

#include "syntax/cursor.h"
#include "syntax/token.h"

namespace wendle::attr {

// The tree `n` places ahead, looking through invisible groups that hold
// exactly one tree; null past the end.
const syntax::TokenTree* peek_through(const syntax::Cursor& c, size_t n = 0);

// A cursor over the contents of the invisible group at the cursor, entering
// nested invisible groups that are all their parent holds; nothing when no
// invisible group is next.
std::optional<syntax::Cursor> enter_invisible(const syntax::Cursor& c);

// A literal where rustc reads one: a literal token, `true`, `false`, or `-`
// followed by a number, each possibly looked through invisible groups.
struct LiteralAt {
  // The literal token (an identifier for `true` / `false`; the number of a
  // negative literal); null when no literal is next.
  const syntax::TokenTree* token = nullptr;
  bool negative = false;  // a separate `-` stands before `token`
  size_t width = 0;       // the trees of the cursor's stream it takes
  explicit operator bool() const { return token != nullptr; }
  // A plain or raw string literal.
  bool is_string() const;
};
LiteralAt literal_at(const syntax::Cursor& c);

// Runs `parse`, a parser of one tree, on the tree at the cursor as if no
// invisible group stood around it: inside a group that holds only that tree,
// the parse (and its error) sees the tree itself, and on success the cursor
// moves past the group.
template <class F>
auto parse_through(syntax::Cursor& c, F&& parse) -> decltype(parse(c)) {
  const syntax::TokenTree* t = c.peek();
  if (!t || !t->is_group(syntax::Delimiter::None) || t->stream().size() != 1) return parse(c);
  syntax::Cursor inner = c.enter();
  while (inner.is_group(syntax::Delimiter::None) && inner.peek()->stream().size() == 1) inner = inner.enter();
  auto r = parse(inner);
  if (r.ok()) c.advance();
  return r;
}

}  // namespace wendle::attr

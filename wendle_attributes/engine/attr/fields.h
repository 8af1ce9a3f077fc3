// The grammars of `skip(...)` and `fields(...)`, and how a custom field is
// emitted.
//
// `skip(a, b)` gives the names in the order written; the same name twice is
// an error. `fields(...)` gives every field with the comma written after it.
// A field is emitted as one of
//
//   name = sigil value        (a value; the sigil, if any, moved after `=`)
//   name = ::wendle::field::Empty
//   sigil name
//
// where every new token carries the call-site span and the user's tokens
// (dotted names, expressions, commas) keep theirs. A braced name is emitted
// inside a new call-site brace group.
#pragma once

#include <vector>

#include "attr/args.h"
#include "attr/parse_state.h"
#include "syntax/cursor.h"

namespace wendle::attr {

// skip ( [ IDENT { , IDENT } [ , ] ] ), at the keyword `skip`.
Result<Slice<Tok>> parse_skips(syntax::Cursor& c);
// fields ( [ FIELD { , FIELD } [ , ] ] ), at the keyword `fields`; a new
// node of the cursor's arena.
Result<Fields*> parse_fields(syntax::Cursor& c, ParseState& state);
// [ % | ? ] NAME [ = [ % | ? ] EXPR ]
Result<Field> parse_field(syntax::Cursor& c, ParseState& state);

// The sigil of a field kind (`?`, `%`) as a new call-site token; nothing for
// `Plain`.
void emit(FieldKind kind, TokenStreamBuilder& out);
// A dotted name as written, or a braced name's expression in new braces.
void emit(const FieldName& name, TokenStreamBuilder& out);

}  // namespace wendle::attr

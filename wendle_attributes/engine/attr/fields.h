// The grammars of `skip(...)` and `fields(...)`.
//
// `skip(a, b)` gives the names in the order written; the same name twice is
// an error. `fields(...)` gives every field with the comma written after it.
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

}  // namespace wendle::attr

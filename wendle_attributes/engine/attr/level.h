// The grammar of a level argument, `level = VALUE`, and the names of the
// five named levels.
//
// VALUE is a string literal naming a level ("trace" to "error", ASCII case
// ignored), an integer from 1 to 5 (any base, separators and suffix
// ignored), or a path that starts with a non-keyword identifier, kept as
// written. Each may come as a macro fragment in an invisible group, which is
// looked through (`attr/fragment.h`); a path fragment is kept whole. An
// unknown name or number is reported at the token after the literal, which
// the parse has already consumed.
#pragma once

#include <string_view>

#include "attr/args.h"
#include "syntax/cursor.h"

namespace wendle::attr {

inline constexpr std::string_view kUnknownLevel =
    "unknown verbosity level, expected one of \"trace\", \"debug\", \"info\", \"warn\", or \"error\", or a number 1-5";

// level = ( STRING | INTEGER | - INTEGER | PATH ), at the keyword `level`;
// a new node of the cursor's arena, a path kept in place in its stream.
Result<Level*> parse_level_arg(syntax::Cursor& c);

// `Trace`, ..., `Error`, `Path`.
std::string_view level_name(Level::Kind kind);

}  // namespace wendle::attr

// The options of `err` and `ret`: an optional parenthesized group holding at
// most two options, a level (`level = ...`) and a format mode (`Debug` or
// `Display`).
//
// Parsing reads at most two options; tokens after the second are left in the
// group and recorded in the parse state, to be reported once the whole
// argument stream has been read.
#pragma once

#include "attr/args.h"
#include "attr/parse_state.h"
#include "syntax/cursor.h"

namespace wendle::attr {

// [ ( OPTION [ , OPTION ] ) ], right after the keyword `err` or `ret`.
// Anything but a parenthesized group is left alone and gives empty options.
// The options are a new node of the cursor's arena.
Result<EventArgs*> parse_event_args(syntax::Cursor& c, ParseState& state);

std::string_view format_mode_name(FormatMode mode);

}  // namespace wendle::attr

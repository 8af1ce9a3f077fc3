#include "attr/event_args.h"

#include "attr/kw.h"
#include "attr/level.h"
#include "attr/lookahead.h"
#include "syntax/parse_util.h"

namespace wendle::attr {

using syntax::Cursor;

namespace {

// OPTION: level = LEVEL | Debug | Display | (nothing)
syntax::Status parse_option(Cursor& c, EventArgs& args) {
  if (kw::level.peek(c)) {
    if (args.level) return c.error("expected only a single `level` argument");
    WENDLE_TRY(args.level, parse_level_arg(c));
    return syntax::Ok{};
  }
  // Checked before the next token is looked at, so an empty second option
  // after a format option is refused too.
  if (args.mode != FormatMode::Unset) return c.error("expected only a single format argument");
  const TokenTree* t = c.peek();
  // Succeeds without consuming anything, so `()` and `(level = LEVEL,)` are accepted. A stray
  // token stays in place for the caller: after the first option the comma test refuses it, after
  // the second it counts as leftover.
  if (!t || !t->is_ident() || syntax::is_rust_keyword(t->text())) return syntax::Ok{};
  const TokenTree& mode = c.bump();
  if (mode.text() == "Debug") {
    args.mode = FormatMode::Debug;
  } else if (mode.text() == "Display") {
    args.mode = FormatMode::Display;
  } else {
    return Error("unknown event formatting mode, expected either `Debug` or `Display`", mode.span());
  }
  return syntax::Ok{};
}

}  // namespace

// EventArgs: ( `(` OPTION ( `,` OPTION )? `)` )?, tokens after the second
// option noted as left over
Result<EventArgs*> parse_event_args(Cursor& c, ParseState& state) {
  EventArgs* args = c.make<EventArgs>();
  if (!c.is_group(syntax::Delimiter::Parenthesis)) return args;
  Cursor inner = c.enter();
  c.advance();
  WENDLE_RETURN_IF_ERROR(parse_option(inner, *args));
  if (inner.eof()) return args;
  Lookahead look(inner);
  if (look.test(inner.is_punct(','), kComma)) {
    inner.bump();
    // For `(Debug,)` this call fails although nothing follows the comma, because `mode` is already
    // set when it starts.
    WENDLE_RETURN_IF_ERROR(parse_option(inner, *args));
    state.note_leftover(inner, syntax::Delimiter::Parenthesis);
    return args;
  }
  look.test(false, kCloseParen);
  return look.error();
}

std::string_view format_mode_name(FormatMode mode) {
  switch (mode) {
    case FormatMode::Unset:
      return "Unset";
    case FormatMode::Display:
      return "Display";
    case FormatMode::Debug:
      return "Debug";
  }
  return "?";
}

}  // namespace wendle::attr

// The main loop of the argument grammar:
//
//   ARGS := { ARG | , | UNRECOGNIZED }
//   ARG  := name = VALUE | STRING | target = VALUE | parent = EXPR
//         | follows_from = EXPR | level = LEVEL | skip(...) | skip_all
//         | fields(...) | err [ (...) ] | ret [ (...) ]
//
// Alternatives are tested in that order. A repeated argument is refused at
// its keyword (or string literal) before anything of it is consumed. An
// entry that matches nothing is recorded as unrecognized, one token tree at
// a time, and the parse goes on.
#include "attr/args.h"

#include "attr/event_args.h"
#include "attr/fields.h"
#include "attr/fragment.h"
#include "attr/kw.h"
#include "attr/level.h"
#include "attr/lookahead.h"
#include "attr/parse_state.h"
#include "attr/value_args.h"
#include "syntax/quote.h"

namespace wendle::attr {

using syntax::Cursor;

namespace {

syntax::Status parse_arg(Cursor& c, InstrumentArgs& args, ParseState& state) {
  Lookahead look(c);
  if (look.peek(kw::name)) {
    if (args.name) return c.error("expected only a single `name` argument");
    WENDLE_TRY(args.name, parse_str_arg(kw::name, c));
  } else if (look.test(literal_at(c).is_string(), kStringLiteral)) {
    if (args.name) return c.error("expected only a single `name` argument");
    WENDLE_TRY(args.name, parse_lit_str_or_ident(c));
  } else if (look.peek(kw::target)) {
    if (args.target) return c.error("expected only a single `target` argument");
    WENDLE_TRY(args.target, parse_str_arg(kw::target, c));
  } else if (look.peek(kw::parent)) {
    if (args.parent) return c.error("expected only a single `parent` argument");
    WENDLE_TRY(args.parent, parse_expr_arg(kw::parent, c));
  } else if (look.peek(kw::follows_from)) {
    if (args.follows_from) return c.error("expected only a single `follows_from` argument");
    WENDLE_TRY(args.follows_from, parse_expr_arg(kw::follows_from, c));
  } else if (look.peek(kw::level)) {
    if (args.level) return c.error("expected only a single `level` argument");
    WENDLE_TRY(args.level, parse_level_arg(c));
  } else if (look.peek(kw::skip)) {
    // An empty `skip()` does not count as given.
    if (!args.skipped.empty()) return c.error("expected only a single `skip` argument");
    if (args.skip_all) return c.error("expected either `skip` or `skip_all` argument");
    WENDLE_TRY(args.skipped, parse_skips(c));
  } else if (look.peek(kw::skip_all)) {
    if (args.skip_all) return c.error("expected only a single `skip_all` argument");
    if (!args.skipped.empty()) return c.error("expected either `skip` or `skip_all` argument");
    WENDLE_RETURN_IF_ERROR(kw::skip_all.parse(c));
    args.skip_all = true;
  } else if (look.peek(kw::fields)) {
    if (args.fields) return c.error("expected only a single `fields` argument");
    WENDLE_TRY(args.fields, parse_fields(c, state));
  } else if (look.peek(kw::err)) {
    WENDLE_RETURN_IF_ERROR(kw::err.parse(c));
    WENDLE_TRY(args.err_event, parse_event_args(c, state));
  } else if (look.peek(kw::ret)) {
    WENDLE_RETURN_IF_ERROR(kw::ret.parse(c));
    WENDLE_TRY(args.ret_event, parse_event_args(c, state));
  } else if (look.test(c.is_punct(','), kComma)) {
    c.bump();
  } else {
    args.unrecognized.push_back(look.error());
    c.bump();
  }
  return syntax::Ok{};
}

}  // namespace

// InstrumentArgs: ( Arg | `,` )*, a tree that starts no argument recorded as
// unrecognised and passed over
Result<InstrumentArgs> parse_instrument_args(Arena& arena, const TokenStream& tokens) {
  Cursor c(arena, tokens, Span::call_site());
  InstrumentArgs args;
  ParseState state;
  while (!c.eof()) WENDLE_RETURN_IF_ERROR(parse_arg(c, args, state));
  if (state.has_leftover()) return state.leftover_error();
  return args;
}

TokenStream InstrumentArgs::target_tokens() const {
  static const syntax::Template kModulePath("module_path!()");
  if (target) return TokenStream({*target->token});
  return kModulePath.expand(Span::call_site());
}

}  // namespace wendle::attr

/*
 * Turns the parsed level and target arguments into token streams for the span and event templates.
 * `RecordTokens::of` drives the helpers here and leaves an event's level empty when that event was
 * not asked for.
 */
#include "expand/record_tokens.h"

#include "expand/runtime.h"
#include "syntax/quote.h"

namespace wendle::expand {

using namespace syntax;

namespace {

// The runtime's `Level` constant of a named level; null for a path.
const char* level_constant(attr::Level::Kind kind) {
  switch (kind) {
    case attr::Level::Kind::Trace:
      return "TRACE";
    case attr::Level::Kind::Debug:
      return "DEBUG";
    case attr::Level::Kind::Info:
      return "INFO";
    case attr::Level::Kind::Warn:
      return "WARN";
    case attr::Level::Kind::Error:
      return "ERROR";
    // Leaves the switch for the null below, on which `level_tokens` falls through to copying the
    // path's own tokens.
    case attr::Level::Kind::Path:
      break;
  }
  return nullptr;
}

}  // namespace

TokenStream level_tokens(const attr::Level& level) {
  static const Template kNamed(WENDLE_RUNTIME "::Level:: #constant");
  if (const char* constant = level_constant(level.kind))
    return kNamed.expand(Span::call_site(), {{"constant", ident_tokens(constant, Span::call_site())}});
  TokenStreamBuilder out;
  for (const TokenTree& t : level.path) out.push(t);
  return std::move(out).build();
}

TokenStream target_tokens(const attr::InstrumentArgs& args) {
  static const Template kModulePath("module_path!()");
  if (args.target) return TokenStream({*args.target->token});
  return kModulePath.expand(Span::call_site());
}

RecordTokens RecordTokens::of(const attr::InstrumentArgs& args) {
  RecordTokens out;
  out.target = target_tokens(args);
  // Kept because `ret` falls back to it: at `Debug`, a `ret` without its own level gives `DEBUG`,
  // while such an `err` still gives `ERROR`.
  attr::Level span_level = args.span_level();
  out.span_level = level_tokens(span_level);
  if (args.err_event)
    out.err_level = level_tokens(args.err_event->level_or(attr::Level::named(attr::Level::Kind::Error)));
  if (args.ret_event) out.ret_level = level_tokens(args.ret_event->level_or(span_level));
  // The qualifier is needed: inside this member function, plain `warnings` names the field and
  // hides the function.
  out.warnings = expand::warnings(args);
  return out;
}

}  // namespace wendle::expand

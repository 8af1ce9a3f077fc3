// Span construction: the span's name, the `::wendle::span!` expression and
// the follows-from statement that body generation places.
//
// A custom field is written as one of
//
//   name = sigil value        (a value; the sigil, if any, moved after `=`)
//   name = ::wendle::field::Empty
//   sigil name
//
// where every new token carries the call-site span and the user's tokens
// (dotted names, expressions, commas) keep theirs; a braced name goes inside
// a new call-site brace group.
//
// The argument record is read, never changed: an expression that needs
// rewriting (parameter names in custom fields, invisible groups made
// parentheses) is rewritten in a copy made in the context's arena.
#pragma once

#include "expand/context.h"
#include "syntax/token.h"

namespace wendle::expand {

// The `name` argument as written, or a string literal of the function's name.
syntax::TokenStream gen_span_name(const Context& cx);

// `for cause in «expr» { __wendle_attr_span.follows_from(cause); }`, or nothing.
// Invisible groups inside «expr» that the host would drop become
// parentheses where the grouping decides the meaning.
syntax::TokenStream gen_follows_from(const Context& cx);

// The span expression and the statements that complete it.
struct SpanTokens {
  // `::wendle::span!(target: ..., level, name, fields...)`, or the
  // `compile_error!` for a skipped name that is no parameter.
  syntax::TokenStream span;
  // A recorded parameter that a `cfg` may remove is declared empty in the span; these are the
  // statements, each under the parameter's `cfg`s, that record it on `__wendle_attr_span` once
  // the span is made (nothing with the `compile_error!`).
  syntax::TokenStream records;
};

// One custom field, its value the field's own (or a rewritten copy put in
// its place by the caller).
// `written` is the span of the value as the user wrote it (before any renaming), where a `%`
// value that is not `Display` is reported; the call site stands for the value's own span.
void emit_field(const attr::Field& field, syntax::TokenStreamBuilder& out,
                syntax::Span written = syntax::Span::call_site());

// Every field of `fields` as written (values not rewritten), each followed
// by its comma as written.
void emit_fields(const attr::Fields& fields, syntax::TokenStreamBuilder& out);

// The span of the context's function at the span level. Custom field values
// have the parameter names they use replaced by the bindings and `Self` by
// the self type; like `parent`, invisible groups inside them become
// parentheses where the grouping decides the meaning.
SpanTokens gen_span(const Context& cx);

}  // namespace wendle::expand

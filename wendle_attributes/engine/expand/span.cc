#include "expand/span.h"

#include <cassert>

#include "expand/param_fields.h"
#include "expand/rename.h"
#include "expand/runtime.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "syntax/regroup.h"

namespace wendle::expand {

using namespace syntax;

namespace {

// A copy of `expr` in `arena` to rewrite, the record's own left as parsed:
// its printed tokens (the user's, with their spans) parsed again.
Expr* working_copy(Arena& arena, const Expr& expr) {
  Cursor c(arena, to_tokens(expr), Span::call_site());
  Result<Expr*> copy = parse_expr(c);
  assert(copy.ok() && c.eof());
  return copy.ok() ? *copy : arena.copy(expr);
}

// `expr` with invisible operand groups made parentheses, in a copy.
Expr* regrouped(Arena& arena, const Expr& expr) {
  Expr* copy = working_copy(arena, expr);
  parenthesize_grouped_operands(arena, *copy);
  return copy;
}

}  // namespace

TokenStream gen_span_name(const Context& cx) {
  TokenStreamBuilder out;
  if (cx.args.name)
    out.push(*cx.args.name->token);
  else
    out.push(string_literal(cx.name, Span::call_site()));
  return std::move(out).build();
}

TokenStream gen_follows_from(const Context& cx) {
  if (!cx.args.follows_from) return {};
  // An `Option` is a valid iterable of causes. The loop reads it through `__causes`, as an
  // iterator, since rustc lints a loop over an `Option` and allowing the lint fails where a crate
  // forbids it.
  static const Template kFollowsFrom("for cause in " WENDLE_RUNTIME
                                     "::__causes(#expr) { __wendle_attr_span.follows_from(cause); }");
  return kFollowsFrom.expand(Span::call_site(), {{"expr", to_tokens(*regrouped(cx.arena, *cx.args.follows_from))}});
}

namespace {

// The sigil of a field kind (`?`, `%`) as a new call-site token; nothing for
// `Plain`.
void emit_sigil(attr::FieldKind kind, TokenStreamBuilder& out) {
  switch (kind) {
    case attr::FieldKind::Debug:
      out.punct('?', Spacing::Alone, Span::call_site());
      break;
    case attr::FieldKind::Display:
      out.punct('%', Spacing::Alone, Span::call_site());
      break;
    case attr::FieldKind::Plain:
      break;
  }
}

// A dotted name as written, or a braced name's expression in new braces.
void emit_field_name(const attr::FieldName& name, TokenStreamBuilder& out) {
  if (name.kind == attr::FieldName::Kind::Braced) {
    TokenStream expr = name.braced ? to_tokens(*name.braced) : TokenStream();
    out.push(TokenTree::group(Delimiter::Brace, std::move(expr), Span::call_site()));
    return;
  }
  for (Tok t : name.dotted) out.push(*t);
}

// A custom field claims the parameter field of the same name: its name is
// dotted, and its first and last identifiers are both that name.
bool claims(const attr::Fields& fields, Tok field_name) {
  for (const auto& entry : fields.entries) {
    const attr::FieldName& name = entry.field.name;
    if (name.kind != attr::FieldName::Kind::Dotted) continue;
    auto idents = name.idents();
    if (idents.empty()) continue;
    // A single identifier is both first and last, so `foo` claims parameter `foo`. `foo.bar` does
    // not, and both fields are then recorded, while `foo.bar.foo` does claim it.
    if (idents.front()->text() == idents.back()->text() && idents.front()->text() == field_name->text()) return true;
  }
  return false;
}

void emit_param_field(const ParamField& f, TokenStreamBuilder& out) {
  static const Template kValue("#name = #binding,");
  if (f.record_type == RecordType::AsValue) {
    kValue.expand_into(out, Span::call_site(), {{"name", *f.field_name}, {"binding", *f.binding}});
    return;
  }
  // The borrow takes the binding's span: a type that is not `Debug` is reported at the
  // parameter, where the borrowed value comes from, and not at the attribute.
  static const Template kDebug("#name = " WENDLE_RUNTIME "::field::debug(#borrow #binding),");
  TokenTree borrow = TokenTree::punct('&', Spacing::Alone, f.binding->span());
  kDebug.expand_into(out, Span::call_site(), {{"name", *f.field_name}, {"borrow", borrow}, {"binding", *f.binding}});
}

// A parameter that a `cfg` may remove is declared empty, and recorded by a statement under the
// same attributes, which rustc removes with the parameter.
void emit_conditional_param_field(const ParamField& f, TokenStreamBuilder& out, TokenStreamBuilder& records) {
  static const Template kEmpty("#name = " WENDLE_RUNTIME "::field::Empty,");
  kEmpty.expand_into(out, Span::call_site(), {{"name", *f.field_name}});
  static const Template kValue("#cfg __wendle_attr_span.record(#key, &#binding);");
  static const Template kDebug("#cfg __wendle_attr_span.record(#key, " WENDLE_RUNTIME
                               "::field::debug(#borrow #binding));");
  TokenTree key = string_literal(f.field_name->text(), f.field_name->span());
  if (f.record_type == RecordType::AsValue) {
    kValue.expand_into(records, Span::call_site(), {{"cfg", f.cfg}, {"key", key}, {"binding", *f.binding}});
    return;
  }
  // As in `emit_param_field`, the debug wrapper's borrow takes the binding's span.
  TokenTree borrow = TokenTree::punct('&', Spacing::Alone, f.binding->span());
  kDebug.expand_into(records, Span::call_site(),
                     {{"cfg", f.cfg}, {"key", key}, {"borrow", borrow}, {"binding", *f.binding}});
}

}  // namespace

void emit_field(const attr::Field& field, TokenStreamBuilder& out, Span written) {
  static const Template kWithValue("#name = #sigil #value");
  static const Template kEmpty("#name = " WENDLE_RUNTIME "::field::Empty");
  static const Template kSigilOnly("#sigil #name");

  TokenStreamBuilder name_tokens, sigil_tokens;
  emit_field_name(field.name, name_tokens);
  emit_sigil(field.kind, sigil_tokens);
  TokenStream name_stream = std::move(name_tokens).build();
  TokenStream sigil_stream = std::move(sigil_tokens).build();
  if (field.value && field.kind == attr::FieldKind::Display) {
    // The value is the display wrapper's argument, borrowed by a `&` with the span where the
    // written value starts: a value that is not `Display` is reported at the user's expression
    // (a parameter's name in it holds the parameter's token, and so is reported there).
    static const Template kDisplay("#name = " WENDLE_RUNTIME "::field::display(#borrow #value)");
    TokenStream value = to_tokens(*field.value);
    Span at = written.is_call_site() ? span_of(value) : written;
    TokenTree borrow = TokenTree::punct('&', Spacing::Alone, at.first());
    kDisplay.expand_into(out, Span::call_site(), {{"name", name_stream}, {"borrow", borrow}, {"value", value}});
  } else if (field.value) {
    kWithValue.expand_into(out, Span::call_site(),
                           {{"name", name_stream}, {"sigil", sigil_stream}, {"value", to_tokens(*field.value)}});
  } else if (field.kind == attr::FieldKind::Plain) {
    kEmpty.expand_into(out, Span::call_site(), {{"name", name_stream}});
  } else {
    kSigilOnly.expand_into(out, Span::call_site(), {{"sigil", sigil_stream}, {"name", name_stream}});
  }
}

void emit_fields(const attr::Fields& fields, TokenStreamBuilder& out) {
  for (const attr::Fields::Entry& e : fields.entries) {
    emit_field(e.field, out);
    print(e.comma, out);
  }
}

SpanTokens gen_span(const Context& cx) {
  const attr::InstrumentArgs& args = cx.args;
  std::vector<ParamField> fields = param_fields(cx.arena, cx.params, cx.self_type);

  for (Tok skipped : args.skipped) {
    bool found = false;
    for (const ParamField& f : fields) found = found || f.field_name->text() == skipped->text();
    if (!found) {
      static const Template kSkipError("compile_error!(\"attempting to skip non-existent parameter\")");
      return {kSkipError.expand(skipped->span()), {}};
    }
  }

  TokenStreamBuilder param_list, param_records;
  for (const ParamField& f : fields) {
    if (args.skip_all) continue;
    bool skipped = false;
    for (Tok s : args.skipped) skipped = skipped || s->text() == f.field_name->text();
    if (skipped || (args.fields && claims(*args.fields, f.field_name))) continue;
    if (f.cfg.empty())
      emit_param_field(f, param_list);
    else
      emit_conditional_param_field(f, param_list, param_records);
  }

  TokenStreamBuilder custom;
  if (args.fields) {
    IdentAndTypesRenamer renamer;
    for (const ParamField& f : fields) renamer.ident_replacements.emplace_back(f.field_name, f.binding);
    if (cx.self_type) renamer.type_replacements.emplace_back("Self", cx.self_type);
    for (const attr::Fields::Entry& entry : args.fields->entries) {
      attr::Field field = entry.field;
      Span written = field.value ? span_of(to_tokens(*field.value)) : Span::call_site();
      if (field.value) {
        field.value = working_copy(cx.arena, *field.value);
        renamer.visit_expr(*field.value);
        parenthesize_grouped_operands(cx.arena, *field.value);
      }
      emit_field(field, custom, written);
      print(entry.comma, custom);
    }
  }

  TokenStream parent_clause;
  if (args.parent) {
    static const Template kParent("parent: #expr,");
    parent_clause = kParent.expand(Span::call_site(), {{"expr", to_tokens(*regrouped(cx.arena, *args.parent))}});
  }

  static const Template kSpan(WENDLE_RUNTIME "::span!(target: #target, #parent #level, #name, #params #custom)");
  TokenStream span = kSpan.expand(Span::call_site(), {{"target", cx.written.target},
                                                      {"parent", parent_clause},
                                                      {"level", cx.written.span_level},
                                                      {"name", gen_span_name(cx)},
                                                      {"params", std::move(param_list).build()},
                                                      {"custom", std::move(custom).build()}});
  return {std::move(span), std::move(param_records).build()};
}

}  // namespace wendle::expand

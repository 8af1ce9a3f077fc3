#include "expand/span.h"

#include "expand/param_fields.h"
#include "expand/rename.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "syntax/regroup.h"

namespace wendle::expand {

using namespace syntax;

TokenStream gen_span_name(const attr::InstrumentArgs& args, std::string_view fn_name) {
  TokenStreamBuilder out;
  if (args.name)
    args.name->emit(out);
  else
    out.push(string_literal(fn_name, Span::call_site()));
  return std::move(out).build();
}

TokenStream gen_follows_from(Arena& arena, attr::InstrumentArgs& args) {
  if (!args.follows_from) return {};
  parenthesize_grouped_operands(arena, *args.follows_from);
  // An `Option` is a valid iterable of causes. The loop reads it through `__causes`, as an
  // iterator, since rustc lints a loop over an `Option` and allowing the lint fails where a crate
  // forbids it.
  static const Template kFollowsFrom(
      "for cause in ::wendle::__causes(#expr) { __wendle_attr_span.follows_from(cause); }");
  return kFollowsFrom.expand(Span::call_site(), {{"expr", to_tokens(*args.follows_from)}});
}

namespace {

// A custom field claims the parameter field of the same name: its name is
// dotted, and its first and last identifiers are both that name.
bool claims(const attr::Fields& fields, Tok field_name) {
  for (const auto& entry : fields.entries) {
    const attr::FieldName& name = entry.field.name;
    if (name.kind != attr::FieldName::Kind::Dotted) continue;
    auto idents = name.idents();
    if (idents.empty()) continue;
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
  static const Template kDebug("#name = ::wendle::field::debug(#borrow #binding),");
  TokenTree borrow = TokenTree::punct('&', Spacing::Alone, f.binding->span());
  kDebug.expand_into(out, Span::call_site(), {{"name", *f.field_name}, {"borrow", borrow}, {"binding", *f.binding}});
}

// A parameter that a `cfg` may remove is declared empty, and recorded by a statement under the
// same attributes, which rustc removes with the parameter.
void emit_conditional_param_field(const ParamField& f, TokenStreamBuilder& out, TokenStreamBuilder& records) {
  static const Template kEmpty("#name = ::wendle::field::Empty,");
  kEmpty.expand_into(out, Span::call_site(), {{"name", *f.field_name}});
  static const Template kValue("#cfg __wendle_attr_span.record(#key, &#binding);");
  static const Template kDebug("#cfg __wendle_attr_span.record(#key, ::wendle::field::debug(#borrow #binding));");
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

TokenStream gen_span(Arena& arena, const Punctuated<FnArg>& params, const TypePath* self_type,
                     attr::InstrumentArgs& args, const attr::Level& level, const TokenStream& span_name,
                     TokenStream& records) {
  std::vector<ParamField> fields = param_fields(arena, params, self_type);

  for (Tok skipped : args.skipped) {
    bool found = false;
    for (const ParamField& f : fields) found = found || f.field_name->text() == skipped->text();
    if (!found) {
      static const Template kSkipError("compile_error!(\"attempting to skip non-existent parameter\")");
      return kSkipError.expand(skipped->span());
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
  records = std::move(param_records).build();

  TokenStreamBuilder custom;
  if (args.fields) {
    IdentAndTypesRenamer renamer;
    for (const ParamField& f : fields) renamer.ident_replacements.emplace_back(f.field_name, f.binding);
    if (self_type) renamer.type_replacements.emplace_back("Self", self_type);
    for (attr::Fields::Entry& entry : args.fields->entries) {
      if (!entry.field.value) continue;
      renamer.visit_expr(*entry.field.value);
      parenthesize_grouped_operands(arena, *entry.field.value);
    }
    args.fields->emit(custom);
  }

  TokenStream parent_clause;
  if (args.parent) {
    parenthesize_grouped_operands(arena, *args.parent);
    static const Template kParent("parent: #expr,");
    parent_clause = kParent.expand(Span::call_site(), {{"expr", to_tokens(*args.parent)}});
  }

  static const Template kSpan("::wendle::span!(target: #target, #parent #level, #name, #params #custom)");
  return kSpan.expand(Span::call_site(), {{"target", args.target_tokens()},
                                          {"parent", parent_clause},
                                          {"level", level.to_tokens()},
                                          {"name", span_name},
                                          {"params", std::move(param_list).build()},
                                          {"custom", std::move(custom).build()}});
}

}  // namespace wendle::expand

#include "expand/record_tokens.h"

#include "expand/runtime.h"
#include "syntax/print.h"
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
    case attr::Level::Kind::Path:
      break;
  }
  return nullptr;
}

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

void emit_field(const attr::Field& field, TokenStreamBuilder& out) {
  static const Template kWithValue("#name = #sigil #value");
  static const Template kEmpty("#name = " WENDLE_RUNTIME "::field::Empty");
  static const Template kSigilOnly("#sigil #name");

  TokenStreamBuilder name_tokens, sigil_tokens;
  emit_field_name(field.name, name_tokens);
  emit_sigil(field.kind, sigil_tokens);
  TokenStream name_stream = std::move(name_tokens).build();
  TokenStream sigil_stream = std::move(sigil_tokens).build();
  if (field.value) {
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

}  // namespace wendle::expand

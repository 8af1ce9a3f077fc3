/*
 * Reads the contents of `skip(...)` and `fields(...)` and writes parsed fields back out as tokens.
 * A list parser takes its keyword, then walks the parenthesized group with a second cursor while
 * the caller's cursor already stands behind it. parse_fields hands each entry to parse_field, and
 * the emit functions later turn the results into tokens. Tokens left after the expression of a
 * braced name raise no error here but go into the shared ParseState, which is checked after the
 * last argument.
 */
#include "attr/fields.h"

#include "attr/kw.h"
#include "syntax/parse.h"
#include "syntax/parse_util.h"
#include "syntax/print.h"
#include "syntax/quote.h"

namespace wendle::attr {

using syntax::Cursor;
using syntax::Delimiter;
using syntax::Spacing;
using syntax::Template;

namespace {

// The parenthesized group after `skip` / `fields`, entered; `c` moves past it.
Result<Cursor> enter_parens(Cursor& c) {
  if (!c.is_group(Delimiter::Parenthesis)) return c.error("expected parentheses");
  // The inner cursor is taken while `c` is still on the group; after advance() that group would no
  // longer be the one entered.
  Cursor inner = c.enter();
  c.advance();
  return inner;
}

}  // namespace

// Skips: `skip` `(` ( IDENT ( `,` IDENT )* `,`? )? `)`
Result<Slice<Tok>> parse_skips(Cursor& c) {
  WENDLE_RETURN_IF_ERROR(kw::skip.parse(c));
  WENDLE_TRY(Cursor inner, enter_parens(c));
  syntax::SliceBuilder<Tok> names;
  // The end is tested after each name too, so `skip(a)` and `skip(a,)` both pass, while `skip(,)`
  // fails at the comma because a name must come first.
  while (!inner.eof()) {
    WENDLE_TRY(Tok name, syntax::expect_any_ident(inner));
    names.push_back(name);
    if (inner.eof()) break;
    WENDLE_RETURN_IF_ERROR(syntax::expect_punct(inner, ','));
  }
  // Repeats are looked for only once the whole group has been read.
  for (size_t i = 1; i < names.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (names[j]->text() == names[i]->text()) return Error("tried to skip the same field twice", names[i]->span());
  return c.arena().slice(names);
}

// Fields: `fields` `(` ( Field ( `,` Field )* `,`? )? `)`
Result<Fields*> parse_fields(Cursor& c, ParseState& state) {
  WENDLE_RETURN_IF_ERROR(kw::fields.parse(c));
  WENDLE_TRY(Cursor inner, enter_parens(c));
  syntax::SliceBuilder<Fields::Entry> entries;
  while (!inner.eof()) {
    WENDLE_TRY(Field field, parse_field(inner, state));
    // The comma stays empty until one is read, so a last field without a trailing comma keeps an
    // empty one.
    entries.push_back({field, {}});
    if (inner.eof()) break;
    WENDLE_TRY(entries.back().comma, syntax::expect_punct(inner, ','));
  }
  Fields* fields = c.make<Fields>();
  fields->entries = c.arena().slice(entries);
  return fields;
}

namespace {

// `%` gives `Display`, `?` gives `Debug`; anything else is left alone.
bool eat_sigil(Cursor& c, FieldKind& kind) {
  if (c.is_punct('%')) {
    kind = FieldKind::Display;
  } else if (c.is_punct('?')) {
    kind = FieldKind::Debug;
  } else {
    // `kind` is untouched here, so a field without a sigil stays Plain and `%a = b` keeps the
    // Display set before its name.
    return false;
  }
  c.bump();
  return true;
}

// { EXPR } | IDENT { . IDENT }
Result<FieldName> parse_field_name(Cursor& c, ParseState& state) {
  FieldName name;
  if (c.is_group(Delimiter::Brace)) {
    Cursor inner = c.enter();
    c.advance();
    WENDLE_TRY(name.braced, syntax::parse_expr(inner));
    state.note_leftover(inner, Delimiter::Brace);
    name.kind = FieldName::Kind::Braced;
    return name;
  }
  name.kind = FieldName::Kind::Dotted;
  syntax::SliceBuilder<Tok> dotted;
  WENDLE_TRY(Tok first, syntax::expect_any_ident(c));
  dotted.push_back(first);
  while (c.is_punct('.')) {
    // Dots are stored among the identifiers so the name can be written back as it stood: `a.b`
    // gives three tokens, of which idents() returns two.
    dotted.push_back(c.bump());
    WENDLE_TRY(Tok part, syntax::expect_any_ident(c));
    dotted.push_back(part);
  }
  name.dotted = c.arena().slice(dotted);
  return name;
}

}  // namespace

// Field: ( `%` | `?` )? FieldName ( `=` ( `%` | `?` )? Expr )?
Result<Field> parse_field(Cursor& c, ParseState& state) {
  Field field;
  eat_sigil(c, field.kind);
  WENDLE_TRY(field.name, parse_field_name(c, state));
  if (c.is_punct('=')) {
    c.bump();
    // A sigil after `=` replaces one written before the name.
    eat_sigil(c, field.kind);
    WENDLE_TRY(field.value, syntax::parse_expr(c));
  }
  return field;
}

// A braced name has no dotted tokens and gives an empty list.
std::vector<const TokenTree*> FieldName::idents() const {
  std::vector<const TokenTree*> out;
  for (Tok t : dotted)
    if (t->is_ident()) out.push_back(t.get());
  return out;
}

void emit(FieldKind kind, TokenStreamBuilder& out) {
  switch (kind) {
    case FieldKind::Debug:
      out.punct('?', Spacing::Alone, Span::call_site());
      break;
    case FieldKind::Display:
      out.punct('%', Spacing::Alone, Span::call_site());
      break;
    case FieldKind::Plain:
      break;
  }
}

void emit(const FieldName& name, TokenStreamBuilder& out) {
  if (name.kind == FieldName::Kind::Braced) {
    TokenStream expr = name.braced ? syntax::to_tokens(*name.braced) : TokenStream();
    out.push(TokenTree::group(Delimiter::Brace, std::move(expr), Span::call_site()));
    return;
  }
  for (Tok t : name.dotted) out.push(*t);
}

// A sigil in front of the name moves to the value when there is one: `%a = b` comes out as `a =
// %b`. Without a value, `%a` stays `%a` and plain `a` becomes `a = ::wendle::field::Empty`.
void Field::emit(TokenStreamBuilder& out) const {
  static const Template kWithValue("#name = #sigil #value");
  static const Template kEmpty("#name = ::wendle::field::Empty");
  static const Template kSigilOnly("#sigil #name");

  TokenStreamBuilder name_tokens, sigil_tokens;
  // The qualifier is needed: inside a member named emit, the plain name finds the member, which
  // hides the free functions.
  attr::emit(name, name_tokens);
  attr::emit(kind, sigil_tokens);
  TokenStream name_stream = std::move(name_tokens).build();
  TokenStream sigil_stream = std::move(sigil_tokens).build();
  if (value) {
    kWithValue.expand_into(out, Span::call_site(),
                           {{"name", name_stream}, {"sigil", sigil_stream}, {"value", syntax::to_tokens(*value)}});
  } else if (kind == FieldKind::Plain) {
    kEmpty.expand_into(out, Span::call_site(), {{"name", name_stream}});
  } else {
    kSigilOnly.expand_into(out, Span::call_site(), {{"sigil", sigil_stream}, {"name", name_stream}});
  }
}

void Fields::emit(TokenStreamBuilder& out) const {
  for (const Entry& e : entries) {
    e.field.emit(out);
    syntax::print(e.comma, out);
  }
}

}  // namespace wendle::attr

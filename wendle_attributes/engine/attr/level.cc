/*
 * Turns a `level` argument into an arena node and writes a level back out as tokens.
 * parse_level_arg tries a string, an integer and a path in turn; the first two are looked up in
 * kNamedLevels and become a bare kind, while a path keeps its own tokens. The same table serves
 * the output side, so parsing and emitting agree on the named levels.
 */
#include "attr/level.h"

#include <array>

#include "attr/fragment.h"
#include "attr/kw.h"
#include "attr/lookahead.h"
#include "syntax/literal.h"
#include "syntax/parse.h"
#include "syntax/parse_util.h"
#include "syntax/quote.h"

namespace wendle::attr {

using syntax::Cursor;

namespace {

struct NamedLevel {
  Level::Kind kind;
  std::string_view name;      // the string that selects it, lower case
  std::string_view constant;  // the runtime's `Level` constant
  std::string_view variant;
};
// The order is part of the grammar: an integer selects the entry at its value minus one, so `level
// = 3` gives Info. Path has no entry, which level_name and emit rely on for their fallback.
constexpr std::array<NamedLevel, 5> kNamedLevels = {{
    {Level::Kind::Trace, "trace", "TRACE", "Trace"},
    {Level::Kind::Debug, "debug", "DEBUG", "Debug"},
    {Level::Kind::Info, "info", "INFO", "Info"},
    {Level::Kind::Warn, "warn", "WARN", "Warn"},
    {Level::Kind::Error, "error", "ERROR", "Error"},
}};

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A path that starts with a non-keyword identifier: written out, or the
// whole of an invisible group (a `$p:path` or `$e:expr` fragment).
bool is_path_at(const Cursor& c) {
  // For a bare path only the first identifier is tested here; the rest is parsed, and its errors
  // raised, by parse_level_arg.
  if (c.is_ident()) return !syntax::is_rust_keyword(c.peek()->text());
  std::optional<Cursor> inner = enter_invisible(c);
  if (!inner || !inner->is_ident() || syntax::is_rust_keyword(inner->peek()->text())) return false;
  return syntax::parse_all(*inner, [](Cursor& i) { return syntax::parse_path(i, syntax::PathStyle::Type); }).ok();
}

Level* named_level(Cursor& c, Level::Kind kind) { return c.arena().copy(Level::named(kind)); }

}  // namespace

// LevelArg: `level` `=` ( STRING | INTEGER | Path )
Result<Level*> parse_level_arg(Cursor& c) {
  WENDLE_RETURN_IF_ERROR(kw::level.parse(c));
  WENDLE_RETURN_IF_ERROR(syntax::expect_punct(c, '='));
  Lookahead look(c);
  LiteralAt lit = literal_at(c);
  if (look.test(lit.is_string(), kStringLiteral)) {
    std::optional<std::string> value = syntax::string_value(lit.token->text());
    c.advance(lit.width);
    if (value)
      for (const NamedLevel& l : kNamedLevels)
        if (equals_ascii_case_insensitive(*value, l.name)) return named_level(c, l.kind);
    return c.error(kUnknownLevel);
  }
  // `true` and `false` come back from literal_at as identifiers, so is_literal() keeps them out.
  // `-1` does count as an integer and so ends in the unknown-level error below, not in the list of
  // expected alternatives.
  if (look.test(lit && lit.token->is_literal() && syntax::is_integer_literal(lit.token->text()), kIntegerLiteral)) {
    std::optional<syntax::IntegerValue> value = syntax::integer_value(lit.token->text());
    c.advance(lit.width);
    if (value && !lit.negative && !value->negative && !value->overflow)
      for (size_t i = 0; i < kNamedLevels.size(); ++i)
        if (value->magnitude == i + 1) return named_level(c, kNamedLevels[i].kind);
    return c.error(kUnknownLevel);
  }
  if (look.test(is_path_at(c), kIdentifier)) {
    // Marks the first tree of the path so that range_from can return everything consumed since.
    size_t start = c.position();
    if (c.is_group(syntax::Delimiter::None)) {
      // A path fragment is a whole path, kept group and all.
      c.advance();
      return c.arena().copy(Level{Level::Kind::Path, c.range_from(start)});
    }
    WENDLE_RETURN_IF_ERROR(syntax::parse_path(c, syntax::PathStyle::Type));
    // The path parser leaves a `::` that no segment follows (as in a `use`
    // tree); in a level, a segment must follow it.
    if (c.is_op("::")) {
      // `::` is two punctuation trees; skipping both puts the error on what follows them.
      c.advance(2);
      return c.error("expected identifier");
    }
    return c.arena().copy(Level{Level::Kind::Path, c.range_from(start)});
  }
  return look.error();
}

std::string_view level_name(Level::Kind kind) {
  for (const NamedLevel& l : kNamedLevels)
    if (l.kind == kind) return l.variant;
  return "Path";
}

// A named level becomes a path such as `::wendle::Level::INFO` with call-site spans; a Path level
// is replayed from its stored tokens.
void Level::emit(TokenStreamBuilder& out) const {
  static const syntax::Template kNamed("::wendle::Level:: #constant");
  for (const NamedLevel& l : kNamedLevels)
    if (l.kind == kind) {
      kNamed.expand_into(out, Span::call_site(),
                         {{"constant", syntax::ident_tokens(std::string(l.constant), Span::call_site())}});
      return;
    }
  for (const TokenTree& t : path) out.push(t);
}

TokenStream Level::to_tokens() const {
  TokenStreamBuilder out;
  emit(out);
  return std::move(out).build();
}

}  // namespace wendle::attr

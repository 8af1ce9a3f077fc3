// The arguments of `#[instrument(...)]`: the record they parse into.
//
// `InstrumentArgs` owns everything it holds; expressions, literals and
// identifiers are kept as the user wrote them, with their spans. Copying the
// record copies it deeply. After a successful parse `name`, `target`,
// `parent`, `follows_from`, `level` and `fields` were each given at most
// once, `skip_all` and a non-empty `skipped` never hold together, and
// `err_event` / `ret_event` hold the options of the last `err` / `ret`.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "syntax/error.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace wendle::attr {

using syntax::Error;
using syntax::Expr;
using syntax::Result;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenStreamBuilder;
using syntax::TokenTree;

// A verbosity level: one of the five named ones, or a path as written.
struct Level {
  enum class Kind : uint8_t { Trace, Debug, Info, Warn, Error, Path } kind = Kind::Info;
  TokenStream path;  // Path: the path's tokens with their spans

  static Level named(Kind k) { return Level{k, {}}; }
  // `::wendle::Level::INFO` (call-site spans), or the path as written.
  void emit(TokenStreamBuilder& out) const;
  TokenStream to_tokens() const;
};

// A string literal or a non-keyword identifier; emitted as that one token.
struct LitStrOrIdent {
  enum class Kind : uint8_t { LitStr, Ident } kind = Kind::LitStr;
  TokenTree token;
  void emit(TokenStreamBuilder& out) const { out.push(token); }
};

enum class FieldKind : uint8_t { Debug, Display, Plain };

struct FieldName {
  enum class Kind : uint8_t { Braced, Dotted } kind = Kind::Dotted;
  std::optional<Expr> braced;       // Braced
  std::vector<TokenTree> dotted;    // Dotted: identifiers and the `.` tokens between them
  // The identifiers of a dotted name, without the dots.
  std::vector<const TokenTree*> idents() const;
};

struct Field {
  FieldName name;
  std::optional<Expr> value;
  FieldKind kind = FieldKind::Plain;
  // `name = sigil value`, `name = ::wendle::field::Empty` or `sigil name`.
  void emit(TokenStreamBuilder& out) const;
};

struct Fields {
  struct Entry {
    Field field;
    std::optional<TokenTree> comma;  // the comma written after the field
  };
  std::vector<Entry> entries;
  // Every entry's tokens, each followed by its comma as written.
  void emit(TokenStreamBuilder& out) const;
};

enum class FormatMode : uint8_t { Unset, Display, Debug };

struct EventArgs {
  std::optional<Level> level;
  FormatMode mode = FormatMode::Unset;
  Level level_or(const Level& fallback) const { return level ? *level : fallback; }
};

struct InstrumentArgs {
  std::optional<Level> level;
  std::optional<LitStrOrIdent> name;
  std::optional<LitStrOrIdent> target;
  std::optional<Expr> parent;
  std::optional<Expr> follows_from;
  // The names of `skip(...)` in the order written (a set: no name twice).
  std::vector<TokenTree> skipped;
  bool skip_all = false;
  std::optional<Fields> fields;
  std::optional<EventArgs> err_event;
  std::optional<EventArgs> ret_event;
  std::vector<Error> unrecognized;

  // The span's level: `level`, or `Info`.
  Level span_level() const { return level ? *level : Level::named(Level::Kind::Info); }
  // The span's target: `target` as written, or `module_path!()` at the call site.
  TokenStream target_tokens() const;
  // One deprecation-warning block per unrecognised input, inside one brace group.
  TokenTree warnings() const;
};

// Parses the whole argument stream (the tokens between the parentheses).
Result<InstrumentArgs> parse_instrument_args(const TokenStream& args);

}  // namespace wendle::attr

// The arguments of `#[instrument(...)]`: the record they parse into.
//
// The record belongs to one expansion: its expressions are nodes of that
// expansion's arena, and its tokens are handles to the argument stream (which
// the arena keeps alive), both with the spans the user wrote. Optional parts
// are pointers, null when not given. The record and the nodes it points to
// are not changed once parsed: a copy shares them, and code generation
// rewrites copies of the expressions it needs changed.
// After a successful parse `name`, `target`, `parent`, `follows_from`,
// `level` and `fields` were each given at most once, `skip_all` and a
// non-empty `skipped` never hold together, and `err_event` / `ret_event`
// hold the options of the last `err` / `ret`.
#pragma once

#include <vector>

#include "syntax/arena.h"
#include "syntax/error.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace wendle::attr {

using syntax::Arena;
using syntax::Error;
using syntax::Expr;
using syntax::Result;
using syntax::Slice;
using syntax::Span;
using syntax::Tok;
using syntax::TokenStream;
using syntax::TokenTree;

// A verbosity level: one of the five named ones, or a path as written.
struct Level {
  enum class Kind : uint8_t { Trace, Debug, Info, Warn, Error, Path } kind = Kind::Info;
  Slice<const TokenTree> path;  // Path: the path's tokens with their spans

  static Level named(Kind k) { return Level{k, {}}; }
};

// A string literal or a non-keyword identifier; written out as that one token.
struct LitStrOrIdent {
  enum class Kind : uint8_t { LitStr, Ident } kind = Kind::LitStr;
  Tok token;
};

enum class FieldKind : uint8_t { Debug, Display, Plain };

struct FieldName {
  enum class Kind : uint8_t { Braced, Dotted } kind = Kind::Dotted;
  Expr* braced = nullptr;  // Braced
  Slice<Tok> dotted;       // Dotted: identifiers and the `.` tokens between them
  // The identifiers of a dotted name, without the dots.
  std::vector<const TokenTree*> idents() const;
};

struct Field {
  FieldName name;
  Expr* value = nullptr;
  FieldKind kind = FieldKind::Plain;
};

struct Fields {
  struct Entry {
    Field field;
    Tok comma;  // the comma written after the field, if any
  };
  Slice<Entry> entries;
};

enum class FormatMode : uint8_t { Unset, Display, Debug };

struct EventArgs {
  Level* level = nullptr;
  FormatMode mode = FormatMode::Unset;
  Level level_or(const Level& fallback) const { return level ? *level : fallback; }
};

struct InstrumentArgs {
  Level* level = nullptr;
  LitStrOrIdent* name = nullptr;
  LitStrOrIdent* target = nullptr;
  Expr* parent = nullptr;
  Expr* follows_from = nullptr;
  // The names of `skip(...)` in the order written (a set: no name twice).
  Slice<Tok> skipped;
  bool skip_all = false;
  Fields* fields = nullptr;
  EventArgs* err_event = nullptr;
  EventArgs* ret_event = nullptr;
  std::vector<Error> unrecognized;

  // The span's level: `level`, or `Info`.
  Level span_level() const { return level ? *level : Level::named(Level::Kind::Info); }
};

// Parses the whole argument stream (the tokens between the parentheses),
// its nodes in `arena`, which keeps `args` alive.
Result<InstrumentArgs> parse_instrument_args(Arena& arena, const TokenStream& args);

}  // namespace wendle::attr

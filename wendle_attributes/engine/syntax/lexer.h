// The lexer: Rust source text to token trees, for the CLI, tests and fuzzing
// (inside the compiler, rustc lexes and hands over tokens).
//
// Every span the lexer makes is an id into a `SourceMap`, which records the
// line and column where the token starts and ends. Lines and columns are
// 1-based and count characters (not bytes); the end is the position just past
// the token's last character. Doc comments become `#[doc = "..."]` or
// `#![doc = "..."]` attributes, as rustc hands them to a macro.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "syntax/error.h"
#include "syntax/token.h"

namespace wendle::syntax {

struct SourcePos {
  uint32_t line = 0;
  uint32_t col = 0;
};

class SourceMap {
 public:
  Span add(SourcePos start, SourcePos end) {
    ranges_.push_back({start, end});
    return Span::input(static_cast<uint32_t>(ranges_.size() - 1));
  }
  size_t size() const { return ranges_.size(); }
  // Where a span starts and ends; a joined span runs from its `lo` id's start
  // to its `hi` id's end. The call site and unknown ids give 0:0.
  SourcePos start(Span s) const { return s.lo < ranges_.size() ? ranges_[s.lo].start : SourcePos{}; }
  SourcePos end(Span s) const { return s.hi < ranges_.size() ? ranges_[s.hi].end : SourcePos{}; }
  // `line:col-line:col`, or `call_site`.
  std::string format(Span s) const;
  // `line:col` of where the span starts, or `call_site`.
  std::string format_start(Span s) const;

 private:
  struct Range {
    SourcePos start, end;
  };
  std::vector<Range> ranges_;
};

// Groups nest at most this deep; deeper input is a lexing error, so that
// code that walks token trees recursively has a bounded depth to handle.
inline constexpr size_t kMaxGroupDepth = 1024;

// Lexes a whole source file. A lexing error is an `Error` whose span is an id
// in `map` at the offending position.
Result<TokenStream> lex(std::string_view source, SourceMap& map);

}  // namespace wendle::syntax

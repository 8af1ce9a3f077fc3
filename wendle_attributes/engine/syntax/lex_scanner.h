// The lexer's scanner, shared by lexer.cc (tokens, comments, groups) and
// lex_literal.cc (literals). Internal to the lexer: include lexer.h instead.
//
// The scanner walks a whole, valid UTF-8 source text in which every `\r\n`
// has already become `\n`. `pos_` is a byte offset into it; every token it
// finishes goes into the innermost open group (`frames_.back()`), so nesting
// costs heap, never stack. Byte offsets become line and column only when a
// span is made, through a cursor that moves forward over the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/error.h"
#include "syntax/lexer.h"
#include "syntax/token.h"

namespace wendle::syntax::lexing {

// What `char_at` gives past the end of the text; never a real character.
inline constexpr char32_t kEof = 0xFFFFFFFFu;

enum class LitKind : uint8_t { Char, Byte, Str, ByteStr, CStr, RawStr, RawByteStr, RawCStr };

class Scanner {
 public:
  Scanner(std::string_view source, SourceMap& map) : src_(source), map_(map) {}

  // Lexes the text from byte `start` (past a shebang line) to the end.
  Result<TokenStream> run(size_t start);

 private:
  struct Frame {
    Delimiter delim;
    char open_char;
    SourcePos open_start;
    Span open_span;
    std::vector<TokenTree> trees;
  };

  // Text access. `byte` and `char_at` give 0 / kEof past the end.
  unsigned char byte(size_t p) const { return p < src_.size() ? static_cast<unsigned char>(src_[p]) : 0; }
  char32_t char_at(size_t p, size_t* len = nullptr) const;
  size_t char_len(size_t p) const;

  // Positions and spans.
  SourcePos loc(size_t p);
  Span span(size_t begin, size_t end) {
    // In order: `loc` walks forward from its last position, and argument
    // evaluation order is unspecified.
    SourcePos lo = loc(begin);
    return map_.add(lo, loc(end));
  }
  Error error(std::string message, size_t begin, size_t end) { return Error(std::move(message), span(begin, end)); }
  Error error_at_char(std::string message, size_t p) { return error(std::move(message), p, p + char_len(p)); }

  std::vector<TokenTree>& out() { return frames_.back().trees; }
  bool joint_after(size_t p) const;

  // lexer.cc
  Status lex_token();
  Status open_group(char c);
  Status close_group(char c);
  Status lex_line_comment();
  Status lex_block_comment();
  Status push_doc(bool inner, size_t content_begin, size_t content_end, size_t begin, size_t end);
  Status lex_ident(size_t start);
  Status lex_raw_ident(size_t start);
  Status lex_prefixed(size_t start);
  Status unknown_start();

  // lex_literal.cc
  Status lex_quoted(size_t start, LitKind kind);
  Status lex_raw(size_t start, LitKind kind);
  Status lex_quote_mark();
  Status lex_byte_char(size_t start);
  Status lex_number();
  Status check_escapes(size_t begin, size_t end, size_t lit_start, LitKind kind);
  Status check_raw_body(size_t begin, size_t end, LitKind kind);
  // Eats a suffix (an identifier right after the literal) and pushes the
  // literal token from `start` to the new `pos_`. A suffix of just `_` is
  // reserved.
  Status push_literal(size_t start);
  size_t eat_ident_continue(size_t p) const;

  std::string_view src_;
  SourceMap& map_;
  size_t pos_ = 0;
  std::vector<Frame> frames_;

  // The forward cursor behind `loc`.
  size_t loc_pos_ = 0;
  SourcePos loc_ = {1, 1};
};

// `c` as it appears inside backticks in a message: itself, or `\u{...}` when
// it would not be visible.
std::string describe_char(char32_t c);

}  // namespace wendle::syntax::lexing

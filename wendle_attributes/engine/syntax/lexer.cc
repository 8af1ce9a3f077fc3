// The lexer's driver: source preparation (byte order mark, line endings,
// UTF-8 validation, shebang), whitespace and comments, identifiers,
// punctuation and delimited groups. Literals are in lex_literal.cc.
#include "syntax/lexer.h"

#include <cstdio>

#include "syntax/lex_scanner.h"
#include "syntax/unicode.h"

namespace wendle::syntax {

std::string SourceMap::format(Span s) const {
  if (s.is_call_site()) return "call_site";
  SourcePos a = start(s), b = end(s);
  return std::to_string(a.line) + ":" + std::to_string(a.col) + "-" + std::to_string(b.line) + ":" +
         std::to_string(b.col);
}

std::string SourceMap::format_start(Span s) const {
  if (s.is_call_site()) return "call_site";
  SourcePos a = start(s);
  return std::to_string(a.line) + ":" + std::to_string(a.col);
}

namespace lexing {

using unicode::append_utf8;
using unicode::is_ascii_ident_continue;
using unicode::is_ident_continue;
using unicode::is_ident_start;
using unicode::is_whitespace;

namespace {

// Rust's `char::escape_debug` of one character; quotes are escaped only
// when `quotes` is set.
void append_escaped(std::string& out, char32_t c, bool quotes) {
  switch (c) {
    case 0:
      out += "\\0";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\\':
      out += quotes ? "\\\\" : "\\";
      return;
    case '"':
      out += quotes ? "\\\"" : "\"";
      return;
    case '\'':
      out += quotes ? "\\'" : "'";
      return;
    default:
      if (unicode::needs_debug_escape(c)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
        out += buf;
      } else {
        append_utf8(out, c);
      }
  }
}

}  // namespace

std::string describe_char(char32_t c) {
  std::string out;
  append_escaped(out, c == kEof ? 0 : c, false);
  return out;
}

namespace {

// The characters that make up Rust's operators: those of punctuation tokens
// but `'`. A punctuation character is joint when one of these follows it
// directly and starts an operator token: `'` never does (it starts a lifetime
// or a character literal), nor does the `/` of a comment.
constexpr bool is_op_char(unsigned char c) { return c != '\'' && is_punct_char(static_cast<char>(c)); }

// Rust's `char::escape_debug`, applied to each character: how rustc writes
// the text of a doc comment into the string literal of its `doc` attribute.
std::string escape_debug(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"' && b != '\'') {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t c;
    size_t len;
    if (!unicode::decode_utf8(text, i, c, len)) {  // not reached: the source was validated
      c = 0xFFFD;
      len = 1;
    }
    append_escaped(out, c, true);
    i += len;
  }
  out += '"';
  return out;
}

// A raw identifier cannot name these: they are path segments, or `_`.
bool can_be_raw(std::string_view name) {
  return name != "_" && name != "self" && name != "Self" && name != "super" && name != "crate";
}

}  // namespace

char32_t Scanner::char_at(size_t p, size_t* len) const {
  if (p >= src_.size()) {
    if (len) *len = 0;
    return kEof;
  }
  unsigned char b = static_cast<unsigned char>(src_[p]);
  if (b < 0x80) {
    if (len) *len = 1;
    return b;
  }
  char32_t c;
  size_t n;
  if (!unicode::decode_utf8(src_, p, c, n)) {  // not reached: the source was validated
    c = 0xFFFD;
    n = 1;
  }
  if (len) *len = n;
  return c;
}

size_t Scanner::char_len(size_t p) const {
  size_t len;
  char_at(p, &len);
  return len;
}

SourcePos Scanner::loc(size_t p) {
  if (p > src_.size()) p = src_.size();
  if (p < loc_pos_) {
    // Looking back (a group's opening delimiter, an error): step back to the
    // start of p's line, counting the lines passed, then forward to p.
    uint32_t line = loc_.line;
    size_t i = loc_pos_;
    while (i > p) {
      --i;
      if (src_[i] == '\n') --line;
    }
    while (i > 0 && src_[i - 1] != '\n') --i;
    loc_pos_ = i;
    loc_ = {line, 1};
  }
  uint32_t line = loc_.line, col = loc_.col;
  for (size_t i = loc_pos_; i < p; ++i) {
    unsigned char b = static_cast<unsigned char>(src_[i]);
    if (b == '\n') {
      ++line;
      col = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++col;
    }
  }
  loc_pos_ = p;
  loc_ = {line, col};
  return loc_;
}

bool Scanner::joint_after(size_t p) const {
  unsigned char c = byte(p);
  if (p >= src_.size() || !is_op_char(c)) return false;
  if (c == '/' && (byte(p + 1) == '/' || byte(p + 1) == '*')) return false;
  return true;
}

size_t Scanner::eat_ident_continue(size_t p) const {
  for (;;) {
    unsigned char b = byte(p);
    if (b < 0x80) {
      if (p >= src_.size() || !is_ascii_ident_continue(b)) return p;
      ++p;
      continue;
    }
    size_t len;
    char32_t c = char_at(p, &len);
    if (!is_ident_continue(c)) return p;
    p += len;
  }
}

Result<TokenStream> Scanner::run(size_t start) {
  pos_ = start;
  frames_.push_back(Frame{Delimiter::None, 0, {}, {}, {}});
  while (pos_ < src_.size()) WENDLE_RETURN_IF_ERROR(lex_token());
  if (frames_.size() > 1) {
    Frame& f = frames_.back();
    return Error("unclosed delimiter: `" + std::string(1, f.open_char) + "`", f.open_span);
  }
  return TokenStream(std::move(frames_.back().trees));
}

Status Scanner::lex_token() {
  unsigned char c = byte(pos_);
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f':
      ++pos_;
      return Ok{};
    case '/':
      if (byte(pos_ + 1) == '/') return lex_line_comment();
      if (byte(pos_ + 1) == '*') return lex_block_comment();
      break;
    case '(':
    case '[':
    case '{':
      return open_group(static_cast<char>(c));
    case ')':
    case ']':
    case '}':
      return close_group(static_cast<char>(c));
    case '"':
      return lex_quoted(pos_, LitKind::Str);
    case '\'':
      return lex_quote_mark();
    case 'r':
    case 'b':
    case 'c':
      return lex_prefixed(pos_);
    default:
      if (c >= '0' && c <= '9') return lex_number();
      if (c < 0x80 && is_ident_start(c)) return lex_ident(pos_);
      if (c >= 0x80) {
        size_t len;
        char32_t u = char_at(pos_, &len);
        if (is_whitespace(u)) {
          pos_ += len;
          return Ok{};
        }
        if (is_ident_start(u)) return lex_ident(pos_);
        return unknown_start();
      }
      break;
  }
  if (!is_op_char(c)) return unknown_start();
  Span sp = span(pos_, pos_ + 1);
  ++pos_;
  out().push_back(TokenTree::punct(static_cast<char>(c), joint_after(pos_) ? Spacing::Joint : Spacing::Alone, sp));
  return Ok{};
}

Status Scanner::unknown_start() {
  return error_at_char("unknown start of token: `" + describe_char(char_at(pos_)) + "`", pos_);
}

Status Scanner::open_group(char c) {
  if (frames_.size() > kMaxGroupDepth) return error("delimiters nested too deeply", pos_, pos_ + 1);
  Delimiter d = c == '(' ? Delimiter::Parenthesis : c == '[' ? Delimiter::Bracket : Delimiter::Brace;
  SourcePos start = loc(pos_);
  Span open = span(pos_, pos_ + 1);
  frames_.push_back(Frame{d, c, start, open, {}});
  ++pos_;
  return Ok{};
}

Status Scanner::close_group(char c) {
  char want = c == ')' ? '(' : c == ']' ? '[' : '{';
  if (frames_.size() == 1) return error("unexpected closing delimiter: `" + std::string(1, c) + "`", pos_, pos_ + 1);
  Frame& f = frames_.back();
  if (f.open_char != want) {
    Error e = error("mismatched closing delimiter: `" + std::string(1, c) + "`", pos_, pos_ + 1);
    e.combine(Error("unclosed delimiter: `" + std::string(1, f.open_char) + "`", f.open_span));
    return e;
  }
  Span close = span(pos_, pos_ + 1);
  Span whole = map_.add(f.open_start, loc(pos_ + 1));
  ++pos_;
  TokenTree group = TokenTree::group(f.delim, TokenStream(std::move(f.trees)), whole, f.open_span, close);
  frames_.pop_back();
  out().push_back(std::move(group));
  return Ok{};
}

// `//` to the end of the line; `///` (but not `////`) is an outer doc
// comment and `//!` an inner one.
Status Scanner::lex_line_comment() {
  size_t begin = pos_;
  size_t nl = src_.find('\n', pos_ + 2);
  size_t end = nl == std::string_view::npos ? src_.size() : nl;
  pos_ = end;
  unsigned char third = byte(begin + 2);
  bool outer = third == '/' && byte(begin + 3) != '/';
  bool inner = third == '!';
  if (!outer && !inner) return Ok{};
  return push_doc(inner, begin + 3, end, begin, end);
}

// `/* ... */` with nesting; `/**` followed by neither `*` nor `/` is an
// outer doc comment and `/*!` an inner one.
Status Scanner::lex_block_comment() {
  size_t begin = pos_;
  unsigned char third = byte(begin + 2);
  bool inner = third == '!';
  bool outer = third == '*' && byte(begin + 3) != '*' && byte(begin + 3) != '/';
  size_t p = begin + 2;
  size_t depth = 1;
  while (depth > 0) {
    if (p >= src_.size()) {
      return error(outer || inner ? "unterminated block doc-comment" : "unterminated block comment", begin, begin + 2);
    }
    unsigned char b = static_cast<unsigned char>(src_[p]);
    if (b == '/' && byte(p + 1) == '*') {
      ++depth;
      p += 2;
    } else if (b == '*' && byte(p + 1) == '/') {
      --depth;
      p += 2;
    } else {
      ++p;
    }
  }
  pos_ = p;
  if (!outer && !inner) return Ok{};
  return push_doc(inner, begin + 3, p - 2, begin, p);
}

// A doc comment as the attribute rustc gives a macro for it: `#`, `!` for
// an inner one, and `[doc = "..."]`, every token with the comment's span.
Status Scanner::push_doc(bool inner, size_t content_begin, size_t content_end, size_t begin, size_t end) {
  std::string_view content = src_.substr(content_begin, content_end - content_begin);
  if (size_t cr = content.find('\r'); cr != std::string_view::npos)
    return error_at_char("bare carriage return not allowed in doc comment", content_begin + cr);
  Span sp = span(begin, end);
  out().push_back(TokenTree::punct('#', Spacing::Alone, sp));
  if (inner) out().push_back(TokenTree::punct('!', Spacing::Alone, sp));
  std::vector<TokenTree> attr;
  attr.reserve(3);
  attr.push_back(TokenTree::ident("doc", sp));
  attr.push_back(TokenTree::punct('=', Spacing::Alone, sp));
  attr.push_back(TokenTree::literal(escape_debug(content), sp));
  out().push_back(TokenTree::group(Delimiter::Bracket, TokenStream(std::move(attr)), sp, sp, sp));
  return Ok{};
}

// An identifier or keyword. Right after one, `#`, `"` and `'` are reserved
// prefixes: only the literal prefixes (handled before we get here) may touch
// them.
Status Scanner::lex_ident(size_t start) {
  size_t len;
  char_at(start, &len);
  size_t end = eat_ident_continue(start + len);
  unsigned char next = byte(end);
  if (end < src_.size() && (next == '#' || next == '"' || next == '\''))
    return error("prefix `" + std::string(src_.substr(start, end - start)) + "` is unknown", start, end);
  Span sp = span(start, end);
  out().push_back(TokenTree::ident(src_.substr(start, end - start), sp));
  pos_ = end;
  return Ok{};
}

// `r#name`: the text keeps its `r#`.
Status Scanner::lex_raw_ident(size_t start) {
  size_t len;
  char_at(start + 2, &len);
  size_t end = eat_ident_continue(start + 2 + len);
  std::string_view name = src_.substr(start + 2, end - start - 2);
  if (!can_be_raw(name)) return error("`" + std::string(name) + "` cannot be a raw identifier", start, end);
  Span sp = span(start, end);
  out().push_back(TokenTree::ident(src_.substr(start, end - start), sp));
  pos_ = end;
  return Ok{};
}

// The letters that may start a literal: `r"`, `r#`, `b'`, `b"`, `br"`,
// `br#`, `c"`, `cr"`, `cr#`; anything else is an identifier.
Status Scanner::lex_prefixed(size_t start) {
  unsigned char c = byte(start), n1 = byte(start + 1), n2 = byte(start + 2);
  bool more1 = start + 1 < src_.size(), more2 = start + 2 < src_.size();
  if (c == 'r' && more1) {
    if (n1 == '#' && is_ident_start(char_at(start + 2))) return lex_raw_ident(start);
    if (n1 == '#' || n1 == '"') return lex_raw(start, LitKind::RawStr);
  } else if (c == 'b' && more1) {
    if (n1 == '\'') return lex_byte_char(start);
    if (n1 == '"') return lex_quoted(start, LitKind::ByteStr);
    if (n1 == 'r' && more2 && (n2 == '"' || n2 == '#')) return lex_raw(start, LitKind::RawByteStr);
  } else if (c == 'c' && more1) {
    if (n1 == '"') return lex_quoted(start, LitKind::CStr);
    if (n1 == 'r' && more2 && (n2 == '"' || n2 == '#')) return lex_raw(start, LitKind::RawCStr);
  }
  return lex_ident(start);
}

}  // namespace lexing

namespace {

// Skips whitespace and ordinary comments from `p`; returns where the next
// token starts, or npos when the text ends first or a block comment does
// not close.
size_t skip_trivia(std::string_view s, size_t p) {
  auto at = [&](size_t k) -> unsigned char { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
  while (p < s.size()) {
    char32_t c;
    size_t len;
    if (!unicode::decode_utf8(s, p, c, len)) return p;
    if (unicode::is_whitespace(c)) {
      p += len;
    } else if (c == '/' && at(p + 1) == '/') {
      bool doc = (at(p + 2) == '/' && at(p + 3) != '/') || at(p + 2) == '!';
      if (doc) return p;
      size_t nl = s.find('\n', p);
      p = nl == std::string_view::npos ? s.size() : nl;
    } else if (c == '/' && at(p + 1) == '*') {
      bool doc = at(p + 2) == '!' || (at(p + 2) == '*' && at(p + 3) != '*' && at(p + 3) != '/');
      if (doc) return p;
      size_t depth = 1;
      p += 2;
      while (depth > 0) {
        if (p >= s.size()) return std::string_view::npos;
        if (at(p) == '/' && at(p + 1) == '*') {
          ++depth;
          p += 2;
        } else if (at(p) == '*' && at(p + 1) == '/') {
          --depth;
          p += 2;
        } else {
          ++p;
        }
      }
    } else {
      return p;
    }
  }
  return std::string_view::npos;
}

// A first line `#!...` is a shebang unless what follows `#!` (past
// whitespace and comments) is `[`, which makes it an inner attribute.
size_t shebang_end(std::string_view s) {
  if (s.substr(0, 2) != "#!") return 0;
  size_t next = skip_trivia(s, 2);
  if (next != std::string_view::npos && s[next] == '[') return 0;
  size_t nl = s.find('\n');
  return nl == std::string_view::npos ? s.size() : nl;
}

}  // namespace

Result<TokenStream> lex(std::string_view source, SourceMap& map) {
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  // Line endings: `\r\n` reads as `\n`, everywhere, literals included.
  std::string normalized;
  if (source.find("\r\n") != std::string_view::npos) {
    normalized.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i)
      if (!(source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n')) normalized += source[i];
    source = normalized;
  }
  if (size_t bad = unicode::first_invalid_utf8(source); bad != std::string_view::npos) {
    SourcePos at = {1, 1};
    for (size_t i = 0; i < bad; ++i) {
      unsigned char b = static_cast<unsigned char>(source[i]);
      if (b == '\n') {
        ++at.line;
        at.col = 1;
      } else if ((b & 0xC0) != 0x80) {
        ++at.col;
      }
    }
    return Error("source is not valid utf-8", map.add(at, {at.line, at.col + 1}));
  }
  lexing::Scanner scanner(source, map);
  return scanner.run(shebang_end(source));
}

}  // namespace wendle::syntax

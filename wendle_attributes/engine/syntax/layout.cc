/*
 * Turns a token stream into indented source text, optionally with spans in comments. `stream`
 * walks the trees and decides where lines end, `tree` passes each to `word` or `group`, and
 * `group` calls `stream` again for its contents. Spacing depends on `last_` and `joint_`, which
 * describe what was just written, so `space_before` has to run before they are updated.
 */
#include "syntax/layout.h"

#include <cctype>
#include <string_view>

namespace wendle::syntax {

namespace {

class Layout {
 public:
  explicit Layout(const SpanFormatter& spans) : spans_(spans) {}

  void stream(const TokenStream& s, bool statements) {
    for (size_t i = 0; i < s.size(); ++i) {
      const TokenTree& t = s[i];
      tree(t, statements);
      if (!statements) continue;
      // A statement ends at `;`, after a brace group that is not followed by
      // `.`, `?`, `else`, `,` or `)`, and after an outer attribute.
      bool end = t.is_punct(';') && !t.is_joint();
      if (t.is_group(Delimiter::Brace)) {
        const TokenTree* next = i + 1 < s.size() ? &s[i + 1] : nullptr;
        end = !next || !(next->is_punct('.') || next->is_punct('?') || next->is_ident("else") ||
                         next->is_punct(',') || next->is_punct(')') || next->is_ident("as"));
      }
      // Commas inside parentheses or brackets do not get here, because their contents are walked
      // with `statements` off.
      if (t.is_punct(',') && brace_depth_ > 0 && in_brace_list_) end = true;
      // `#[a]` ends its line; in `#![a]` the tree before the bracket is `!`, so the line goes on.
      if (t.is_group(Delimiter::Bracket) && i > 0 && s[i - 1].is_punct('#')) end = true;
      if (end) newline();
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void tree(const TokenTree& t, bool statements) {
    switch (t.kind()) {
      case TokenKind::Ident:
      case TokenKind::Literal:
        word(t.text(), t);
        break;
      case TokenKind::Punct:
        word(std::string(1, t.punct_char()), t);
        // Set after `word`, which clears it. A joint `-` then lets `>` follow without a space,
        // giving `->`.
        joint_ = t.is_joint();
        break;
      case TokenKind::Group:
        group(t, statements);
        break;
    }
  }

  void word(const std::string& text, const TokenTree& t) {
    space_before(text);
    out_ += text;
    if (spans_) out_ += "/*" + spans_(t.span()) + "*/";
    joint_ = false;
    last_ = text;
  }

  // The flag is not used: non-empty braces lay out their contents as statements, the other
  // delimiters do not.
  void group(const TokenTree& t, bool) {
    // Indexed by the numeric value of `Delimiter`, so both tables must keep the order of its
    // enumerators.
    static constexpr const char* kOpen[] = {"(", "{", "[", ""};
    static constexpr const char* kClose[] = {")", "}", "]", ""};
    int d = static_cast<int>(t.delimiter());
    if (t.delimiter() == Delimiter::None) {
      // Invisible delimiters have no text; their contents stand alone.
      stream(t.stream(), false);
      return;
    }
    if (t.delimiter() == Delimiter::Brace) {
      space_before("{");
      out_ += "{";
      if (spans_) out_ += "/*" + spans_(t.span()) + "*/";
      if (t.stream().empty()) {
        out_ += "}";
        last_ = "}";
        joint_ = false;
        return;
      }
      ++indent_;
      ++brace_depth_;
      // Saved because a nested brace group sets its own flag, and commas after it belong to the
      // outer group again.
      bool saved = in_brace_list_;
      in_brace_list_ = looks_like_list(t.stream());
      // Comes after the indent is raised, so that the first line inside is already one level
      // deeper.
      newline();
      stream(t.stream(), true);
      in_brace_list_ = saved;
      --brace_depth_;
      --indent_;
      // Contents ending in a statement have already started a new line, padded for the inner
      // level; another break would leave a blank line.
      if (!at_line_start()) newline();
      else out_.resize(out_.size() - 4);  // the close brace sits one level out
      out_ += "}";
      last_ = "}";
      joint_ = false;
      return;
    }
    space_before(kOpen[d]);
    out_ += kOpen[d];
    if (spans_) out_ += "/*" + spans_(t.span()) + "*/";
    last_ = kOpen[d];
    joint_ = false;
    // These trees get no line breaks of their own, though a brace group among them still spreads
    // over several lines.
    stream(t.stream(), false);
    out_ += kClose[d];
    last_ = kClose[d];
    joint_ = false;
  }

  // A brace group whose top level is a comma-separated list (match arms,
  // struct fields) breaks after each comma.
  static bool looks_like_list(const TokenStream& s) {
    // Only top-level trees count: `x: 1, y: 2` is a list, `f(a, b)` is not, and one `;` rules a
    // list out whatever commas there are.
    for (const TokenTree& t : s)
      if (t.is_punct(';')) return false;
    for (const TokenTree& t : s)
      if (t.is_punct(',')) return true;
    return false;
  }

  bool at_line_start() const {
    size_t nl = out_.rfind('\n');
    size_t start = nl == std::string::npos ? 0 : nl + 1;
    // Indentation alone still counts as a line start, and so does empty output.
    return out_.find_first_not_of(' ', start) == std::string::npos;
  }

  void newline() {
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    out_ += '\n';
    out_.append(static_cast<size_t>(indent_) * 4, ' ');
    last_.clear();
  }

  void space_before(const std::string& next) {
    if (out_.empty() || at_line_start() || joint_) return;
    const std::string& prev = last_;
    if (prev == "(" || prev == "[" || prev == "&" || prev == "!" || prev == "#") {
      // `&x`, `!x` and `#[` read closed up, but two alone punctuation
      // characters must stay apart or they would lex as one operator.
      if (prev == "(" || prev == "[" || !is_op_char(next[0])) return;
    }
    if (next == "," || next == ";" || next == ")" || next == "]" || next == "." || next == "?") return;
    // Calls and indexing close up, as in `f(x)` and `a[0]`, while a keyword keeps its space, as in
    // `match (a, b)`.
    if ((next == "(" || next == "[") && !prev.empty() && (is_word(prev) || prev == ")" || prev == "]" || prev == ">"))
      if (!is_keyword_before_group(prev)) return;
    if (next == "!" && is_word(prev)) return;
    if (prev == "." || prev == "::") return;
    out_ += ' ';
  }

  static bool is_op_char(char c) {
    return std::string_view("=<>!~+-*/%^&|@.,;:#$?'").find(c) != std::string_view::npos;
  }
  static bool is_word(const std::string& s) {
    // The first byte decides: bytes from 0x80 up cover non-ASCII identifiers, and quotes cover
    // string and character literals.
    unsigned char c = static_cast<unsigned char>(s[0]);
    return std::isalnum(c) || c == '_' || c >= 0x80 || c == '"' || c == '\'';
  }
  static bool is_keyword_before_group(const std::string& s) {
    return s == "if" || s == "match" || s == "while" || s == "in" || s == "return" || s == "let" || s == "move" ||
           s == "for" || s == "async";
  }

  // Held by reference, so the formatter must outlive this object.
  const SpanFormatter& spans_;
  std::string out_;
  std::string last_;
  bool joint_ = false;
  int indent_ = 0;
  int brace_depth_ = 0;
  bool in_brace_list_ = false;
};

}  // namespace

std::string layout(const TokenStream& tokens, const SpanFormatter& spans) {
  Layout l(spans);
  l.stream(tokens, true);
  std::string out = l.take();
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  // Trailing blanks and breaks are gone by now, so the text ends in exactly one newline; an empty
  // stream gives just that newline.
  out += '\n';
  return out;
}

}  // namespace wendle::syntax

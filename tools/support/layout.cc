/*
 * Turns a token stream back into indented source text, appending to one string in a single pass.
 * `stream` walks the trees and decides where lines end, `tree` sends each to `word` or `group`,
 * and `group` recurses into `stream`. `space_before` picks a token's separator from what the
 * previous token left in `last_` and `joint_`, so those two may be updated only after it has run.
 */
#include "tools/support/layout.h"

#include <cctype>
#include <string_view>

#include "syntax/lexer.h"
#include "syntax/parse_util.h"

namespace wendle::tools {

using namespace syntax;

namespace {

class Layout {
 public:
  explicit Layout(const SourceMap* spans) : spans_(spans) {}

  // `statements` is true at top level and inside multi-line braces; elsewhere line ends are not
  // looked for. A block within parentheses can still span lines, because `group` passes true again
  // for its contents.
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
        end = !next || !(next->is_punct('.') || next->is_punct('?') || next->is_ident("else") || next->is_punct(',') ||
                         next->is_punct(';') || next->is_ident("as"));
      }
      if (t.is_punct(',') && brace_depth_ > 0 && in_brace_list_) end = true;
      if (t.is_group(Delimiter::Bracket) && i > 0 &&
          (s[i - 1].is_punct('#') || (i > 1 && s[i - 1].is_punct('!') && s[i - 2].is_punct('#'))))
        end = true;
      if (end) newline();
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void tree(const TokenTree& t, bool statements) {
    switch (t.kind()) {
      case TokenKind::Ident:
      case TokenKind::Literal:
        word(std::string(t.text()), t);
        break;
      case TokenKind::Punct: {
        // Read before `word`, which overwrites `last_` and clears `joint_`. In `a::b` the second
        // colon finds a joint `:` before it, so `b` gets no space.
        bool after_colon = last_ == ":" && joint_;
        word(std::string(1, t.punct_char()), t);
        last_punct_ = true;
        // The second `:` of `::` reads closed up with what follows.
        path_sep_ = after_colon && t.is_punct(':');
        joint_ = t.is_joint();
        break;
      }
      case TokenKind::Group:
        group(t, statements);
        break;
    }
  }

  void word(const std::string& text, const TokenTree& t) {
    prev_path_sep_ = path_sep_;
    space_before(text, t);
    last_punct_ = false;
    // Set after `space_before`, which needs the value for the preceding token: in `fn f<T>`, `f`
    // sets it and `<` then closes up.
    prev_fn_name_ = last_ == "fn" && t.is_ident();
    out_ += text;
    if (spans_) out_ += "/*" + spans_->format(t.span()) + "*/";
    joint_ = false;
    path_sep_ = false;
    last_ = text;
  }

  // A short brace group of one expression, inside parentheses or a
  // statement, stays on one line.
  static bool fits_inline(const TokenStream& s) {
    if (s.size() > 8) return false;
    for (const TokenTree& t : s)
      if (t.is_punct(';') || t.is_group(Delimiter::Brace)) return false;
    return true;
  }

  void group(const TokenTree& t, bool statements) {
    static constexpr const char* kOpen[] = {"(", "{", "[", ""};
    static constexpr const char* kClose[] = {")", "}", "]", ""};
    int d = static_cast<int>(t.delimiter());
    if (t.delimiter() == Delimiter::None) {
      // Invisible delimiters have no text; their contents stand alone.
      stream(t.stream(), false);
      return;
    }
    if (t.delimiter() == Delimiter::Brace) {
      space_before("{", t);
      out_ += "{";
      if (spans_) out_ += "/*" + spans_->format(t.span()) + "*/";
      // Non-empty braces go inline only within a non-statement stream: `f(S { a: 1 })` stays on
      // one line.
      if (t.stream().empty() || (!statements && fits_inline(t.stream()))) {
        if (!t.stream().empty()) {
          last_ = "{";
          joint_ = false;
          last_punct_ = false;
          stream(t.stream(), false);
          out_ += ' ';
        }
        out_ += "}";
        last_ = "}";
        joint_ = false;
        last_punct_ = false;
        path_sep_ = false;
        return;
      }
      ++indent_;
      ++brace_depth_;
      // Restored after the block, so that a comma following a nested block still breaks the line
      // of the enclosing list.
      bool saved = in_brace_list_;
      in_brace_list_ = looks_like_list(t.stream());
      newline();
      stream(t.stream(), true);
      in_brace_list_ = saved;
      --brace_depth_;
      --indent_;
      // `indent_` has already dropped, so a new line starts at the right column. If the last
      // statement already broke the line, that line was indented for the contents: at depth one it
      // holds four spaces, and removing them leaves column zero.
      if (!at_line_start())
        newline();
      else
        out_.resize(out_.size() - 4);  // the close brace sits one level out
      out_ += "}";
      last_ = "}";
      joint_ = false;
      last_punct_ = false;
      return;
    }
    space_before(kOpen[d], t);
    out_ += kOpen[d];
    if (spans_) out_ += "/*" + spans_->format(t.span()) + "*/";
    last_ = kOpen[d];
    joint_ = false;
    last_punct_ = false;
    stream(t.stream(), false);
    out_ += kClose[d];
    last_ = kClose[d];
    joint_ = false;
    last_punct_ = false;
  }

  // A brace group whose top level is a comma-separated list (match arms,
  // struct fields) breaks after each comma.
  static bool looks_like_list(const TokenStream& s) {
    // A `;` anywhere at the top level rules a list out, even after a comma. `{ f(a, b) }` is no
    // list either, as its comma sits inside the parentheses.
    for (const TokenTree& t : s)
      if (t.is_punct(';')) return false;
    for (const TokenTree& t : s)
      if (t.is_punct(',')) return true;
    return false;
  }

  bool at_line_start() const {
    size_t nl = out_.rfind('\n');
    size_t start = nl == std::string::npos ? 0 : nl + 1;
    return out_.find_first_not_of(' ', start) == std::string::npos;
  }

  void newline() {
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    out_ += '\n';
    out_.append(static_cast<size_t>(indent_) * 4, ' ');
    last_.clear();
  }

  // The rules are tried in order and the first match returns; a token that matches none gets a
  // space. The call also changes `angle_`, `sigil_` and `open_angle_`, so it must run once per
  // token, in order.
  void space_before(const std::string& next, const TokenTree& t) {
    bool open = open_angle_;
    open_angle_ = false;
    if (out_.empty() || at_line_start()) return;
    const std::string& prev = last_;
    if (joint_) {
      // Joint characters stay together; a generic `<` after `::` opens a list.
      if (next == "<" && prev == ":") {
        ++angle_;
        open_angle_ = true;
      }
      return;
    }
    // An alone punctuation character before another one needs the space, or
    // the two would read back as joint.
    if (open || (prev == "&" && next == "'")) return;
    // The length test spares character literals: `'a'` begins with an operator character but is
    // three characters long.
    if (last_punct_ && is_op_char(next[0]) && next.size() == 1) {
      out_ += ' ';
      return;
    }
    if (path_sep_) return;
    // `Vec::new` closes up, while `as ::std` keeps its space. The four exceptions are keywords
    // that can themselves begin a path.
    if (next == ":" && t.is_joint() && (is_word(prev) || prev == ">") &&
        (!is_rust_keyword(prev) || prev == "self" || prev == "Self" || prev == "super" || prev == "crate"))
      return;
    if (next == ":" && !t.is_joint()) {
      if (prev_sigil_free(prev)) return;
    }
    if ((next == "?" || next == "%") && (prev == "=" || prev == "," || prev == "(")) {
      out_ += ' ';
      sigil_ = true;
      return;
    }
    if (sigil_) {
      sigil_ = false;
      if (prev == "?" || prev == "%") return;
    }
    if (prev == "(" || prev == "[" || prev == "&" || prev == "!" || prev == "#") {
      // `&x`, `!x` and `#[` read closed up, but two alone punctuation
      // characters must stay apart or they would lex as one operator.
      if (prev == "(" || prev == "[" || !is_op_char(next[0]) || next == "'") return;
    }
    if (next == "," || next == ";" || next == ")" || next == "]" || next == "." || next == "?") return;
    if ((next == "(" || next == "[") && !prev.empty() && (is_word(prev) || prev == ")" || prev == "]" || prev == ">"))
      if (!is_keyword_before_group(prev)) return;
    if (next == "!" && is_word(prev) && !is_rust_keyword(prev)) return;
    // Generic brackets read closed up: `Vec<u8>`, `::<T>`, `fn f<'a>`.
    if (next == "<" &&
        (prev_path_sep_ ||
         (is_word(prev) && !is_rust_keyword(prev) && std::isupper(static_cast<unsigned char>(prev[0]))) ||
         prev_fn_name_)) {
      // In `Vec<u8>`, `angle_` becomes 1 here and the matching `>` brings it back to 0, both
      // without spaces. `a < b` fails the tests above, since `a` is lower case, and is spaced as a
      // comparison.
      ++angle_;
      open_angle_ = true;
      return;
    }
    // The `>` of `->` or `=>` follows a joint character and has already returned above, so it
    // cannot close a generic list.
    if (next == ">" && angle_ > 0 && !t.is_joint()) {
      --angle_;
      return;
    }
    if (next == ">" && angle_ > 0 && t.is_joint()) {
      --angle_;
      return;
    }
    if (prev == ">" && angle_ >= 0 && (next == "(")) return;
    if (prev == "." || prev == "::") return;
    out_ += ' ';
  }

  // `a: T` and `target: x` put the colon right after the name.
  static bool prev_sigil_free(const std::string& prev) { return is_word(prev) || prev == ")" || prev == ">"; }

  static bool is_op_char(char c) {
    return std::string_view("=<>!~+-*/%^&|@.,;:#$?'").find(c) != std::string_view::npos;
  }
  static bool is_word(const std::string& s) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    return std::isalnum(c) || c == '_' || c >= 0x80 || c == '"' || c == '\'';
  }
  // `match (a, b)` keeps its space, unlike `f(a, b)` or `pub(crate)`.
  static bool is_keyword_before_group(const std::string& s) {
    return s == "if" || s == "match" || s == "while" || s == "in" || s == "return" || s == "let" || s == "move" ||
           s == "for" || s == "async";
  }

  const SourceMap* spans_;
  std::string out_;
  // Holds the token's text without its position comment, so spacing is the same with and without a
  // source map.
  std::string last_;
  bool joint_ = false;
  bool path_sep_ = false;
  bool sigil_ = false;
  bool last_punct_ = false;
  bool prev_path_sep_ = false;
  bool prev_fn_name_ = false;
  bool open_angle_ = false;
  int angle_ = 0;
  int indent_ = 0;
  int brace_depth_ = 0;
  bool in_brace_list_ = false;
};

}  // namespace

// The top level is laid out as statements. Trailing blanks are trimmed and one newline added, so
// even an empty stream yields a lone newline.
std::string layout(const TokenStream& tokens, const SourceMap* spans) {
  Layout l(spans);
  l.stream(tokens, true);
  std::string out = l.take();
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  out += '\n';
  return out;
}

}  // namespace wendle::tools

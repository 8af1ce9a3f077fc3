// Helpers shared by the argument-grammar tests: lex an argument text, parse
// it, and describe the result compactly.
//
// A position is named by the token found there: its text (a group's
// delimiters as `(` and `)`), with `#n` for the n-th token of that text in
// the input, or `call_site`. An outcome is either a summary of the record
// or `error: MESSAGE @ POSITION`. Emitted tokens are described with spacing
// (a joint punctuation character is written against the next token) and
// with every token that carries an input span in backticks, after checking
// that the input token at that span has the same text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "attr/args.h"
#include "attr/event_args.h"
#include "attr/level.h"
#include "syntax/lexer.h"
#include "syntax/print.h"

namespace wendle::attr::testing {

using syntax::SourceMap;
using syntax::TokenStream;

struct InputToken {
  std::string text;
  Span span;
};

class Parsed {
 public:
  explicit Parsed(std::string_view text) : args_(Error("not parsed", Span())) {
    auto lexed = syntax::lex(text, map_);
    if (!lexed.ok()) {
      lex_error_ = lexed.error().message();
      return;
    }
    tokens_ = lexed.value();
    collect(tokens_);
    args_ = parse_instrument_args(arena_, tokens_);
  }

  bool lexed() const { return lex_error_.empty(); }
  const std::string& lex_error() const { return lex_error_; }
  const TokenStream& tokens() const { return tokens_; }
  const Result<InstrumentArgs>& args() const { return args_; }
  Result<InstrumentArgs>& args() { return args_; }
  syntax::Arena& arena() { return arena_; }

  // The name of the position `span`, as described above.
  std::string where(Span span) const {
    if (span.is_call_site()) return "call_site";
    for (size_t i = 0; i < input_.size(); ++i) {
      if (input_[i].span != span) continue;
      int nth = 0;
      for (size_t j = 0; j <= i; ++j) nth += input_[j].text == input_[i].text;
      return nth == 1 ? input_[i].text : input_[i].text + "#" + std::to_string(nth);
    }
    return "<span " + map_.format(span) + ">";
  }
  // The text of the input token at `span`, or nothing.
  const std::string* input_text(Span span) const {
    for (const InputToken& t : input_)
      if (t.span == span) return &t.text;
    return nullptr;
  }

  std::string error_outcome(const Error& e) const { return "error: " + e.message() + " @ " + where(e.start()); }
  // `summarize(args)` on success, the error outcome otherwise.
  std::string outcome(const std::function<std::string(const InstrumentArgs&)>& summarize) const {
    if (!lexed()) return "lex error: " + lex_error_;
    if (!args_.ok()) return error_outcome(args_.error());
    return summarize(args_.value());
  }

  // Emitted tokens as described in the header; a token whose input span does
  // not hold a token of the same text is marked `<moved>`.
  std::string describe(const TokenStream& s) const {
    std::string out;
    describe_into(out, s);
    return out;
  }

 private:
  void collect(const TokenStream& s) {
    for (const syntax::TokenTree& t : s) {
      if (!t.is_group()) {
        input_.push_back({std::string(t.text()), t.span()});
        continue;
      }
      static constexpr const char* kOpen[] = {"(", "{", "[", "<"};
      static constexpr const char* kClose[] = {")", "}", "]", ">"};
      input_.push_back({kOpen[static_cast<int>(t.delimiter())], t.span_open()});
      collect(t.stream());
      input_.push_back({kClose[static_cast<int>(t.delimiter())], t.span_close()});
    }
  }
  void token(std::string& out, const std::string& text, Span span) const {
    if (span.is_call_site()) {
      out += text;
      return;
    }
    const std::string* original = input_text(span);
    out += original && *original == text ? "`" + text + "`" : "<moved " + text + ">";
  }
  void describe_into(std::string& out, const TokenStream& s) const {
    bool glued = true;
    for (const syntax::TokenTree& t : s) {
      if (!glued) out += ' ';
      if (t.is_group()) {
        static constexpr const char* kOpen[] = {"(", "{", "[", "<"};
        static constexpr const char* kClose[] = {")", "}", "]", ">"};
        token(out, kOpen[static_cast<int>(t.delimiter())], t.span_open());
        if (!t.stream().empty()) {
          out += ' ';
          describe_into(out, t.stream());
          out += ' ';
        }
        token(out, kClose[static_cast<int>(t.delimiter())], t.span_close());
      } else {
        token(out, std::string(t.text()), t.span());
      }
      glued = t.is_punct() && t.is_joint();
    }
  }

  SourceMap map_;
  std::string lex_error_;
  TokenStream tokens_;
  std::vector<InputToken> input_;
  syntax::Arena arena_;  // holds the record's nodes; declared first, so it outlives them
  Result<InstrumentArgs> args_;
};

inline constexpr std::string_view kUnrecognized =
    "expected one of: `name`, string literal, `target`, `parent`, `follows_from`, `level`, `skip`, `skip_all`, "
    "`fields`, `err`, `ret`, `,`";

inline std::string level_summary(const Level& l) {
  if (l.kind == Level::Kind::Path) {
    syntax::TokenStreamBuilder b;
    syntax::print(l.path, b);
    return "Path(" + syntax::to_string(std::move(b).build()) + ")";
  }
  return std::string(level_name(l.kind));
}

inline std::string event_summary(const EventArgs& e) {
  std::string out = "(";
  if (e.mode != FormatMode::Unset) out += format_mode_name(e.mode);
  if (e.level) out += std::string(e.mode != FormatMode::Unset ? "," : "") + "level=" + level_summary(*e.level);
  return out + ")";
}

// The members that are not empty, in declaration order: `level=Debug
// name="a" skip=[a,b] err(Debug) unrecognized=[foo,=]`, or `empty`.
inline std::string record_summary(const Parsed& p, const InstrumentArgs& a) {
  std::vector<std::string> parts;
  auto value = [](const LitStrOrIdent& v) {
    return (v.kind == LitStrOrIdent::Kind::Ident ? "ident:" : "") + std::string(v.token->text());
  };
  if (a.level) parts.push_back("level=" + level_summary(*a.level));
  if (a.name) parts.push_back("name=" + value(*a.name));
  if (a.target) parts.push_back("target=" + value(*a.target));
  if (a.parent) parts.push_back("parent=" + syntax::to_string(syntax::to_tokens(*a.parent)));
  if (a.follows_from) parts.push_back("follows_from=" + syntax::to_string(syntax::to_tokens(*a.follows_from)));
  if (!a.skipped.empty()) {
    std::string s = "skip=[";
    for (size_t i = 0; i < a.skipped.size(); ++i) s += (i ? "," : "") + std::string(a.skipped[i]->text());
    parts.push_back(s + "]");
  }
  if (a.skip_all) parts.push_back("skip_all");
  if (a.fields) parts.push_back("fields=" + std::to_string(a.fields->entries.size()));
  if (a.err_event) parts.push_back("err" + event_summary(*a.err_event));
  if (a.ret_event) parts.push_back("ret" + event_summary(*a.ret_event));
  if (!a.unrecognized.empty()) {
    std::string s = "unrecognized=[";
    for (size_t i = 0; i < a.unrecognized.size(); ++i) {
      const Error& e = a.unrecognized[i];
      s += (i ? "," : "") + p.where(e.start());
      if (e.message() != kUnrecognized) s += ":\"" + e.message() + "\"";
    }
    parts.push_back(s + "]");
  }
  if (parts.empty()) return "empty";
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? " " : "") + parts[i];
  return out;
}

// The outcome of parsing `text`: its record summary or its error.
inline std::string args_outcome(std::string_view text) {
  Parsed p(text);
  return p.outcome([&](const InstrumentArgs& a) { return record_summary(p, a); });
}

}  // namespace wendle::attr::testing

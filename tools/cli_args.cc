// `wendle-expand --args 'TOKENS'` (with no file to expand) and
// `--args-file FILE`: how an argument list of `#[instrument(...)]` is read. Prints every member of the record,
// each kept token with the line:col where it starts, and the tokens that the
// record's values are emitted as; or the error that ends the parse.
#include <cstdio>
#include <string>

#include "attr/args.h"
#include "attr/event_args.h"
#include "attr/level.h"
#include "cli.h"
#include "expand/record_tokens.h"
#include "expand/span.h"
#include "syntax/arena.h"
#include "syntax/lexer.h"
#include "syntax/print.h"

namespace wendle::cli {

namespace {

using attr::InstrumentArgs;
using syntax::SourceMap;
using syntax::TokenStream;
using syntax::TokenTree;

// Builds the whole report in one string that the methods append to. `record` drives the others and
// moves the string out at the end, so a printer serves for one record.
class RecordPrinter {
 public:
  explicit RecordPrinter(const SourceMap& map) : map_(map) {}

  void tree(const TokenTree& t) {
    if (!out_.empty() && out_.back() != '[') out_ += ' ';
    if (!t.is_group()) {
      out_ += std::string(t.text()) + "@" + map_.format_start(t.span());
      return;
    }
    // Indexed by the delimiter's numeric value, so the order must follow that enum. The last pair,
    // a group with no visible delimiters, is shown as guillemets, written as UTF-8 bytes.
    static constexpr const char* kOpen[] = {"(", "{", "[", "\xC2\xAB"};
    static constexpr const char* kClose[] = {")", "}", "]", "\xC2\xBB"};
    auto d = static_cast<int>(t.delimiter());
    out_ += std::string(kOpen[d]) + "@" + map_.format_start(t.span_open());
    for (const TokenTree& inner : t.stream()) tree(inner);
    out_ += std::string(" ") + kClose[d] + "@" + map_.format_start(t.span_close());
  }
  void stream(const TokenStream& s) { trees(s.begin(), s.end()); }
  void trees(const TokenTree* begin, const TokenTree* end) {
    out_ += '[';
    for (const TokenTree* t = begin; t != end; ++t) tree(*t);
    out_ += ']';
  }
  void toks(syntax::Slice<syntax::Tok> ts) {
    out_ += '[';
    for (syntax::Tok t : ts) tree(*t);
    out_ += ']';
  }
  // Prints a parsed node by turning it back into tokens, so the output shows what the node kept
  // rather than the source text.
  template <class Node>
  void node(const Node& n) {
    stream(syntax::to_tokens(n));
  }
  // Only a level given as a path carries tokens of its own; for the other kinds the name is
  // enough.
  void level(const attr::Level& l) {
    out_ += attr::level_name(l.kind);
    if (l.kind == attr::Level::Kind::Path) {
      out_ += ' ';
      trees(l.path.begin(), l.path.end());
    }
  }
  void lit_str_or_ident(const attr::LitStrOrIdent& v) {
    out_ += v.kind == attr::LitStrOrIdent::Kind::LitStr ? "LitStr " : "Ident ";
    stream(TokenStream({*v.token}));
  }
  void event(const attr::EventArgs& e) {
    out_ += "level ";
    if (e.level)
      level(*e.level);
    else
      out_ += "absent";
    out_ += " mode ";
    out_ += attr::format_mode_name(e.mode);
  }
  // A null `v` means the argument was not given: the line then reads `label: absent` and `show` is
  // not called, so the callbacks can use their value unchecked.
  template <class T, class F>
  void optional(const char* label, const T* v, F&& show) {
    out_ += label;
    out_ += ": ";
    if (v)
      show(*v);
    else
      out_ += "absent";
    out_ += '\n';
  }

  std::string record(const InstrumentArgs& a) {
    optional("level", a.level, [&](auto& v) { level(v); });
    optional("name", a.name, [&](auto& v) { lit_str_or_ident(v); });
    optional("target", a.target, [&](auto& v) { lit_str_or_ident(v); });
    optional("parent", a.parent, [&](auto& v) { node(v); });
    optional("follows_from", a.follows_from, [&](auto& v) { node(v); });
    out_ += "skipped: ";
    toks(a.skipped);
    out_ += "\nskip_all: ";
    out_ += a.skip_all ? "true\n" : "false\n";
    optional("fields", a.fields, [&](const attr::Fields& f) {
      out_ += std::to_string(f.entries.size()) + " entries";
      for (const auto& e : f.entries) {
        out_ += "\n  ";
        const attr::FieldName& n = e.field.name;
        if (n.kind == attr::FieldName::Kind::Braced) {
          out_ += "Braced ";
          node(*n.braced);
        } else {
          out_ += "Dotted ";
          toks(n.dotted);
        }
        out_ += " value ";
        if (e.field.value)
          node(*e.field.value);
        else
          out_ += "absent";
        // Indexed by the field kind's numeric value; a kind added or moved in that enum needs the
        // same change here.
        static constexpr const char* kKinds[] = {"Debug", "Display", "Plain"};
        out_ += std::string(" kind ") + kKinds[static_cast<int>(e.field.kind)] + " comma ";
        if (e.comma)
          stream(TokenStream({*e.comma}));
        else
          out_ += "absent";
      }
    });
    optional("err_event", a.err_event, [&](auto& v) { event(v); });
    optional("ret_event", a.ret_event, [&](auto& v) { event(v); });
    // These errors are kept in the record and did not end the parse, so they are listed here and
    // the exit status stays 0.
    out_ += "unrecognized: " + std::to_string(a.unrecognized.size()) + '\n';
    for (const syntax::Error& e : a.unrecognized)
      out_ += "  " + e.message() + " at " + map_.format_start(e.start()) + '\n';

    // From here on the lines show generated tokens, as plain text with no positions. The level
    // comes from `span_level()`, not from `a.level`, so this line is printed even when the level
    // above is absent.
    out_ += "emitted level: " + syntax::to_string(expand::level_tokens(a.span_level())) + '\n';
    out_ += "emitted target: " + syntax::to_string(expand::target_tokens(a)) + '\n';
    // `emit_fields` takes a reference, so without fields the line is left out altogether.
    if (a.fields) {
      syntax::TokenStreamBuilder b;
      expand::emit_fields(*a.fields, b);
      out_ += "emitted fields: " + syntax::to_string(std::move(b).build()) + '\n';
    }
    out_ += "warnings: " + syntax::to_string(expand::warnings(a)) + '\n';
    // `out_` is a member, so a plain return would copy it.
    return std::move(out_);
  }

 private:
  const SourceMap& map_;
  std::string out_;
};

// Lexes and parses one argument list, then prints its record. Text that does not lex is bad input:
// status 2, on stderr. A parse error is itself the answer to print, so it goes to stdout with
// status 1.
int parse_and_print(const std::string& text) {
  SourceMap map;
  auto tokens = syntax::lex(text, map);
  if (!tokens.ok()) {
    std::fprintf(stderr, "wendle-expand: cannot lex the arguments: %s at %s\n", tokens.error().message().c_str(),
                 map.format_start(tokens.error().start()).c_str());
    return 2;
  }
  // Declared before `args` so that it is destroyed after it: the record's nodes are allocated
  // here.
  syntax::Arena arena;
  auto args = attr::parse_instrument_args(arena, tokens.value());
  if (!args.ok()) {
    std::printf("error: %s at %s\n", args.error().message().c_str(), map.format_start(args.error().start()).c_str());
    return 1;
  }
  std::fputs(RecordPrinter(map).record(args.value()).c_str(), stdout);
  return 0;
}

}  // namespace

int run_args(const Args& args) {
  // `--args 'TOKENS' FILE.rs` (and any other use with more arguments) is the
  // expansion's argument override.
  if (args.size() != 1) {
    // `run_expand` looks for the flag in its list, so it is put back in front: `x f.rs` becomes
    // `--args x f.rs`.
    Args expand = {"--args"};
    expand.insert(expand.end(), args.begin(), args.end());
    return run_expand(expand);
  }
  return parse_and_print(args[0]);
}

int run_args_file(const Args& args) {
  std::string text;
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: wendle-expand --args-file FILE\n");
    return 2;
  }
  // `read_file` has already written its message, so only the status is left to return.
  if (!read_file(args[0], text)) return 2;
  return parse_and_print(text);
}

}  // namespace wendle::cli

// Quasi-quotation: token streams built from templates.
//
// A `Template` is Rust token text written once and lexed once (keep it in a
// function-local `static const`), with holes written `#name`. Expanding it
// gives every token of the template one chosen span and fills each hole with
// the tokens given for it, which keep their own spans. Every hole takes one
// fill, by name (an empty stream for nothing); a fill for a name the template
// lacks, or a hole left without one, fails an assertion in builds that check
// them. `#` followed by anything but an identifier (as in `#[allow(...)]`) is
// an ordinary `#`.
//
//   static const Template kLet("let #name = #value;");
//   TokenStream s = kLet.expand(span, {{"name", name_tokens}, {"value", value}});
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/token.h"

namespace wendle::syntax {

struct Hole {
  Hole(std::string_view name, TokenStream tokens) : name(name), tokens(std::move(tokens)) {}
  Hole(std::string_view name, const TokenTree& tree);
  std::string_view name;
  TokenStream tokens;
};

class Template {
 public:
  // The text must lex; a template that does not is a bug of ours and aborts
  // at the first expansion site's static initialisation, never on user input.
  explicit Template(std::string_view source);
  // Out of line: templates are function-local statics, and the destructor
  // registered for each would otherwise be compiled into every unit.
  ~Template();

  TokenStream expand(Span span, std::initializer_list<Hole> holes = {}) const;
  // Appends the expansion to `out`.
  void expand_into(TokenStreamBuilder& out, Span span, std::initializer_list<Hole> holes = {}) const;

 private:
  struct Node {
    enum class Kind : uint8_t { Token, Hole, Group } kind;
    TokenTree token;             // Token: the prototype; Group: delimiter only
    uint32_t hole = 0;           // Hole: index into hole_names_
    std::vector<Node> children;  // Group
  };
  static std::vector<Node> build(const TokenStream& s, std::vector<std::string>& names);
  void expand_nodes(const std::vector<Node>& nodes, Span span, const TokenStream* const* fills,
                    std::vector<TokenTree>& out) const;

  std::vector<Node> nodes_;
  std::vector<std::string> hole_names_;
};

// Small token-making helpers for holes.
TokenStream ident_tokens(std::string text, Span span);
// A string literal whose value is `value`, escaped as Rust writes it.
TokenTree string_literal(std::string_view value, Span span);
// `value` escaped for the inside of a Rust string literal.
std::string escape_string(std::string_view value);

}  // namespace wendle::syntax

/*
 * Turns templates written as source text into token streams. A template is lexed once, when
 * constructed, into a tree of nodes in which `#name` marks a hole; each expansion then walks that
 * tree, copying the fixed tokens with the caller's span and splicing in the streams given for the
 * holes. Expansion leaves the nodes unchanged, so one template can be expanded many times. Small
 * helpers make identifier streams and escaped string literals.
 */
#include "syntax/quote.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "syntax/lexer.h"

namespace wendle::syntax {

// Text that does not lex ends the process, so a template must be program text and never user
// input. `build` resets the span of every node, so none of them refers to the local `map`.
Template::Template(std::string_view source) {
  SourceMap map;
  auto lexed = lex(source, map);
  if (!lexed.ok()) {
    std::fprintf(stderr, "wendle: internal template does not lex: %s\n", lexed.error().message().c_str());
    std::abort();
  }
  nodes_ = build(lexed.value(), hole_names_);
}

Template::~Template() = default;

Hole::Hole(std::string_view name, const TokenTree& tree) : name(name), tokens(TokenStream({tree})) {}

// `names` is shared by the whole recursion, so a name has one index wherever it occurs: `#a + (#b,
// #a)` gives `a` index 0 and `b` index 1, with two names in all.
std::vector<Template::Node> Template::build(const TokenStream& s, std::vector<std::string>& names) {
  std::vector<Node> nodes;
  for (size_t i = 0; i < s.size(); ++i) {
    const TokenTree& t = s[i];
    // Only a `#` directly followed by an identifier is a hole. In `#[inline]` a group follows, so
    // the `#` stays an ordinary token.
    if (t.is_punct('#') && i + 1 < s.size() && s[i + 1].is_ident()) {
      std::string_view name = s[i + 1].text();
      uint32_t index = 0;
      while (index < names.size() && names[index] != name) ++index;
      if (index == names.size()) names.emplace_back(name);
      nodes.push_back(Node{Node::Kind::Hole, TokenTree::ident(name, Span()), index, {}});
      // Skips the identifier, which is now part of the hole.
      ++i;
    } else if (t.is_group()) {
      // The stored group is an empty shell that keeps the delimiter; its contents live in
      // `children`, as they can hold holes.
      Node g{Node::Kind::Group, TokenTree::group(t.delimiter(), TokenStream(), Span()), 0, {}};
      g.children = build(t.stream(), names);
      nodes.push_back(std::move(g));
    } else {
      TokenTree proto = t;
      proto.set_span(Span());
      nodes.push_back(Node{Node::Kind::Token, std::move(proto), 0, {}});
    }
  }
  return nodes;
}

void Template::expand_nodes(const std::vector<Node>& nodes, Span span, const TokenStream* const* fills,
                            std::vector<TokenTree>& out) const {
  for (const Node& n : nodes) {
    switch (n.kind) {
      case Node::Kind::Token: {
        TokenTree t = n.token;
        t.set_span(span);
        out.push_back(std::move(t));
        break;
      }
      case Node::Kind::Hole:
        // Fill tokens keep their own spans, unlike the template's. A hole that occurs twice
        // receives a copy each time.
        if (const TokenStream* f = fills[n.hole]) out.insert(out.end(), f->begin(), f->end());
        break;
      case Node::Kind::Group: {
        // A group is built from a finished stream, so its children are expanded first.
        std::vector<TokenTree> inner;
        inner.reserve(n.children.size());
        expand_nodes(n.children, span, fills, inner);
        out.push_back(TokenTree::group(n.token.delimiter(), TokenStream(std::move(inner)), span));
        break;
      }
    }
  }
}

void Template::expand_into(TokenStreamBuilder& out, Span span, std::initializer_list<Hole> holes) const {
  // Holes are few; match them by name once per expansion. Every hole is
  // filled exactly by name (an empty stream fills it with nothing): a name
  // the template lacks, or a hole without a fill, is a slip of ours.
  const TokenStream* stack_fills[16] = {};
  std::vector<const TokenStream*> heap_fills;
  const TokenStream** fills = stack_fills;
  // Up to 16 names fit the stack array; a template with 17 takes the heap. Both start as nulls,
  // which the check below relies on.
  if (hole_names_.size() > 16) {
    heap_fills.assign(hole_names_.size(), nullptr);
    fills = heap_fills.data();
  }
  for (const Hole& h : holes) {
    [[maybe_unused]] bool known = false;
    for (size_t i = 0; i < hole_names_.size(); ++i)
      if (hole_names_[i] == h.name) {
        // Only the address is kept, which is enough because `holes` outlives this call. If a name
        // is given twice, the later fill wins.
        fills[i] = &h.tokens;
        known = true;
      }
    assert(known && "a fill for a hole the template does not have");
  }
  for (size_t i = 0; i < hole_names_.size(); ++i) assert(fills[i] && "a hole of the template left unfilled");
  // Appends after whatever `out` already holds.
  expand_nodes(nodes_, span, fills, out.trees());
}

TokenStream Template::expand(Span span, std::initializer_list<Hole> holes) const {
  TokenStreamBuilder b;
  expand_into(b, span, holes);
  return std::move(b).build();
}

TokenStream ident_tokens(std::string text, Span span) { return TokenStream({TokenTree::ident(std::move(text), span)}); }

std::string escape_string(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  // The byte must be unsigned: as a negative `char`, a UTF-8 byte from 0x80 up would pass the `c <
  // 0x20` test and be escaped. As it is, such bytes are copied unchanged.
  for (unsigned char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        // Other control bytes become two hex digits, so 0x1b gives `\x1b`: four characters and the
        // terminator, within the buffer's eight.
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

TokenTree string_literal(std::string_view value, Span span) {
  return TokenTree::literal("\"" + escape_string(value) + "\"", span);
}

}  // namespace wendle::syntax

#include "syntax/token.h"

namespace wendle::syntax {

TokenStream::Data::~Data() {
  // Streams of groups that only this one holds are taken over into a work
  // list and emptied there, one level at a time; a stream still shared
  // elsewhere is left to its other owners.
  std::vector<std::shared_ptr<const Data>> pending;
  auto take_children = [&pending](std::vector<TokenTree>& trees) {
    for (TokenTree& t : trees)
      if (t.kind_ == TokenKind::Group && t.stream_.data_) pending.push_back(std::move(t.stream_.data_));
  };
  take_children(trees);
  while (!pending.empty()) {
    std::shared_ptr<const Data> d = std::move(pending.back());
    pending.pop_back();
    // Every stream is created non-const (see the constructor), so the sole
    // owner may empty it.
    if (d.use_count() == 1) take_children(const_cast<Data&>(*d).trees);
  }
}

TokenTree TokenTree::ident(std::string text, Span span) {
  TokenTree t;
  t.kind_ = TokenKind::Ident;
  t.text_ = std::move(text);
  t.span_ = t.open_ = t.close_ = span;
  return t;
}

TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree t;
  t.kind_ = TokenKind::Punct;
  t.punct_ = ch;
  t.text_ = std::string(1, ch);
  t.spacing_ = spacing;
  t.span_ = t.open_ = t.close_ = span;
  return t;
}

TokenTree TokenTree::literal(std::string text, Span span) {
  TokenTree t;
  t.kind_ = TokenKind::Literal;
  t.text_ = std::move(text);
  t.span_ = t.open_ = t.close_ = span;
  return t;
}

TokenTree TokenTree::group(Delimiter delim, TokenStream stream, Span span, Span open, Span close) {
  TokenTree t;
  t.kind_ = TokenKind::Group;
  t.delim_ = delim;
  t.stream_ = std::move(stream);
  t.span_ = span;
  t.open_ = open;
  t.close_ = close;
  return t;
}

void TokenTree::set_span(Span span) {
  span_ = open_ = close_ = span;
  origin_ = kNoOrigin;
}

void TokenTree::set_spacing(Spacing spacing) {
  if (spacing_ == spacing) return;
  spacing_ = spacing;
  origin_ = kNoOrigin;
}

TokenStreamBuilder& TokenStreamBuilder::puncts(std::string_view op, Span span) {
  for (size_t i = 0; i < op.size(); ++i)
    punct(op[i], i + 1 < op.size() ? Spacing::Joint : Spacing::Alone, span);
  return *this;
}

Span span_of(const TokenTree* first, const TokenTree* last_exclusive) {
  if (first == last_exclusive) return Span::call_site();
  return join(first->span(), (last_exclusive - 1)->span());
}

static bool same_tree(const TokenTree& a, const TokenTree& b) {
  if (a.kind() != b.kind() || a.span() != b.span()) return false;
  switch (a.kind()) {
    case TokenKind::Ident:
    case TokenKind::Literal:
      return a.text() == b.text();
    case TokenKind::Punct:
      return a.punct_char() == b.punct_char() && a.spacing() == b.spacing();
    case TokenKind::Group:
      return a.delimiter() == b.delimiter() && a.span_open() == b.span_open() &&
             a.span_close() == b.span_close() && same_tokens(a.stream(), b.stream());
  }
  return false;
}

bool same_tokens(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_tree(a[i], b[i])) return false;
  return true;
}

static void write_tree(std::string& out, const TokenTree& t);

static void write_stream(std::string& out, const TokenStream& s) {
  bool joint = false;
  for (const TokenTree& t : s) {
    if (!out.empty() && !joint && out.back() != ' ' && out.back() != '(' && out.back() != '[' &&
        out.back() != '{')
      out += ' ';
    write_tree(out, t);
    joint = t.is_punct() && t.is_joint();
  }
}

static void write_tree(std::string& out, const TokenTree& t) {
  switch (t.kind()) {
    case TokenKind::Ident:
    case TokenKind::Literal:
      out += t.text();
      return;
    case TokenKind::Punct:
      out += t.punct_char();
      return;
    case TokenKind::Group: {
      static constexpr const char* kOpen[] = {"(", "{", "[", ""};
      static constexpr const char* kClose[] = {")", "}", "]", ""};
      auto d = static_cast<int>(t.delimiter());
      out += kOpen[d];
      if (t.delimiter() == Delimiter::Brace && !t.stream().empty()) out += ' ';
      write_stream(out, t.stream());
      if (t.delimiter() == Delimiter::Brace && !t.stream().empty()) out += ' ';
      out += kClose[d];
      return;
    }
  }
}

std::string to_string(const TokenStream& s) {
  std::string out;
  write_stream(out, s);
  return out;
}

std::string to_string(const TokenTree& t) {
  std::string out;
  write_tree(out, t);
  return out;
}

}  // namespace wendle::syntax

// The token model: token trees and token streams.
//
// A token tree is an identifier (a raw one keeps its `r#` in the text), one
// punctuation character that is joint to the next or alone, a literal (its
// written text), or a delimited group. Every tree carries a span; a group also
// carries the spans of its two delimiters.
//
// A tree that came from the macro's input remembers its `origin`: its index in
// the host's table of input trees (preorder over both input streams). A tree
// whose origin is set is exactly the input tree of that index, so the host can
// re-emit the original instead of rebuilding it. Every change to a tree clears
// its origin; that is why trees are changed only through their setters.
// Likewise a stream that is exactly the contents of an input group remembers
// that group's origin.
//
// Streams are immutable and shared: copying a `TokenStream` copies a handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/span.h"

namespace wendle::syntax {

enum class TokenKind : uint8_t { Ident, Punct, Literal, Group };
enum class Spacing : uint8_t { Alone, Joint };
enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };

inline constexpr uint32_t kNoOrigin = 0xFFFFFFFFu;

class TokenTree;

class TokenStream {
 public:
  TokenStream() = default;
  explicit TokenStream(std::vector<TokenTree> trees, uint32_t origin = kNoOrigin);

  size_t size() const;
  bool empty() const { return size() == 0; }
  const TokenTree& operator[](size_t i) const;
  const TokenTree* begin() const;
  const TokenTree* end() const;
  // The input group whose contents this stream is, or `kNoOrigin`.
  uint32_t origin() const;
  // The trees, for building a changed copy.
  std::vector<TokenTree> to_vector() const;

  // The shared storage; its destructor needs to reach into nested streams.
  struct Data;

 private:
  friend struct Data;
  std::shared_ptr<const Data> data_;
};

class TokenTree {
 public:
  static TokenTree ident(std::string text, Span span);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  static TokenTree literal(std::string text, Span span);
  static TokenTree group(Delimiter delim, TokenStream stream, Span span, Span open, Span close);
  // A new group whose whole span and both delimiters carry `span`.
  static TokenTree group(Delimiter delim, TokenStream stream, Span span) {
    return group(delim, std::move(stream), span, span, span);
  }

  TokenKind kind() const { return kind_; }
  bool is_ident() const { return kind_ == TokenKind::Ident; }
  bool is_punct() const { return kind_ == TokenKind::Punct; }
  bool is_literal() const { return kind_ == TokenKind::Literal; }
  bool is_group() const { return kind_ == TokenKind::Group; }
  bool is_ident(std::string_view text) const { return is_ident() && text_ == text; }
  bool is_punct(char ch) const { return is_punct() && punct_ == ch; }
  bool is_group(Delimiter d) const { return is_group() && delim_ == d; }

  // Identifier or literal text; a punctuation character as a one-char string.
  const std::string& text() const { return text_; }
  char punct_char() const { return punct_; }
  Spacing spacing() const { return spacing_; }
  bool is_joint() const { return spacing_ == Spacing::Joint; }
  Delimiter delimiter() const { return delim_; }
  const TokenStream& stream() const { return stream_; }
  Span span() const { return span_; }
  // The opening and closing delimiter spans of a group; `span()` otherwise.
  Span span_open() const { return open_; }
  Span span_close() const { return close_; }
  uint32_t origin() const { return origin_; }

  void set_span(Span span);
  void set_spacing(Spacing spacing);
  void set_origin(uint32_t origin) { origin_ = origin; }

 TokenTree() = default;  // an empty identifier; a placeholder to assign into

 private:
  friend struct TokenStream::Data;
  TokenKind kind_ = TokenKind::Ident;
  Spacing spacing_ = Spacing::Alone;
  Delimiter delim_ = Delimiter::None;
  char punct_ = 0;
  uint32_t origin_ = kNoOrigin;
  Span span_, open_, close_;
  std::string text_;
  TokenStream stream_;
};
static_assert(sizeof(TokenTree) <= 80, "a token tree stays a few words");

struct TokenStream::Data {
  std::vector<TokenTree> trees;
  uint32_t origin = kNoOrigin;
  // Tears nested groups down without recursion, so that deep nesting cannot
  // overflow the stack when a stream is released.
  ~Data();
};

inline TokenStream::TokenStream(std::vector<TokenTree> trees, uint32_t origin) {
  if (!trees.empty() || origin != kNoOrigin)
    data_ = std::make_shared<Data>(Data{std::move(trees), origin});
}
inline size_t TokenStream::size() const { return data_ ? data_->trees.size() : 0; }
inline const TokenTree& TokenStream::operator[](size_t i) const { return data_->trees[i]; }
inline const TokenTree* TokenStream::begin() const { return data_ ? data_->trees.data() : nullptr; }
inline const TokenTree* TokenStream::end() const {
  return data_ ? data_->trees.data() + data_->trees.size() : nullptr;
}
inline uint32_t TokenStream::origin() const { return data_ ? data_->origin : kNoOrigin; }
inline std::vector<TokenTree> TokenStream::to_vector() const {
  return data_ ? data_->trees : std::vector<TokenTree>{};
}

// Builds a stream by appending trees and whole streams.
class TokenStreamBuilder {
 public:
  TokenStreamBuilder& push(TokenTree tree) {
    trees_.push_back(std::move(tree));
    return *this;
  }
  TokenStreamBuilder& append(const TokenStream& stream) {
    trees_.insert(trees_.end(), stream.begin(), stream.end());
    return *this;
  }
  TokenStreamBuilder& ident(std::string text, Span span) { return push(TokenTree::ident(std::move(text), span)); }
  TokenStreamBuilder& punct(char ch, Spacing spacing, Span span) { return push(TokenTree::punct(ch, spacing, span)); }
  // A multi-character operator such as `::` or `->`: joint characters, the last one alone.
  TokenStreamBuilder& puncts(std::string_view op, Span span);
  size_t size() const { return trees_.size(); }
  bool empty() const { return trees_.empty(); }
  std::vector<TokenTree>& trees() { return trees_; }
  TokenStream build() && { return TokenStream(std::move(trees_)); }

 private:
  std::vector<TokenTree> trees_;
};

// The span of a token sequence taken as a whole: the first tree's span joined
// with the last tree's span; the call site when the sequence is empty.
Span span_of(const TokenTree* first, const TokenTree* last_exclusive);
inline Span span_of(const TokenStream& s) { return span_of(s.begin(), s.end()); }

// Token-for-token equality of texts, spacing, delimiters and spans (origins
// are not compared). Used by round-trip checks.
bool same_tokens(const TokenStream& a, const TokenStream& b);

// The tokens as Rust source text, one space between trees where needed.
std::string to_string(const TokenStream& s);
std::string to_string(const TokenTree& t);

}  // namespace wendle::syntax

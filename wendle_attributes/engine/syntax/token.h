// The token model: token trees and token streams.
//
// A token tree is an identifier (a raw one keeps its `r#` in the text), one
// punctuation character (`is_punct_char`) that is joint to the next or alone, a literal (its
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
// Texts are immutable too: a short one is held in the tree, a long one is
// shared by every copy, so copying a tree allocates nothing. Counts are
// atomic, since trees of function-local templates are shared by threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/refcount.h"
#include "syntax/span.h"

namespace wendle::syntax {

enum class TokenKind : uint8_t { Ident, Punct, Literal, Group };
enum class Spacing : uint8_t { Alone, Joint };
enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };

inline constexpr uint32_t kNoOrigin = 0xFFFFFFFFu;

// The characters a punctuation token may hold: those of Rust's operators, and
// the `'` that starts a lifetime.
constexpr bool is_punct_char(char c) {
  switch (c) {
    case '=':
    case '<':
    case '>':
    case '!':
    case '~':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
    case '&':
    case '|':
    case '@':
    case '.':
    case ',':
    case ';':
    case ':':
    case '#':
    case '$':
    case '?':
    case '\'':
      return true;
    default:
      return false;
  }
}

class TokenTree;

class TokenStream {
 public:
  TokenStream() = default;
  explicit TokenStream(std::vector<TokenTree> trees, uint32_t origin = kNoOrigin);
  TokenStream(const TokenStream& o) noexcept : data_(o.data_) { retain(); }
  TokenStream(TokenStream&& o) noexcept : data_(o.data_) { o.data_ = nullptr; }
  TokenStream& operator=(const TokenStream& o) noexcept {
    TokenStream copy(o);
    std::swap(data_, copy.data_);
    return *this;
  }
  TokenStream& operator=(TokenStream&& o) noexcept {
    std::swap(data_, o.data_);
    return *this;
  }
  ~TokenStream() { release(); }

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
  void retain() const noexcept;
  void release() noexcept;
  Data* data_ = nullptr;  // shared, counted; null for the empty stream
};

// A token's text: up to `kInlineSize` bytes held in place, longer texts in
// one immutable block shared by every copy. Copying a short text copies a few
// words and allocates nothing.
class TokenText {
 public:
  TokenText() { inline_.size = 0; }
  explicit TokenText(std::string_view text);
  TokenText(const TokenText& o) noexcept : raw_(o.raw_) { retain(); }
  TokenText(TokenText&& o) noexcept : raw_(o.raw_) { o.inline_.size = 0; }
  TokenText& operator=(const TokenText& o) noexcept {
    TokenText copy(o);
    std::swap(raw_, copy.raw_);
    return *this;
  }
  TokenText& operator=(TokenText&& o) noexcept {
    std::swap(raw_, o.raw_);
    return *this;
  }
  ~TokenText() { release(); }

  std::string_view view() const {
    return is_heap() ? std::string_view(heap_.block->bytes, heap_.block->size)
                     : std::string_view(inline_.bytes, inline_.size);
  }

  static constexpr size_t kInlineSize = 23;

 private:
  struct Block {
    RefCount refs;
    uint32_t size;
    char bytes[1];  // `size` bytes follow
  };
  static constexpr uint8_t kHeap = 0xFF;
  bool is_heap() const { return inline_.size == kHeap; }
  void retain() const noexcept {
    if (is_heap()) heap_.block->refs.retain();
  }
  void release() noexcept;

  struct Inline {
    char bytes[kInlineSize];
    uint8_t size;  // `kHeap` when the text lives in a block
  };
  struct Heap {
    Block* block;
    char pad[kInlineSize - sizeof(Block*)];
    uint8_t tag;
  };
  struct Raw {
    unsigned char bytes[kInlineSize + 1];
  };
  union {
    Inline inline_;
    Heap heap_;
    Raw raw_;
  };
};
static_assert(sizeof(TokenText) == 24);

class TokenTree {
 public:
  static TokenTree ident(std::string_view text, Span span);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  static TokenTree literal(std::string_view text, Span span);
  static TokenTree group(Delimiter delim, TokenStream stream, Span span, Span open, Span close);
  // A new group whose whole span and both delimiters carry `span`.
  static TokenTree group(Delimiter delim, TokenStream stream, Span span) {
    return group(delim, std::move(stream), span, span, span);
  }
  // An input group whose contents the host has not sent: it has no trees
  // here, and can only go back to the host unchanged, by its origin.
  static TokenTree opaque_group(Delimiter delim, Span span, Span open, Span close) {
    TokenTree t = group(delim, TokenStream(), span, open, close);
    t.punct_ = kOpaque;
    return t;
  }

  TokenTree() : text_() {}  // an empty identifier; a placeholder to assign into
  TokenTree(const TokenTree& o);
  TokenTree(TokenTree&& o) noexcept;
  TokenTree& operator=(const TokenTree& o);
  TokenTree& operator=(TokenTree&& o) noexcept;
  ~TokenTree() { destroy_payload(); }

  TokenKind kind() const { return kind_; }
  bool is_ident() const { return kind_ == TokenKind::Ident; }
  bool is_punct() const { return kind_ == TokenKind::Punct; }
  bool is_literal() const { return kind_ == TokenKind::Literal; }
  bool is_group() const { return kind_ == TokenKind::Group; }
  bool is_ident(std::string_view text) const { return is_ident() && text_.view() == text; }
  bool is_punct(char ch) const { return is_punct() && punct_ == ch; }
  bool is_group(Delimiter d) const { return is_group() && delim_ == d; }
  bool is_opaque() const { return is_group() && punct_ == kOpaque; }

  // Identifier or literal text; a punctuation character as a one-char
  // string; empty for a group. The view lives as long as this tree.
  std::string_view text() const { return is_group() ? std::string_view() : text_.view(); }
  char punct_char() const { return punct_; }
  Spacing spacing() const { return spacing_; }
  bool is_joint() const { return spacing_ == Spacing::Joint; }
  Delimiter delimiter() const { return delim_; }
  // A group's contents; the empty stream for other trees.
  const TokenStream& stream() const { return is_group() ? group_.stream : empty_stream(); }
  Span span() const { return span_; }
  // The opening and closing delimiter spans of a group; `span()` otherwise.
  Span span_open() const { return is_group() ? group_.open : span_; }
  Span span_close() const { return is_group() ? group_.close : span_; }
  uint32_t origin() const { return origin_; }

  void set_span(Span span);
  void set_spacing(Spacing spacing);
  void set_origin(uint32_t origin) { origin_ = origin; }

 private:
  friend struct TokenStream::Data;
  struct GroupPart {
    TokenStream stream;
    Span open, close;
  };
  static const TokenStream& empty_stream();
  // What a group holds in `punct_`, which only punctuation uses otherwise.
  static constexpr char kOpaque = 1;
  void destroy_payload() noexcept {
    if (kind_ == TokenKind::Group)
      group_.~GroupPart();
    else
      text_.~TokenText();
  }
  void copy_payload(const TokenTree& o);
  void move_payload(TokenTree&& o) noexcept;

  TokenKind kind_ = TokenKind::Ident;
  Spacing spacing_ = Spacing::Alone;
  Delimiter delim_ = Delimiter::None;
  char punct_ = 0;
  uint32_t origin_ = kNoOrigin;
  Span span_;
  union {
    TokenText text_;   // every kind but Group
    GroupPart group_;  // Group
  };
};
static_assert(sizeof(TokenTree) <= 40, "a token tree stays a few words");

struct TokenStream::Data {
  std::vector<TokenTree> trees;
  uint32_t origin = kNoOrigin;
  RefCount refs;
  // Tears nested groups down without recursion, so that deep nesting cannot
  // overflow the stack when a stream is released.
  ~Data();
};

inline TokenStream::TokenStream(std::vector<TokenTree> trees, uint32_t origin) {
  if (!trees.empty() || origin != kNoOrigin) data_ = new Data{std::move(trees), origin, {}};
}
inline void TokenStream::retain() const noexcept {
  if (data_) data_->refs.retain();
}
inline void TokenStream::release() noexcept {
  if (data_ && data_->refs.release()) delete data_;
  data_ = nullptr;
}
inline size_t TokenStream::size() const { return data_ ? data_->trees.size() : 0; }
inline const TokenTree& TokenStream::operator[](size_t i) const { return data_->trees[i]; }
inline const TokenTree* TokenStream::begin() const { return data_ ? data_->trees.data() : nullptr; }
inline const TokenTree* TokenStream::end() const { return data_ ? data_->trees.data() + data_->trees.size() : nullptr; }
inline uint32_t TokenStream::origin() const { return data_ ? data_->origin : kNoOrigin; }
inline std::vector<TokenTree> TokenStream::to_vector() const { return data_ ? data_->trees : std::vector<TokenTree>{}; }

inline void TokenTree::copy_payload(const TokenTree& o) {
  if (o.kind_ == TokenKind::Group)
    new (&group_) GroupPart(o.group_);
  else
    new (&text_) TokenText(o.text_);
}
inline void TokenTree::move_payload(TokenTree&& o) noexcept {
  if (o.kind_ == TokenKind::Group)
    new (&group_) GroupPart(std::move(o.group_));
  else
    new (&text_) TokenText(std::move(o.text_));
}
inline TokenTree::TokenTree(const TokenTree& o)
    : kind_(o.kind_), spacing_(o.spacing_), delim_(o.delim_), punct_(o.punct_), origin_(o.origin_), span_(o.span_) {
  copy_payload(o);
}
inline TokenTree::TokenTree(TokenTree&& o) noexcept
    : kind_(o.kind_), spacing_(o.spacing_), delim_(o.delim_), punct_(o.punct_), origin_(o.origin_), span_(o.span_) {
  move_payload(std::move(o));
}
inline TokenTree& TokenTree::operator=(const TokenTree& o) {
  if (this != &o) {
    TokenTree copy(o);
    *this = std::move(copy);
  }
  return *this;
}
inline TokenTree& TokenTree::operator=(TokenTree&& o) noexcept {
  if (this != &o) {
    destroy_payload();
    kind_ = o.kind_;
    spacing_ = o.spacing_;
    delim_ = o.delim_;
    punct_ = o.punct_;
    origin_ = o.origin_;
    span_ = o.span_;
    move_payload(std::move(o));
  }
  return *this;
}

class TypeSubstitution;

// Builds a stream by appending trees and whole streams. A builder may carry
// a type substitution for the printer (syntax/print.h), which every builder
// the printer makes for a group's contents takes over.
class TokenStreamBuilder {
 public:
  TokenStreamBuilder() = default;
  explicit TokenStreamBuilder(const TypeSubstitution* substitution) : substitution_(substitution) {}

  // Out of line: the printers push at hundreds of places, and the copy and
  // growth code inlined at each would be most of their size.
  TokenStreamBuilder& push(const TokenTree& tree);
  TokenStreamBuilder& push(TokenTree&& tree);
  TokenStreamBuilder& append(const TokenStream& stream);
  TokenStreamBuilder& ident(std::string_view text, Span span) { return push(TokenTree::ident(text, span)); }
  TokenStreamBuilder& punct(char ch, Spacing spacing, Span span) { return push(TokenTree::punct(ch, spacing, span)); }
  // A multi-character operator such as `::` or `->`: joint characters, the last one alone.
  TokenStreamBuilder& puncts(std::string_view op, Span span);
  void reserve(size_t n) { trees_.reserve(n); }
  size_t size() const { return trees_.size(); }
  bool empty() const { return trees_.empty(); }
  std::vector<TokenTree>& trees() { return trees_; }
  TokenStream build() && { return TokenStream(std::move(trees_)); }
  const TypeSubstitution* substitution() const { return substitution_; }

 private:
  std::vector<TokenTree> trees_;
  const TypeSubstitution* substitution_ = nullptr;
};

// The span of a token sequence taken as a whole: the first tree's span joined
// with the last tree's span; the call site when the sequence is empty.
Span span_of(const TokenTree* first, const TokenTree* last_exclusive);
inline Span span_of(const TokenStream& s) { return span_of(s.begin(), s.end()); }

// Token-for-token equality of texts, spacing, delimiters and spans (origins
// are not compared). Used by round-trip checks.
bool same_tokens(const TokenStream& a, const TokenStream& b);
// Equality of kinds, texts, spacing and delimiters, spans and origins aside:
// what lexing printed tokens again must give back.
bool same_texts(const TokenStream& a, const TokenStream& b);

// The tokens as Rust source text, one space between trees where needed.
std::string to_string(const TokenStream& s);
std::string to_string(const TokenTree& t);

}  // namespace wendle::syntax

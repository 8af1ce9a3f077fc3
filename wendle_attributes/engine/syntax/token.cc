/*
 * Implements the storage behind token trees and streams, along with comparing them and printing
 * them as text. A tree holds either a text or a group's stream in one union, with `kind_` telling
 * which, so the two must change together. Long texts and stream contents live in counted blocks
 * that copies share, and the last holder frees them. Setters that change a tree clear its origin,
 * since it no longer equals the input tree of that index. Comparison and printing recurse through
 * nested groups.
 */
#include "syntax/token.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace wendle::syntax {

// With groups nested 100 deep, the first 64 destructors run inside one another; the next finds
// `depth` at 64 and frees the rest in its loop.
TokenStream::Data::~Data() {
  // Up to a modest depth nested streams are released by plain recursion.
  // Below that, streams of groups that only this one holds are taken over
  // into a work list and released there, one level at a time, so that each
  // release frees a stream whose groups are already emptied; a stream still
  // shared elsewhere only loses one count.
  static constexpr int kRecursionDepth = 64;
  thread_local int depth = 0;
  if (depth < kRecursionDepth) {
    ++depth;
    // Cleared by hand while `depth` is raised. Left to the implicit member destruction, which runs
    // after this body, the nested destructors would not be counted.
    trees.clear();
    --depth;
    return;
  }
  std::vector<Data*> pending;
  auto take_children = [&pending](std::vector<TokenTree>& trees) {
    for (TokenTree& t : trees)
      if (t.kind_ == TokenKind::Group && t.group_.stream.data_) {
        pending.push_back(t.group_.stream.data_);
        // The reference now belongs to `pending`; a handle left set would release it a second
        // time.
        t.group_.stream.data_ = nullptr;
      }
  };
  take_children(trees);
  while (!pending.empty()) {
    Data* d = pending.back();
    pending.pop_back();
    // Children may be taken only after this was the last reference, or other holders would see
    // their groups emptied.
    if (!d->refs.release()) continue;
    take_children(d->trees);
    delete d;  // its groups are emptied, so this does not descend
  }
}

// Up to 23 bytes stay in place, so the stored size cannot equal the `kHeap` mark of 0xFF; a text
// of 24 bytes gets a block.
TokenText::TokenText(std::string_view text) {
  if (text.size() <= kInlineSize) {
    std::memcpy(inline_.bytes, text.data(), text.size());
    inline_.size = static_cast<uint8_t>(text.size());
    return;
  }
  // `operator new` reports a failure as every other allocation does; this
  // file may be compiled without exceptions, where `throw` is not allowed.
  auto* b = static_cast<Block*>(::operator new(offsetof(Block, bytes) + text.size()));
  new (&b->refs) RefCount();
  b->size = static_cast<uint32_t>(text.size());
  std::memcpy(b->bytes, text.data(), text.size());
  heap_.block = b;
  // The tag shares the last byte with `inline_.size`, which is where `is_heap` looks.
  heap_.tag = kHeap;
}

void TokenText::release() noexcept {
  if (is_heap() && heap_.block->refs.release()) ::operator delete(heap_.block);
}

const TokenStream& TokenTree::empty_stream() {
  static const TokenStream kEmpty;
  return kEmpty;
}

TokenTree TokenTree::ident(std::string_view text, Span span) {
  TokenTree t;
  t.kind_ = TokenKind::Ident;
  t.text_ = TokenText(text);
  t.span_ = span;
  return t;
}

// The character is stored twice: `punct_` for quick comparison, and a one-byte text so that
// `text()` can return a view into the tree.
TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree t;
  t.kind_ = TokenKind::Punct;
  t.punct_ = ch;
  t.text_ = TokenText(std::string_view(&ch, 1));
  t.spacing_ = spacing;
  t.span_ = span;
  return t;
}

TokenTree TokenTree::literal(std::string_view text, Span span) {
  TokenTree t;
  t.kind_ = TokenKind::Literal;
  t.text_ = TokenText(text);
  t.span_ = span;
  return t;
}

TokenTree TokenTree::group(Delimiter delim, TokenStream stream, Span span, Span open, Span close) {
  TokenTree t;
  // A default tree holds a text, which has to be destroyed before the group is constructed in the
  // same union storage.
  t.text_.~TokenText();
  t.kind_ = TokenKind::Group;
  new (&t.group_) GroupPart{std::move(stream), open, close};
  t.delim_ = delim;
  t.span_ = span;
  return t;
}

// A group's delimiters take the new span too, but the trees inside keep theirs.
void TokenTree::set_span(Span span) {
  span_ = span;
  if (is_group()) group_.open = group_.close = span;
  origin_ = kNoOrigin;
}

void TokenTree::set_spacing(Spacing spacing) {
  // Setting the spacing a tree already has is no change, so its origin survives.
  if (spacing_ == spacing) return;
  spacing_ = spacing;
  origin_ = kNoOrigin;
}

TokenStreamBuilder& TokenStreamBuilder::push(const TokenTree& tree) {
  trees_.push_back(tree);
  return *this;
}

TokenStreamBuilder& TokenStreamBuilder::push(TokenTree&& tree) {
  trees_.push_back(std::move(tree));
  return *this;
}

TokenStreamBuilder& TokenStreamBuilder::append(const TokenStream& stream) {
  trees_.insert(trees_.end(), stream.begin(), stream.end());
  return *this;
}

// `..=` becomes `.` joint, `.` joint, `=` alone; an empty `op` adds nothing.
TokenStreamBuilder& TokenStreamBuilder::puncts(std::string_view op, Span span) {
  for (size_t i = 0; i < op.size(); ++i) punct(op[i], i + 1 < op.size() ? Spacing::Joint : Spacing::Alone, span);
  return *this;
}

Span span_of(const TokenTree* first, const TokenTree* last_exclusive) {
  if (first == last_exclusive) return Span::call_site();
  // For a first tree with span {1, 2} and a last with {5, 6} this gives {1, 6}. If either is the
  // call site, `join` returns the first tree's span.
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
      return a.delimiter() == b.delimiter() && a.span_open() == b.span_open() && a.span_close() == b.span_close() &&
             same_tokens(a.stream(), b.stream());
  }
  return false;
}

bool same_tokens(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_tree(a[i], b[i])) return false;
  return true;
}

bool same_texts(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TokenTree &x = a[i], &y = b[i];
    if (x.kind() != y.kind() || x.text() != y.text() || x.spacing() != y.spacing()) return false;
    if (x.is_group() && (x.delimiter() != y.delimiter() || !same_texts(x.stream(), y.stream()))) return false;
  }
  return true;
}

static void write_tree(std::string& out, const TokenTree& t);

// `out` holds all text written so far, not just this stream's, so the test on its last character
// also sees the delimiter that opened the enclosing group. `f(x)` prints as `f (x)`: a space
// before the group, none after `(`. A joint character suppresses the next space, which holds `->`
// together.
static void write_stream(std::string& out, const TokenStream& s) {
  bool joint = false;
  for (const TokenTree& t : s) {
    if (!out.empty() && !joint && out.back() != ' ' && out.back() != '(' && out.back() != '[' && out.back() != '{')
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
      // Indexed by `Delimiter`, so the entries must stay in the order of that enum. Invisible
      // delimiters print as nothing: a group of `1 + 1` followed by `* 3` reads `1 + 1 * 3`.
      static constexpr const char* kOpen[] = {"(", "{", "[", ""};
      static constexpr const char* kClose[] = {")", "}", "]", ""};
      auto d = static_cast<int>(t.delimiter());
      out += kOpen[d];
      // Braces are padded on both sides when they hold something, giving `{ x }` but `{}`.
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

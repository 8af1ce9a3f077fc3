// Encoding of the boundary's buffers (the format is in buffer.h): the
// buffer itself, the order of input trees, and the writers of requests,
// responses, needs and errors. Decoding is in buffer.cc.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "abi/buffer.h"

namespace wendle::abi {

using syntax::Span;
using syntax::TokenKind;
using syntax::TokenStream;
using syntax::TokenTree;

// ---------------------------------------------------------------------------
// Buffer

void Buffer::grow(size_t n) {
  size_t want = cap_ ? cap_ * 2 : 4096;
  while (want - size_ < n) want *= 2;
  void* p = std::realloc(data_, want);
  if (!p) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(p);
  cap_ = want;
}

void Buffer::put_bytes(const void* p, size_t n) {
  if (n) std::memcpy(data_ + size_, p, n);
  size_ += n;
}

// ---------------------------------------------------------------------------
// The order of input trees

namespace {

// Visits every tree of `s` in preorder: a tree, then the trees inside it
// (when `visit` returns true for a group), then the trees after it. Without
// recursion.
//
// Input trees are numbered in this order over the argument stream and then
// the item stream, and this walk is the one definition of it on the engine's
// side: the encoder writes a request's records in it, so that the decoder,
// which numbers records as it reads them, numbers the trees in it, and
// `input_trees` lists them in it. The glue numbers the trees it sends in the
// same order (`Request::walk` in wendle_attributes/src/bridge.rs).
template <class Visit>
void walk_preorder(const TokenStream& s, Visit&& visit) {
  struct Range {
    const TokenTree* it;
    const TokenTree* end;
  };
  std::vector<Range> stack;
  stack.reserve(32);
  stack.push_back({s.begin(), s.end()});
  while (!stack.empty()) {
    Range& top = stack.back();
    if (top.it == top.end) {
      stack.pop_back();
      continue;
    }
    const TokenTree& t = *top.it++;
    if (visit(t) && t.is_group()) stack.push_back({t.stream().begin(), t.stream().end()});  // `top` is dead now
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Encoding

namespace {

// Raw little-endian writes into room that the caller has reserved.
inline uint8_t* put32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 4);
  } else {
    p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16), p[3] = static_cast<uint8_t>(v >> 24);
  }
  return p + 4;
}
inline uint8_t* put_span(uint8_t* p, Span s) { return put32(put32(p, s.lo), s.hi); }

void put_header(Buffer& b, Kind kind) {
  b.reserve_more(kHeaderSize);
  b.put_bytes(kMagic, 4);
  b.put_u8(static_cast<uint8_t>(kVersion));
  b.put_u8(static_cast<uint8_t>(kVersion >> 8));
  b.put_u8(static_cast<uint8_t>(kind));
  b.put_u8(0);
}

uint32_t checked_count(size_t n) {
  if (n >= syntax::kNoOrigin) throw std::length_error("token stream too long for the buffer");
  return static_cast<uint32_t>(n);
}

// The most bytes one record (without a group's children) can take.
inline size_t record_bound(const TokenTree& t) { return t.is_ident() || t.is_literal() ? 13 + t.text().size() : 30; }

// Writes `s` in preorder: everything in it, or with `Walk::Shallow` its
// trees with the groups among them as `Opaque` records. `by_origin` writes a
// tree with an origin as `Ref` and a new group around an input stream as
// `GroupWithStreamRef` (responses); `number(t)` sees every tree written as a
// record of its own (requests, which number them).
template <class Number>
void put_stream(Buffer& b, const TokenStream& s, bool by_origin, Walk walk, Number&& number) {
  b.reserve_more(4);
  put32(b.append(4), checked_count(s.size()));
  walk_preorder(s, [&](const TokenTree& t) {
    b.reserve_more(record_bound(t));
    uint8_t* const start = b.data() + b.size();
    uint8_t* p = start;
    bool inside = false;
    if (by_origin && t.origin() != syntax::kNoOrigin) {
      *p++ = static_cast<uint8_t>(Tag::Ref);
      p = put32(p, t.origin());
      b.append(static_cast<size_t>(p - start));
      return false;
    }
    number(t);
    switch (t.kind()) {
      case TokenKind::Ident:
      case TokenKind::Literal: {
        std::string_view text = t.text();
        *p++ = static_cast<uint8_t>(t.is_ident() ? Tag::Ident : Tag::Literal);
        p = put_span(p, t.span());
        p = put32(p, checked_count(text.size()));
        std::memcpy(p, text.data(), text.size());
        p += text.size();
        break;
      }
      case TokenKind::Punct:
        *p++ = static_cast<uint8_t>(Tag::Punct);
        *p++ = static_cast<uint8_t>(t.punct_char());
        *p++ = t.is_joint() ? 1 : 0;
        p = put_span(p, t.span());
        break;
      case TokenKind::Group: {
        // An opaque group has no contents here to write: it goes back by its origin only.
        if (t.is_opaque()) throw std::logic_error("an opaque group lost its origin");
        const TokenStream& inner = t.stream();
        bool stream_ref = by_origin && inner.origin() != syntax::kNoOrigin;
        bool opaque = walk == Walk::Shallow;
        *p++ = static_cast<uint8_t>(stream_ref ? Tag::GroupWithStreamRef : opaque ? Tag::Opaque : Tag::Group);
        *p++ = static_cast<uint8_t>(t.delimiter());
        p = put_span(p, t.span());
        p = put_span(p, t.span_open());
        p = put_span(p, t.span_close());
        if (!opaque) p = put32(p, stream_ref ? inner.origin() : checked_count(inner.size()));
        inside = !stream_ref && !opaque;
        break;
      }
    }
    b.append(static_cast<size_t>(p - start));
    return inside;
  });
}

void put_stream(Buffer& b, const TokenStream& s, bool by_origin) {
  put_stream(b, s, by_origin, Walk::Deep, [](const TokenTree&) {});
}

}  // namespace

RequestWriter::RequestWriter(uint32_t span_count, const TokenStream& args, const TokenStream& item, Walk walk) {
  put_header(buf_, Kind::Request);
  buf_.reserve_more(8);
  put32(buf_.append(4), span_count);
  size_t main_at = buf_.size();
  buf_.append(4);
  write_stream(args, walk);
  write_stream(item, walk);
  put32(buf_.data() + main_at, checked_count(buf_.size() - main_at - 4));
}

void RequestWriter::write_stream(const TokenStream& s, Walk walk) {
  put_stream(buf_, s, false, walk, [&](const TokenTree& t) {
    inputs_.push_back(t);
    inputs_.back().set_origin(checked_count(inputs_.size() - 1));
    sent_.push_back(walk == Walk::Deep || !t.is_group());
  });
}

bool RequestWriter::add_section(uint32_t group, Walk walk) {
  if (group >= inputs_.size() || sent_[group]) return false;
  sent_[group] = true;
  TokenStream contents = inputs_[group].stream();
  buf_.reserve_more(12);
  put32(buf_.append(4), group);
  put32(buf_.append(4), checked_count(inputs_.size()));
  size_t length_at = buf_.size();
  buf_.append(4);
  write_stream(contents, walk);
  put32(buf_.data() + length_at, checked_count(buf_.size() - length_at - 4));
  return true;
}

Buffer encode_request(uint32_t span_count, const TokenStream& args, const TokenStream& item) {
  return RequestWriter(span_count, args, item, Walk::Deep).take();
}

Buffer encode_response(const TokenStream& tokens, Encoding encoding) {
  Buffer b;
  put_header(b, Kind::Tokens);
  put_stream(b, tokens, encoding == Encoding::ByOrigin);
  return b;
}

Buffer encode_need(std::span<const Need> needs) {
  Buffer b;
  put_header(b, Kind::Need);
  b.reserve_more(4 + needs.size() * 5);
  put32(b.append(4), checked_count(needs.size()));
  for (const Need& n : needs) {
    put32(b.append(4), n.group);
    b.put_u8(static_cast<uint8_t>(n.walk));
  }
  return b;
}

Buffer encode_error(std::string_view message) {
  Buffer b;
  put_header(b, Kind::Error);
  b.reserve_more(4 + message.size());
  put32(b.append(4), checked_count(message.size()));
  b.put_bytes(message.data(), message.size());
  return b;
}

std::vector<TokenTree> input_trees(const TokenStream& args, const TokenStream& item) {
  std::vector<TokenTree> out;
  auto number = [&](const TokenTree& t) {
    out.push_back(t);
    out.back().set_origin(static_cast<uint32_t>(out.size() - 1));
    return true;
  };
  walk_preorder(args, number);
  walk_preorder(item, number);
  return out;
}

}  // namespace wendle::abi

// The flat buffer that carries tokens across the C boundary.
//
// All integers are little-endian. A buffer opens with an 8-byte header: the
// magic `WNDL`, a u16 format version, a u8 kind and a zero byte. The body of
//
//   a request         is  span count (u32), main length (u32: the bytes of the
//                         two streams that follow), the argument stream, the
//                         item stream, then sections up to the end;
//   a token response  is  one stream;
//   a need response   is  a count (u32) and that many entries: an opaque
//                         group's number (u32) and how to walk it (u8: 0 its
//                         trees, with the groups among them opaque; 1 all of it);
//   an error response is  a message: length (u32) and UTF-8 bytes.
//
// A stream is a tree count (u32) followed by that many records. A record is a
// tag byte and its fields; a span is two u32 ids (lo, hi), both 0xFFFFFFFF for
// the call site:
//
//   Ident    span, text length (u32), text (with `r#` when raw)
//   Punct    character (u8), spacing (0 alone, 1 joint), span
//   Literal  span, text length (u32), text as written
//   Group    delimiter (0 paren, 1 brace, 2 bracket, 3 none), span, open span,
//            close span, tree count (u32), the children's records
//   Opaque             delimiter, span, open span, close span: an input group
//                      whose contents are not sent (yet)
//   Ref                origin (u32): input tree #origin, re-emitted as it was
//   GroupWithStreamRef delimiter, span, open span, close span, origin (u32): a
//                      new group around input group #origin's contents
//
// `Opaque` appears only in requests, the last two only in responses.
//
// Input trees are numbered in the order of their records: preorder over the
// argument stream, then the item stream, then each section. A section is what
// a host sends when the engine asks for an opaque group's contents: the
// group's number (u32), the number of the section's first tree (u32), the
// stream's length in bytes (u32) and the stream. The host walks only what the
// engine reads: it sends groups opaque, and when the engine answers with a
// need response, it appends a section for each group named there, in that
// order, and calls again with the grown request. Decoding a request sets
// every tree's origin to its number and every group's stream origin to the
// group's number, so trees that reach the output unchanged go back as `Ref`;
// an opaque group can go back in no other way.
// A new invisible group is flattened by the compiler, so an invisible group
// must reach the output unchanged (as a `Ref`) to keep its meaning.
//
// Decoding validates everything (bounds, tags, counts, delimiters, spacing,
// punctuation characters, UTF-8 texts, span ids, origins, sections, trailing
// bytes) and gives an error value for any malformed buffer. A count is checked against
// the bytes left after the trees that enclosing groups still owe, so what the
// decoder reserves stays proportional to the buffer's size. It runs without
// recursion and stops at nesting deeper than `kMaxDepth` (counted across
// sections, a section's trees as deep as the group they fill), which bounds every
// recursive walk of the decoded trees: a request that nests deeper decodes to
// the span of a group too deep, which the entry reports as a compile error
// there, and a response that does is malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/error.h"
#include "syntax/token.h"

namespace wendle::abi {

inline constexpr uint8_t kMagic[4] = {'W', 'N', 'D', 'L'};
inline constexpr uint16_t kVersion = 2;
inline constexpr size_t kHeaderSize = 8;
// Above what rustc accepts where the engine parses (10,585 nested
// parenthesised types in a parameter, 2,420 nested patterns, 1,188 nested
// parentheses in an expression) and deeper than rustc's own thread takes
// nested groups in an attribute (about 11,000); `wendle_stack_bytes` is the
// stack a call needs at this depth.
inline constexpr size_t kMaxDepth = 16384;

enum class Kind : uint8_t { Request = 1, Tokens = 2, Error = 3, Need = 4 };
enum class Tag : uint8_t { Ident = 1, Punct = 2, Literal = 3, Group = 4, Ref = 5, GroupWithStreamRef = 6, Opaque = 7 };

// How a response refers to input trees.
enum class Encoding : uint8_t {
  ByOrigin,  // a tree with an origin as `Ref`, a new group around an input stream as `GroupWithStreamRef`
  Full,      // every tree as a full record
};

// An encoded buffer in memory from `malloc`, so that it can be handed across
// the C boundary and freed there with `free`.
class Buffer {
 public:
  Buffer() = default;
  Buffer(Buffer&& o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_) {
    o.data_ = nullptr;
    o.size_ = o.cap_ = 0;
  }
  Buffer& operator=(Buffer&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(cap_, o.cap_);
    return *this;
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { std::free(data_); }

  const uint8_t* data() const { return data_; }
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  // Gives up ownership; the caller frees the memory with `free`.
  uint8_t* release() {
    uint8_t* d = data_;
    data_ = nullptr;
    size_ = cap_ = 0;
    return d;
  }

  // Makes room for `n` more bytes (throws `std::bad_alloc` when it cannot).
  void reserve_more(size_t n) {
    if (cap_ - size_ < n) grow(n);
  }
  // Appends without checking capacity; call `reserve_more` first.
  void put_u8(uint8_t v) { data_[size_++] = v; }
  void put_bytes(const void* p, size_t n);
  // Counts `n` more bytes as written and returns where they start.
  uint8_t* append(size_t n) {
    uint8_t* p = data_ + size_;
    size_ += n;
    return p;
  }

 private:
  void grow(size_t n);

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

// How a host writes a stream into a request: its trees with the groups among
// them opaque, or everything in it.
enum class Walk : uint8_t { Shallow = 0, Deep = 1 };

// An opaque group whose contents the engine asks for, and how to walk them.
struct Need {
  uint32_t group = 0;
  Walk walk = Walk::Deep;
};

struct Request {
  uint32_t span_count = 0;
  syntax::TokenStream args;
  syntax::TokenStream item;
  uint32_t tree_count = 0;  // input trees over both streams
  // Set when groups nest deeper than `kMaxDepth`: the span of one that does.
  // The streams are empty then; the answer is a compile error there.
  std::optional<syntax::Span> too_deep;
};

// A decoded response: tokens, the groups the engine needs to see, or its
// error message.
struct Response {
  syntax::TokenStream tokens;
  std::vector<Need> needs;
  std::optional<std::string> error;
};

// A request as a host writes it over the rounds of one call: both streams,
// then a section for each group the engine asked for. Origins of the trees
// written are ignored: every tree is a full record.
class RequestWriter {
 public:
  RequestWriter(uint32_t span_count, const syntax::TokenStream& args, const syntax::TokenStream& item, Walk walk);
  // Appends a section with the contents of input tree #group, an opaque group
  // of the request so far; false (and nothing written) when it is not one.
  bool add_section(uint32_t group, Walk walk);
  const Buffer& buffer() const { return buf_; }
  Buffer take() && { return std::move(buf_); }
  // The input trees in the order of their numbers, as the host holds them:
  // the table that responses index, opaque groups with their contents.
  const std::vector<syntax::TokenTree>& inputs() const { return inputs_; }

 private:
  void write_stream(const syntax::TokenStream& s, Walk walk);

  Buffer buf_;
  std::vector<syntax::TokenTree> inputs_;
  std::vector<bool> sent_;  // by tree number: an opaque group whose section is written
};

// Encodes a request with every tree in full.
Buffer encode_request(uint32_t span_count, const syntax::TokenStream& args, const syntax::TokenStream& item);
syntax::Result<Request> decode_request(std::span<const uint8_t> bytes);

Buffer encode_response(const syntax::TokenStream& tokens, Encoding encoding = Encoding::ByOrigin);
Buffer encode_need(std::span<const Need> needs);
Buffer encode_error(std::string_view message);
// Decodes a response to a request with `span_count` spans whose input trees,
// in preorder, are `inputs` (see `input_trees`).
syntax::Result<Response> decode_response(std::span<const uint8_t> bytes, uint32_t span_count,
                                         std::span<const syntax::TokenTree> inputs);

// The input trees of a request in preorder over both streams: the table that
// `Ref` and `GroupWithStreamRef` index.
std::vector<syntax::TokenTree> input_trees(const syntax::TokenStream& args, const syntax::TokenStream& item);

}  // namespace wendle::abi

// A host's half of the buffer codec: writing requests over the rounds of one
// call and decoding the engine's responses, as the macro's glue does in Rust.
// The CLI, the tests, the fuzz targets and the benchmarks drive the engine's
// C entry with it; the proc-macro never compiles it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "abi/buffer.h"
#include "syntax/error.h"
#include "syntax/token.h"

namespace wendle::tools {

// A request as a host writes it over the rounds of one call: both streams,
// then a section for each group the engine asked for. Origins of the trees
// written are ignored: every tree is a full record.
class RequestWriter {
 public:
  RequestWriter(uint32_t span_count, const syntax::TokenStream& args, const syntax::TokenStream& item, abi::Walk walk);
  // Appends a section with the contents of input tree #group, an opaque group
  // of the request so far; false (and nothing written) when it is not one.
  bool add_section(uint32_t group, abi::Walk walk);
  const abi::Buffer& buffer() const { return buf_; }
  abi::Buffer take() && { return std::move(buf_); }
  // The input trees in the order of their numbers, as the host holds them:
  // the table that responses index, opaque groups with their contents.
  const std::vector<syntax::TokenTree>& inputs() const { return inputs_; }

 private:
  void write_stream(const syntax::TokenStream& s, abi::Walk walk);

  abi::Buffer buf_;
  std::vector<syntax::TokenTree> inputs_;
  // By tree number: an opaque group whose section is written. A byte each:
  // `vector<bool>`'s bit iterators cost more to compile than they save.
  std::vector<uint8_t> sent_;
};

// Encodes a request with every tree in full.
abi::Buffer encode_request(uint32_t span_count, const syntax::TokenStream& args, const syntax::TokenStream& item);

// A decoded response: tokens, the groups the engine needs to see, or its
// error message.
struct Response {
  syntax::TokenStream tokens;
  std::vector<abi::Need> needs;
  std::optional<std::string> error;
};

// Decodes a response to a request with `span_count` spans whose input trees,
// in preorder, are `inputs` (see `input_trees`).
syntax::Result<Response> decode_response(std::span<const uint8_t> bytes, uint32_t span_count,
                                         std::span<const syntax::TokenTree> inputs);

// The input trees of a request in preorder over both streams: the table that
// `Ref` and `GroupWithStreamRef` index.
std::vector<syntax::TokenTree> input_trees(const syntax::TokenStream& args, const syntax::TokenStream& item);

}  // namespace wendle::tools

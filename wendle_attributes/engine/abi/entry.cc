#include "abi/entry.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "abi/buffer.h"
#include "front/instrument.h"

namespace wendle::abi {
namespace {

// Runs `make` and hands its buffer out; every exception becomes an error
// response, so none reaches the host.
template <class F>
int32_t hand_out(uint8_t** out, size_t* out_len, F make) noexcept {
  if (!out || !out_len) return 1;
  *out = nullptr;
  *out_len = 0;
  Buffer b;
  try {
    b = make();
  } catch (const std::exception& e) {
    // Building the message allocates and may throw too; since the function is `noexcept`, an
    // exception escaping here would terminate the process instead of returning 1.
    try {
      b = encode_error(std::string("internal error in the engine: ") + e.what());
    } catch (...) {
      return 1;
    }
  } catch (...) {
    try {
      b = encode_error("internal error in the engine");
    } catch (...) {
      return 1;
    }
  }
  *out_len = b.size();
  *out = b.release();
  return 0;
}

syntax::Result<Request> decode(const uint8_t* in, size_t in_len) {
  if (!in && in_len) return syntax::Error("malformed buffer: null input", syntax::Span::call_site());
  return decode_request({in, in ? in_len : 0});
}

// The item with its top-level trees turned into new records: groups around
// their unchanged input contents, leaves in full.
syntax::TokenStream renew_top_level(const syntax::TokenStream& item) {
  std::vector<syntax::TokenTree> trees = item.to_vector();
  // Only the tree's own origin is cleared. A group's stream origin stays, which lets the
  // `ByOrigin` encoding write a `GroupWithStreamRef` instead of a `Ref`.
  for (syntax::TokenTree& t : trees) t.set_origin(syntax::kNoOrigin);
  return syntax::TokenStream(std::move(trees));
}

}  // namespace
}  // namespace wendle::abi

extern "C" {

uint32_t wendle_abi_version(void) noexcept { return wendle::abi::kVersion; }

int32_t wendle_expand(const uint8_t* in, size_t in_len, uint8_t** out, size_t* out_len) noexcept {
  using namespace wendle;
  return abi::hand_out(out, out_len, [&] {
    auto req = abi::decode(in, in_len);
    if (!req) return abi::encode_error(req.error().message());
    if (req->too_deep) {
      syntax::Error deep("nesting too deep: more than " + std::to_string(abi::kMaxDepth) + " nested groups",
                         *req->too_deep);
      return abi::encode_response(front::render_error(deep));
    }
    front::Expansion e = front::instrument_call(req->args, req->item);
    if (e.open.empty()) return abi::encode_response(e.tokens);
    std::vector<abi::Need> needs;
    needs.reserve(e.open.size());
    for (const front::Opening& o : e.open) needs.push_back({o.group, o.whole ? abi::Walk::Deep : abi::Walk::Shallow});
    return abi::encode_need(needs);
  });
}

int32_t wendle_roundtrip(const uint8_t* in, size_t in_len, uint32_t mode, uint8_t** out, size_t* out_len) noexcept {
  using namespace wendle;
  return abi::hand_out(out, out_len, [&] {
    auto req = abi::decode(in, in_len);
    if (!req) return abi::encode_error(req.error().message());
    if (req->too_deep) return abi::encode_error("groups nested too deeply");
    switch (mode) {
      case WENDLE_ROUNDTRIP_FULL:
        return abi::encode_response(req->item, abi::Encoding::Full);
      case WENDLE_ROUNDTRIP_REFS:
        return abi::encode_response(req->item, abi::Encoding::ByOrigin);
      case WENDLE_ROUNDTRIP_STREAMS:
        return abi::encode_response(abi::renew_top_level(req->item), abi::Encoding::ByOrigin);
    }
    return abi::encode_error("unknown round-trip mode " + std::to_string(mode));
  });
}

// About three times the most that input at the bounds takes with the engine
// built at -O1, as build.rs builds it: 65,520 `&` of a reference type take
// 22 MB with g++ 12 and 21 MB with clang 14; 16,383 parentheses around a
// field value 11.5 MB (tests/cpp/deep_nesting_test.cc prints the figures).
size_t wendle_stack_bytes(void) noexcept { return size_t{64} << 20; }

void wendle_free(uint8_t* buf, size_t) noexcept { std::free(buf); }

}  // extern "C"

/*
 * Plays the host's side of one expansion. The request starts with both token streams, and each
 * round sends the whole buffer and decodes the answer against the trees written so far. A request
 * for more groups grows that same buffer, so tree numbers from earlier rounds stay valid.
 */
#include "tools/support/host.h"

#include <algorithm>

#include "abi/entry.h"

namespace wendle::tools {

using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

namespace {

// One more than the largest span id in the streams: the span count of a
// request whose spans keep their ids.
uint32_t span_count(const TokenStream& s, uint32_t n = 0) {
  auto take = [&](Span sp) {
    // The call-site id is a marker the decoder accepts outside the range, so it must not raise the
    // count. A largest id of 6 gives 7.
    if (sp.lo != Span::kCallSiteId) n = std::max(n, sp.lo + 1);
    if (sp.hi != Span::kCallSiteId) n = std::max(n, sp.hi + 1);
  };
  for (const TokenTree& t : s) {
    take(t.span());
    if (!t.is_group()) continue;
    take(t.span_open());
    take(t.span_close());
    n = span_count(t.stream(), n);
  }
  return n;
}

}  // namespace

HostCall call_engine(const TokenStream& args, const TokenStream& item, abi::Walk walk) {
  uint32_t spans = span_count(item, span_count(args));
  RequestWriter request(spans, args, item, walk);
  HostCall call;
  for (call.rounds = 1;; ++call.rounds) {
    const abi::Buffer& b = request.buffer();
    uint8_t* out = nullptr;
    size_t out_len = 0;
    if (wendle_expand(b.data(), b.size(), &out, &out_len) != 0) {
      call.error = "the engine could not answer";
      return call;
    }
    auto response = decode_response({out, out_len}, spans, request.inputs());
    // Freed before the result is examined, so each return below leaves nothing to release.
    wendle_free(out, out_len);
    if (!response.ok()) {
      call.error = response.error().message();
      return call;
    }
    // The decoder rejects an empty need list, so no needs means a final answer: tokens or an
    // error.
    if (response->needs.empty()) {
      call.tokens = std::move(response->tokens);
      call.error = std::move(response->error);
      return call;
    }
    if (call.rounds == kMaxRounds) {
      call.error = "the engine asked for more rounds than allowed";
      return call;
    }
    for (const abi::Need& need : response->needs) {
      // Also fails for a group whose contents were already sent.
      if (!request.add_section(need.group, need.walk)) {
        call.error = "the engine asked for tree #" + std::to_string(need.group) + ", not an opaque group";
        return call;
      }
    }
  }
}

}  // namespace wendle::tools

// libFuzzer target over the whole expansion: the input is the argument text
// and the item text separated by the first NUL byte (an input without one is
// the item alone). Both are lexed; the macro must give output, never crash.
//
// The same streams then go through the C entry as the macro's glue sends
// them: with every tree sent, and with groups opaque and opened round by
// round as the engine asks. Both must give the direct expansion's tokens and
// spans, and the same error state.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "front/instrument.h"
#include "syntax/lexer.h"
#include "tools/support/host.h"
#include "tools/support/layout.h"

namespace {

using namespace wendle;

std::string describe(const tools::HostCall& call) {
  return call.error ? "error \"" + *call.error + "\"" : std::to_string(call.tokens.size()) + " trees";
}

void require_same(const tools::HostCall& deep, const tools::HostCall& shallow, const syntax::TokenStream& direct) {
  const char* what = nullptr;
  if (deep.error != shallow.error)
    what = "the walks end in different error states";
  else if (!syntax::same_tokens(deep.tokens, shallow.tokens))
    what = "groups sent opaque give other tokens than every tree sent";
  else if (!deep.error && !syntax::same_tokens(deep.tokens, direct))
    what = "the C entry gives other tokens than the direct expansion";
  if (!what) return;
  std::fprintf(stderr, "expand_fuzz: %s\n  deep: %s in %d rounds\n  shallow: %s in %d rounds\n", what,
               describe(deep).c_str(), deep.rounds, describe(shallow).c_str(), shallow.rounds);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view args_text, item_text = input;
  if (size_t nul = input.find('\0'); nul != std::string_view::npos) {
    args_text = input.substr(0, nul);
    item_text = input.substr(nul + 1);
  }
  syntax::SourceMap map;
  auto args = syntax::lex(args_text, map);
  auto item = syntax::lex(item_text, map);
  if (!args.ok() || !item.ok()) return 0;
  syntax::TokenStream out = front::instrument(args.value(), item.value());
  (void)tools::layout(out);
  tools::HostCall deep = tools::call_engine(args.value(), item.value(), abi::Walk::Deep);
  tools::HostCall shallow = tools::call_engine(args.value(), item.value(), abi::Walk::Shallow);
  require_same(deep, shallow, out);
  return 0;
}

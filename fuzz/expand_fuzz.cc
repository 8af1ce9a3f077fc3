// libFuzzer target over the whole expansion: the input is the argument text
// and the item text separated by the first NUL byte (an input without one is
// the item alone). Both are lexed; the macro must give output, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "front/instrument.h"
#include "syntax/lexer.h"
#include "tools/support/layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view args_text, item_text = input;
  if (size_t nul = input.find('\0'); nul != std::string_view::npos) {
    args_text = input.substr(0, nul);
    item_text = input.substr(nul + 1);
  }
  wendle::syntax::SourceMap map;
  auto args = wendle::syntax::lex(args_text, map);
  auto item = wendle::syntax::lex(item_text, map);
  if (!args.ok() || !item.ok()) return 0;
  wendle::syntax::TokenStream out = wendle::front::instrument(args.value(), item.value());
  (void)wendle::tools::layout(out);
  return 0;
}

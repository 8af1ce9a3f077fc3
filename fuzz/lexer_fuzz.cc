// libFuzzer target for the lexer: any bytes must lex to tokens or to an
// error, never crash; what lexes must have sane spans and print back to
// text that lexes to the same trees.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "syntax/lexer.h"

namespace {

using namespace wendle::syntax;

bool before(SourcePos a, SourcePos b) { return a.line < b.line || (a.line == b.line && a.col <= b.col); }

void check_spans(const TokenStream& s, const SourceMap& map) {
  for (const TokenTree& t : s) {
    for (Span sp : {t.span(), t.span_open(), t.span_close()})
      if (sp.hi >= map.size() || !before(map.start(sp), map.end(sp))) std::abort();
    if (t.is_group()) check_spans(t.stream(), map);
  }
}

// Source text has its CRLF pairs turned into LF once, as rustc does, so a
// literal lexed from CR CR LF keeps a CR LF, which the printed text would
// lose to that same step when lexed again.
bool has_crlf(const TokenStream& s) {
  for (const TokenTree& t : s) {
    if (t.is_group() ? has_crlf(t.stream()) : t.text().find("\r\n") != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  SourceMap map;
  auto lexed = lex(input, map);
  if (!lexed.ok()) {
    for (const auto& e : lexed.error().entries())
      if (e.start.lo >= map.size()) std::abort();
    return 0;
  }
  check_spans(lexed.value(), map);
  if (has_crlf(lexed.value())) return 0;
  // A leading space keeps a printed `#!` from reading as a shebang.
  std::string printed = " " + to_string(lexed.value());
  SourceMap map2;
  auto again = lex(printed, map2);
  if (!again.ok() || !same_texts(lexed.value(), again.value())) std::abort();
  return 0;
}

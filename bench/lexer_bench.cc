// Lexer throughput, in source bytes per second, over the file named by
// WENDLE_BENCH_FILE or a generated source that mixes every kind of token.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "syntax/lexer.h"

namespace wendle::syntax {
namespace {

// Picks the text to lex, once per process, and lexes it whole in each iteration, reporting bytes
// per second. A named file that is missing or empty falls back to the generated source.
std::string lexer_bench_source() {
  if (const char* path = std::getenv("WENDLE_BENCH_FILE")) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (!ss.str().empty()) return ss.str();
  }
  std::string s;
  for (int i = 0; i < 20000; ++i) {
    std::string n = std::to_string(i);
    s += "/// Returns the `" + n + "`th entry, or \"none\".\n";
    s += "#[inline(always)]\npub(crate) fn entry_" + n +
         "<'a>(table: &'a [Option<u32>], key: usize) -> Option<&'a u32> {\n";
    // Needs more than a search for the next delimiter: the inner comment must not end the outer
    // one, and the quotes inside `r#"..."#` must not end the string.
    s += "    /* a comment /* nested */ here */ let raw = r#\"raw \"quoted\" text\"#; let c = '\\u{1F600}';\n";
    s += "    let mask = 0xFF_u32 << 2 | 0b1010 ^ 1_000; let f = 1.5e-3_f64 * 2.0;\n";
    s += "    table.get(key % table.len())?.as_ref().filter(|&&v| v >= mask && (v as f64) > f)\n";
    s += "}\n\n";
  }
  return s;
}

void BM_Lex(benchmark::State& state) {
  static const std::string source = lexer_bench_source();
  for (auto _ : state) {
    // A fresh map per iteration, because lexing adds spans to the map it is given and a shared one
    // would grow with every pass.
    SourceMap map;
    auto lexed = lex(source, map);
    if (!lexed.ok()) {
      state.SkipWithError(lexed.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(lexed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wendle::syntax

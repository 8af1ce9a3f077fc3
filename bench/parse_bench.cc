// Parser and printer throughput and memory.
//
// BM_ParsePrintCorpus parses and prints back every function item of a corpus
// of real sources (the `.rs` files under WENDLE_BENCH_CORPUS, a directory
// whose symbolic links are followed, default the Debian crate registry),
// lexed once beforehand; it reports source bytes and
// tokens per second, and peak memory per token: the most bytes live at once
// while one function is parsed and printed, over that function's tokens
// (worst function and corpus average). Functions nested in other functions
// are parsed again on their own, as --check-parse does, so the figures
// understate the rate a little.
//
// BM_ParsePrintRepeatedBody parses and prints one function whose body holds
// the same statements 1, 10 and 100 times: the time per repetition stays
// flat when the parser is linear.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "tools/support/fn_finder.h"

// Live and peak heap bytes, counted by the global allocation functions while
// `g_counting` is set (only around the memory measurement, so the other
// benchmarks of this binary pay one relaxed load per allocation).
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_live{0};
std::atomic<long> g_peak{0};

void* counted_alloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (g_counting.load(std::memory_order_relaxed)) {
    long live = g_live.fetch_add(static_cast<long>(malloc_usable_size(p))) + static_cast<long>(malloc_usable_size(p));
    if (live > g_peak.load()) g_peak.store(live);
  }
  return p;
}

void counted_free(void* p) {
  if (!p) return;
  if (g_counting.load(std::memory_order_relaxed)) g_live.fetch_sub(static_cast<long>(malloc_usable_size(p)));
  std::free(p);
}
}  // namespace

void* operator new(size_t n) { return counted_alloc(n); }
void* operator new[](size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }

namespace wendle::syntax {
namespace {

using tools::find_fn_items;
using tools::FnCandidate;

size_t count_tokens(const TokenStream& s) {
  size_t n = 0;
  for (const TokenTree& t : s) n += t.is_group() ? 2 + count_tokens(t.stream()) : 1;
  return n;
}

struct Corpus {
  size_t bytes = 0;
  size_t tokens = 0;
  std::vector<FnCandidate> functions;
  std::vector<SourceMap> maps;
};

// Files larger than this are left out, to keep the one-time lexing short.
constexpr size_t kMaxFileBytes = 256 * 1024;

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus c;
    const char* dir = std::getenv("WENDLE_BENCH_CORPUS");
    std::filesystem::path root = dir ? dir : "/usr/share/cargo/registry";
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::follow_directory_symlink, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file() && it->path().extension() == ".rs" && it->file_size() <= kMaxFileBytes &&
          it->path().string().find("/tests/ui/") == std::string::npos)
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    c.maps.reserve(files.size());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      c.maps.emplace_back();
      auto tokens = lex(ss.str(), c.maps.back());
      if (!tokens.ok()) continue;
      c.bytes += ss.str().size();
      c.tokens += count_tokens(*tokens);
      for (FnCandidate& fn : find_fn_items(*tokens, Span::call_site())) c.functions.push_back(std::move(fn));
    }
    return c;
  }();
  return c;
}

// Parses and prints one function; the position after it, or 0 when it did
// not parse.
size_t parse_print(const FnCandidate& f) {
  Arena arena;
  Cursor c(arena, f.stream, f.end_span);
  c.advance(f.start);
  auto item = parse_item_fn(c);
  if (!item.ok()) return 0;
  TokenStream printed = to_tokens(**item);
  benchmark::DoNotOptimize(printed);
  return c.position();
}

// The tokens of one function, groups counted with both delimiters.
size_t function_tokens(const FnCandidate& f, size_t end) {
  size_t n = 0;
  for (size_t i = f.start; i < end; ++i) {
    const TokenTree& t = f.stream[i];
    n += t.is_group() ? 2 + count_tokens(t.stream()) : 1;
  }
  return n;
}

void BM_ParsePrintCorpus(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.functions.empty()) {
    state.SkipWithError("no corpus: install the packages of tests/corpus/packages.txt or set WENDLE_BENCH_CORPUS");
    return;
  }
  size_t failed = 0;
  for (auto _ : state) {
    failed = 0;
    for (const FnCandidate& f : c.functions) failed += parse_print(f) == 0;
  }
  // Memory, measured once outside the timed loop.
  double worst = 0, peak_sum = 0, token_sum = 0;
  for (const FnCandidate& f : c.functions) {
    g_live.store(0);
    g_peak.store(0);
    g_counting.store(true);
    size_t end = parse_print(f);
    g_counting.store(false);
    if (!end) continue;
    size_t tokens = function_tokens(f, end);
    double peak = static_cast<double>(g_peak.load());
    worst = std::max(worst, peak / static_cast<double>(tokens));
    peak_sum += peak;
    token_sum += static_cast<double>(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
  state.counters["tokens/s"] =
      benchmark::Counter(static_cast<double>(c.tokens), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["functions"] = static_cast<double>(c.functions.size());
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["MB"] = static_cast<double>(c.bytes) / 1e6;
  state.counters["peak_B/token_avg"] = token_sum ? peak_sum / token_sum : 0;
  state.counters["peak_B/token_max"] = worst;
}
BENCHMARK(BM_ParsePrintCorpus)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One function whose body repeats a varied run of statements `n` times.
std::string repeated_body(int n) {
  std::string s = "pub fn f<'a, T: Clone + 'a>(x: &'a mut Vec<T>, (a, b): (u8, u16)) -> Option<T> where T: Default {\n";
  for (int i = 0; i < n; ++i) {
    s += "    let mut acc: u64 = (a as u64) << 2 | b as u64 ^ 0xFF;\n";
    s += "    if let Some(v) = x.get(0) && acc > 3 { acc += v.clone().len() as u64; } else { acc -= 1; }\n";
    s += "    for (i, item) in x.iter_mut().enumerate().filter(|(i, _)| *i % 2 == 0) { *item = T::default(); }\n";
    s += "    match acc { 0..=9 => {}, n @ 10 | n @ 11 if n > 0 => return None, _ => acc = acc.wrapping_mul(3) }\n";
    s += "    let closure = move |y: u8| -> u64 { y as u64 + acc };\n";
    s += "    let s = S { field: [1, 2, 3], ..Default::default() }; let t = s.0.1;\n";
    s += "    loop { break 'outer; }\n";
  }
  s += "    x.pop()\n}\n";
  return s;
}

void BM_ParsePrintRepeatedBody(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  SourceMap map;
  auto tokens = lex(repeated_body(n), map);
  if (!tokens.ok()) {
    state.SkipWithError(tokens.error().message().c_str());
    return;
  }
  std::vector<FnCandidate> fns = find_fn_items(*tokens, Span::call_site());
  for (auto _ : state) {
    if (!parse_print(fns.front())) {
      state.SkipWithError("the repeated body does not parse");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_ParsePrintRepeatedBody)->Arg(1)->Arg(10)->Arg(100)->Complexity(benchmark::oN);

}  // namespace
}  // namespace wendle::syntax

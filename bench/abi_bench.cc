// Throughput of the boundary buffer, in token trees per second: the host's
// request encoding, the engine's decoding, its response encoding (every tree
// in full, the most expensive answer) and the host's response decoding, alone
// and as one round. The input is the file named by WENDLE_BENCH_FILE, or a
// generated source of about a hundred thousand trees.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "abi/buffer.h"
#include "syntax/lexer.h"
#include "tools/support/codec.h"

namespace wendle::abi {
namespace {

using syntax::TokenStream;
using syntax::TokenTree;
using tools::decode_response;
using tools::encode_request;
using tools::input_trees;

// Builds 1000 functions that differ only in the number worked into them, so the text is the same
// on each run and results can be compared. The text has to lex, or `input()` ends the process.
std::string generated_source() {
  std::string s;
  for (int i = 0; i < 1000; ++i) {
    std::string n = std::to_string(i);
    s += "/// Adds up the weights of item " + n + ".\n";
    s += "#[inline]\npub fn weigh_" + n +
         "<'a, T: AsRef<[u8]> + ?Sized>(items: &'a [&'a T], scale: f64) -> Result<u64, String> {\n";
    // The decimal digits of `n` are reused as hex digits, which is always a valid literal: item 10
    // gives `0x10_u64`, that is 16.
    s += "    let mut total: u64 = 0x" + n + "_u64;\n";
    s += "    for (i, item) in items.iter().enumerate() {\n";
    s += "        if i % 3 == 0 && !item.as_ref().is_empty() { total += item.as_ref()[0] as u64 * 2; }\n";
    s += "        else { total = total.wrapping_mul(31) ^ (i as u64) << 2; }\n";
    s += "    }\n";
    s += "    match total { 0 => Err(format!(\"empty {}\", " + n + ")), t => Ok((t as f64 * scale) as u64) }\n";
    s += "}\n\n";
  }
  return s;
}

// What the benchmarks share, built once by `input()` and only read afterwards.
struct Input {
  syntax::SourceMap map;
  TokenStream item;
  // Trees at every depth, not just the top level: `a (b)` counts as three, the group being one of
  // them.
  size_t trees = 0;
  uint32_t spans = 0;
};

// The static is filled on the first call, by whichever benchmark runs first. Each benchmark calls
// this before its timed loop, so reading and lexing stay out of the figures.
const Input& input() {
  static const Input in = [] {
    Input in;
    std::string source;
    if (const char* path = std::getenv("WENDLE_BENCH_FILE")) {
      std::FILE* f = std::fopen(path, "rb");
      if (f) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) source.append(buf, n);
        std::fclose(f);
      }
    }
    // Also reached when the variable is set but the file can't be opened or is empty, so a
    // mistyped path silently measures the generated source.
    if (source.empty()) source = generated_source();
    auto lexed = syntax::lex(source, in.map);
    if (!lexed.ok()) {
      std::fprintf(stderr, "abi_bench: the input does not lex: %s\n", lexed.error().message().c_str());
      std::exit(2);
    }
    in.item = lexed.value();
    in.trees = input_trees(TokenStream(), in.item).size();
    // Read after lexing, since `lex` is what fills the map. The same count goes into the request
    // and to the response decoder.
    in.spans = static_cast<uint32_t>(in.map.size());
    return in;
  }();
  return in;
}

// Called after the timed loop, when the iteration count is final. Ten iterations over 100,000
// trees report 1,000,000 items, from which the library derives the rate.
void count(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input().trees));
  state.counters["trees"] = static_cast<double>(input().trees);
}

void BM_EncodeRequest(benchmark::State& state) {
  const Input& in = input();
  for (auto _ : state) benchmark::DoNotOptimize(encode_request(in.spans, TokenStream(), in.item));
  count(state);
}

void BM_DecodeRequest(benchmark::State& state) {
  const Input& in = input();
  // Encoded once outside the loop, so only decoding is timed, along with destroying each decoded
  // result.
  Buffer req = encode_request(in.spans, TokenStream(), in.item);
  for (auto _ : state) benchmark::DoNotOptimize(decode_request(req.bytes()));
  count(state);
}

void BM_EncodeResponse(benchmark::State& state) {
  const Input& in = input();
  for (auto _ : state) benchmark::DoNotOptimize(encode_response(in.item, Encoding::Full));
  count(state);
}

void BM_DecodeResponse(benchmark::State& state) {
  const Input& in = input();
  Buffer resp = encode_response(in.item, Encoding::Full);
  // The table the decoder resolves tree numbers against, where entry n is tree n. It has to come
  // from the same streams, in the same order, as the request.
  std::vector<TokenTree> inputs = input_trees(TokenStream(), in.item);
  for (auto _ : state) benchmark::DoNotOptimize(decode_response(resp.bytes(), in.spans, inputs));
  count(state);
}

// Encode, engine decode, encode, decode: one whole round across the boundary.
void BM_RoundTrip(benchmark::State& state) {
  const Input& in = input();
  // Built once, so the rounds don't include the cost of making the table.
  std::vector<TokenTree> inputs = input_trees(TokenStream(), in.item);
  for (auto _ : state) {
    Buffer req = encode_request(in.spans, TokenStream(), in.item);
    auto decoded = decode_request(req.bytes());
    Buffer resp = encode_response(decoded->item, Encoding::Full);
    auto back = decode_response(resp.bytes(), in.spans, inputs);
    benchmark::DoNotOptimize(back->tokens.size());
  }
  count(state);
}

// The same round when the engine answers with references to its input.
void BM_RoundTripByReference(benchmark::State& state) {
  const Input& in = input();
  std::vector<TokenTree> inputs = input_trees(TokenStream(), in.item);
  for (auto _ : state) {
    Buffer req = encode_request(in.spans, TokenStream(), in.item);
    auto decoded = decode_request(req.bytes());
    // Encodes the decoded item, not `in.item`: decoding the request is what numbers the trees, and
    // references are written from those numbers.
    Buffer resp = encode_response(decoded->item, Encoding::ByOrigin);
    auto back = decode_response(resp.bytes(), in.spans, inputs);
    benchmark::DoNotOptimize(back->tokens.size());
  }
  count(state);
}

BENCHMARK(BM_EncodeRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeResponse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeResponse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripByReference)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wendle::abi

// Engine-only expansions per second: the whole macro (argument parse, precise
// item parse, generation) on a corpus of functions, without the compiler.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "front/instrument.h"
#include "syntax/lexer.h"
#include "tools/support/source.h"

namespace {

using namespace wendle;

// Measures macro expansion in memory, from token streams to a token stream. Each text below is a
// function with its attribute in front; `load_cases()` lexes it and splits it into the attribute's
// arguments and the item, and `BM_Expand` feeds those pairs to `front::instrument`. Lexing and
// splitting happen once, before timing starts.
const char* const kFunctions[] = {
    R"(#[instrument(level = "debug", ret)] fn add(a: u32, b: u32) -> u32 { a + b })",
    R"(#[instrument(skip(cfg), fields(user = %name, n = 3), err)]
       pub fn load(name: &str, cfg: &Config, retries: usize) -> Result<Vec<u8>, Error> {
           let mut out = Vec::with_capacity(retries);
           for i in 0..retries { if let Some(x) = cfg.get(i) { out.push(x); } else { return Err(Error::Missing(i)); } }
           Ok(out)
       })",
    R"(#[instrument(target = "net", err(Debug), ret(level = "trace"))]
       async fn fetch<T: Clone + Send>(&self, url: Url, body: Option<T>) -> Result<Response, io::Error> where T: 'static {
           let conn = self.pool.get(&url).await?;
           match conn.send(body.clone()).await { Ok(r) if r.status() == 200 => Ok(r), Ok(r) => Err(io::Error::other(r.status())), Err(e) => Err(e) }
       })",
    R"(#[instrument]
       fn walk(Point { x, y: py, .. }: Point, (a, b): (u8, String), mut n: u64) -> impl Iterator<Item = u64> {
           let v: Vec<u64> = (0..n).map(|i| i * x as u64 + py as u64).filter(|&i| i % 2 == 0).collect();
           n += a as u64 + b.len() as u64;
           v.into_iter().take(n as usize)
       })",
};

struct Case {
  syntax::TokenStream args, item;
};

std::vector<Case> load_cases() {
  std::vector<Case> cases;
  for (const char* text : kFunctions) {
    syntax::SourceMap map;
    auto lexed = syntax::lex(text, map);
    // A text that does not lex, or from which no attribute can be split, adds no case, so the
    // rates below use `cases.size()` rather than the length of the array.
    if (!lexed.ok()) continue;
    if (auto split = tools::split_instrument_attribute(lexed.value())) cases.push_back({split->args, split->item});
  }
  return cases;
}

void BM_Expand(benchmark::State& state) {
  static const std::vector<Case> cases = load_cases();
  size_t tokens = 0;
  for (auto _ : state) {
    // One iteration expands the whole corpus, so the reported time per iteration is the sum over
    // the cases, not the cost of one expansion. Each output is also destroyed inside the loop and
    // its release is timed.
    for (const Case& c : cases) {
      syntax::TokenStream out = front::instrument(c.args, c.item);
      tokens += out.size();
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cases.size()));
  // `kIsRate` divides the total by the measured time: 1,000 iterations over four cases count as
  // 4,000 expansions.
  state.counters["expansions/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * cases.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Expand);

}  // namespace

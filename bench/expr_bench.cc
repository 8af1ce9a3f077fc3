// Parse and print throughput of expression-heavy function bodies, in bytes of
// source and tokens per second, and the linearity check: the same body
// repeated 1, 10 and 100 times inside one block should take 1, 10 and 100
// times as long.
//
// The body is lexed once; its repetitions copy the token trees, so that the
// figures are the parser's and printer's alone.
#include <benchmark/benchmark.h>

#include <string>

#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"

namespace wendle::syntax {
namespace {

// Statements that exercise every level of the expression grammar.
constexpr std::string_view kBody = R"(
    let mut total: u64 = a * b + c / d - (e % f) << 2 | g & h ^ !i;
    let ok = x == y && y != z || !(p < q) && r >= s;
    let v: Vec<_> = items.iter().filter(|it| it.len() > 2).map(|it| it.0.1 as u64).collect::<Vec<u64>>();
    total += v.into_iter().fold(0, |acc, n| acc.wrapping_mul(31).wrapping_add(n));
    if let Some(first) = list.first() && first.ready() { total -= first.weight()?; } else if ok { total = 0; }
    match (total, ok) {
        (0, _) => return Err(Error::Empty { at: here, ..Default::default() }),
        (n, true) if n > LIMIT => { log!("big {}", n); }
        (n, false) => total = n.min(LIMIT),
        _ => {}
    }
    'outer: for (i, row) in grid.iter_mut().enumerate() {
        while let Some(cell) = row.pop() { if cell.is_empty() { continue 'outer; } total += cell[i..=i + 1].len() as u64; }
    }
    let f = async move |req: &Request| -> Result<Response, E> { let body = req.body().await?; Ok(Response::new(body)) };
    let point = Point { x: base.x + dx * 2.0, y: -base.y, ..origin };
    unsafe { *ptr.add(offset) = &raw const point as usize & !(align - 1); }
    total
)";

struct Input {
  TokenStream tokens;  // one brace group holding the body `copies` times
  size_t bytes = 0;
  size_t trees = 0;
};

size_t count_trees(const TokenStream& s) {
  size_t n = 0;
  for (const TokenTree& t : s) n += 1 + (t.is_group() ? count_trees(t.stream()) : 0);
  return n;
}

Input make_input(int copies) {
  SourceMap map;
  auto body = lex(kBody, map);
  if (!body.ok()) return {};
  // Each copy's trailing `total` becomes a statement, so the block stays well formed.
  TokenStreamBuilder b;
  for (int i = 0; i < copies; ++i) {
    b.append(*body);
    b.punct(';', Spacing::Alone, Span::call_site());
  }
  b.ident("total", Span::call_site());
  Input in;
  in.tokens = TokenStream({TokenTree::group(Delimiter::Brace, std::move(b).build(), Span::call_site())});
  in.bytes = kBody.size() * static_cast<size_t>(copies);
  in.trees = count_trees(in.tokens);
  return in;
}

template <bool kPrint>
void BM_Body(benchmark::State& state) {
  Input in = make_input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Arena arena;
    Cursor c(arena, in.tokens, Span::call_site());
    auto block = parse_block(c);
    if (!block.ok()) {
      state.SkipWithError(block.error().message().c_str());
      break;
    }
    if constexpr (kPrint) {
      TokenStream printed = to_tokens(**block);
      benchmark::DoNotOptimize(printed);
    }
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.bytes));
  state.counters["tokens/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * in.trees), benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(BM_Body, false)->Name("BM_ParseBody")->Arg(1)->Arg(10)->Arg(100);
BENCHMARK_TEMPLATE(BM_Body, true)->Name("BM_ParsePrintBody")->Arg(1)->Arg(10)->Arg(100);

}  // namespace
}  // namespace wendle::syntax

//! What the benchmarks share: whether a run measures, the timing loop, and the case that the
//! enabled-path benchmarks time, so that their figures compare.

use std::hint::black_box;
use std::time::Instant;

/// Whether this run measures. `cargo bench` passes `--bench`; `cargo test --benches` does not,
/// and that run is kept short.
pub fn measuring() -> bool {
    let bench = std::env::args().any(|a| a == "--bench");
    if !bench {
        println!("run with `cargo bench -p wendle` to measure");
    }
    bench
}

/// Nanoseconds per call of `f`: the best of `rounds` rounds of `iters` calls, timed with
/// `Instant`. Each call gets its index, hidden from the optimiser.
///
/// Always inlined, so that each case's loop is compiled around its own body: called out of line,
/// the loop cost the disabled-path bench's instrumented `async fn` 8 ns more than its own loop.
#[inline(always)]
pub fn best_ns_per_call(rounds: usize, iters: u32, mut f: impl FnMut(u32)) -> f64 {
    let mut best = f64::INFINITY;
    for _ in 0..rounds {
        let start = Instant::now();
        for i in 0..iters {
            f(black_box(i));
        }
        best = best.min(start.elapsed().as_nanos() as f64 / f64::from(iters));
    }
    best
}

/// One span with two fields, created, entered, left and closed, with one event inside it: what
/// an instrumented call with a `ret` event does.
#[allow(dead_code, reason = "the disabled-path benchmark has no enabled span")]
#[inline(never)]
pub fn span_and_event(i: u32) {
    let s = wendle::span!(target: "bench::enabled", wendle::Level::INFO, "unit", a = i, b = "two");
    let _g = s.enter();
    wendle::event!(target: "bench::enabled", wendle::Level::INFO, step = i);
}

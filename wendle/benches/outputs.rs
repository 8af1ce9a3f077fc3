//! What an enabled span costs in each output: a span with two fields created, entered, left and
//! closed, with one event inside, written to a null writer. Run with `cargo bench -p wendle`.
//!
//! Each output runs the case in a loop of `ITERS` iterations, timed with `Instant`; the figure is
//! the best of `ROUNDS` rounds, in nanoseconds per iteration (one span and one event).

use std::hint::black_box;
use std::io;
use std::time::Instant;
use wendle::json::JsonSubscriber;
use wendle::subscriber::{self, Subscriber};
use wendle::trace::TraceWriter;
use wendle::{event, span, Level, LevelFilter};

const ITERS: u32 = 200_000;
const ROUNDS: usize = 10;

fn one_span_and_event(i: u32) {
    let span = span!(target: "bench", Level::INFO, "work", a = i, b = "two");
    {
        let _entered = span.enter();
        event!(target: "bench", Level::INFO, n = i);
    }
    drop(black_box(span));
}

fn measure<S: Subscriber>(name: &str, subscriber: S) -> f64 {
    subscriber::with_default(subscriber, || {
        let mut best = f64::INFINITY;
        for _ in 0..ROUNDS {
            let start = Instant::now();
            for i in 0..ITERS {
                one_span_and_event(black_box(i));
            }
            best = best.min(start.elapsed().as_nanos() as f64 / f64::from(ITERS));
        }
        println!("  {name:<56} {best:>8.1} ns");
        best
    })
}

fn main() {
    // `cargo test --benches` runs this with `--bench` absent; keep that run short.
    if !std::env::args().any(|a| a == "--bench") {
        println!("run with `cargo bench -p wendle` to measure");
        return;
    }
    println!("span (2 fields) + enter + event + exit + close, to a null writer, per iteration:");
    let fmt = wendle::fmt::FmtSubscriber::new().with_max_level(LevelFilter::TRACE).with_writer(io::sink());
    measure("formatter (for comparison)", fmt);
    let json = JsonSubscriber::new(io::sink());
    measure("JSON lines", json.clone());
    let trace = TraceWriter::new(io::sink());
    measure("trace writer", trace.clone());
    assert_eq!((json.dropped(), trace.dropped()), (0, 0));
}

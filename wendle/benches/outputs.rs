//! What an enabled span costs in each output: a span with two fields created, entered, left and
//! closed, with one event inside (the case of the `enabled` benchmark), written to a null writer.
//! Run with `cargo bench -p wendle`.
//!
//! Each output runs the case in a loop of `ITERS` iterations, timed with `Instant`; the figure is
//! the best of `ROUNDS` rounds, in nanoseconds per iteration (one span and one event).

mod support;

use std::io;
use wendle::json::JsonSubscriber;
use wendle::subscriber::{self, Subscriber};
use wendle::trace::TraceSubscriber;
use wendle::LevelFilter;

const ITERS: u32 = 200_000;
const ROUNDS: usize = 10;

fn measure<S: Subscriber>(name: &str, subscriber: S) -> f64 {
    subscriber::with_default(subscriber, || {
        let best = support::best_ns_per_call(ROUNDS, ITERS, support::span_and_event);
        println!("  {name:<56} {best:>8.1} ns");
        best
    })
}

fn main() {
    if !support::measuring() {
        return;
    }
    println!("span (2 fields) + enter + event + exit + close, to a null writer, per iteration:");
    let fmt = wendle::fmt::FmtSubscriber::new().with_max_level(LevelFilter::TRACE).with_writer(io::sink());
    measure("formatter (for comparison)", fmt);
    let json = JsonSubscriber::new(io::sink());
    measure("JSON lines", json.clone());
    let trace = TraceSubscriber::new(io::sink());
    measure("trace writer", trace.clone());
    assert_eq!((json.dropped(), trace.dropped()), (0, 0));
}

//! What an enabled span costs, and how it scales with threads. Run with `cargo bench -p wendle`.
//!
//! The unit of work is one span with two fields, created, entered, left and closed, with one
//! event inside it: what an instrumented call with a `ret` event does. Output goes to a null
//! writer, so the figures are the runtime's and the formatter's own cost.
//!
//! - single thread: ns per unit, best of `ROUNDS` rounds of `ITERS` units;
//! - throughput: 1, 4 and 16 threads each run `PER_THREAD` units at once behind a barrier, on the
//!   global subscriber; the figure is units per second over the wall time, best of `ROUNDS`, and
//!   the ratio to one thread.

mod support;

use std::fmt::Write as _;
use std::hint::black_box;
use std::sync::{Arc, Barrier};
use std::time::Instant;
use support::span_and_event as unit;
use wendle::filter::Filter;
use wendle::fmt::{FmtSubscriber, Timestamps};
use wendle::{subscriber, LevelFilter};

const ITERS: u32 = 200_000;
const PER_THREAD: u32 = 50_000;
const ROUNDS: usize = 7;

/// About as long as `unit`, touching nothing shared: arithmetic in registers.
#[inline(never)]
fn alone(i: u32) {
    let mut x = u64::from(i);
    for _ in 0..700 {
        x = black_box(x.wrapping_mul(0x9e37_79b9_7f4a_7c15).rotate_left(7));
    }
    black_box(x);
}

/// About as long as `unit`, touching nothing shared, but working as `unit` does: it allocates,
/// formats into and frees short strings (allocated at their size, so never reallocated).
#[inline(never)]
fn alone_formatting(i: u32) {
    for n in 0..16 {
        let mut line = String::with_capacity(64);
        let _ = write!(line, " a={i} b={n} c={}", black_box("two"));
        black_box(&line);
    }
}

fn single(name: &str) -> f64 {
    let best = support::best_ns_per_call(ROUNDS, ITERS, unit);
    println!("  {name:<56} {best:>8.1} ns/span");
    best
}

/// Units per second with `threads` threads running `work` on the global subscriber.
fn throughput(threads: usize, work: fn(u32)) -> f64 {
    let mut best = 0.0f64;
    for _ in 0..ROUNDS {
        let barrier = Arc::new(Barrier::new(threads + 1));
        let handles: Vec<_> = (0..threads)
            .map(|_| {
                let barrier = barrier.clone();
                std::thread::spawn(move || {
                    barrier.wait();
                    for i in 0..PER_THREAD {
                        work(black_box(i));
                    }
                })
            })
            .collect();
        barrier.wait();
        let start = Instant::now();
        for h in handles {
            h.join().unwrap();
        }
        let rate = (threads as f64 * f64::from(PER_THREAD)) / start.elapsed().as_secs_f64();
        best = best.max(rate);
    }
    best
}

fn main() {
    if !support::measuring() {
        return;
    }
    println!("enabled span (new + enter + exit + close, 2 fields, 1 event), null writer:");
    let sink = || FmtSubscriber::new().with_sink(wendle::output::Sink::shared(std::io::sink()));
    subscriber::with_default(sink(), || single("fmt, shared sink, busy/idle times (the default)"));
    subscriber::with_default(sink().with_span_times(false), || single("fmt, shared sink, no span times"));
    subscriber::with_default(FmtSubscriber::new().with_writer(std::io::sink()), || {
        single("fmt, with_writer(sink) (behind the formatter's lock)")
    });
    subscriber::with_default(sink().with_timestamps(Timestamps::Utc).with_thread_names(true), || {
        single("fmt, shared sink, UTC timestamps and thread names")
    });

    let global = sink().with_filter(Filter::new(LevelFilter::INFO).with_target("bench::other", LevelFilter::TRACE));
    subscriber::set_global(global).expect("first global subscriber");
    println!("throughput, global fmt subscriber, shared sink:");
    let one = throughput(1, unit);
    for threads in [1, 4, 16] {
        let rate = if threads == 1 { one } else { throughput(threads, unit) };
        println!("  {threads:>2} threads: {:>8.2} M spans/s  ({:.2}x one thread)", rate / 1e6, rate / one);
    }
    // What the machine gives at the moment to threads that share nothing, for scale: other
    // work on it takes cores away from every figure alike, and work that goes through memory
    // and the allocator scales less than arithmetic does.
    for (name, work) in [("arithmetic", alone as fn(u32)), ("allocating and formatting", alone_formatting)] {
        let one = throughput(1, work);
        let sixteen = throughput(16, work);
        println!("  reference, {name} sharing nothing: 16 threads give {:.2}x one thread", sixteen / one);
    }
}

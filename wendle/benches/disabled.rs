//! What a disabled span costs: creating and entering one, and a call of an instrumented function,
//! against the same call without instrumentation. Run with `cargo bench -p wendle`.
//!
//! Each case runs in a loop of `ITERS` calls, timed with `Instant`; the figure is the best of
//! `ROUNDS` rounds, in nanoseconds per call. Cases run first with no subscriber at all, then with
//! a global subscriber that filters the level out, and last (for comparison) with a subscriber
//! that takes every span.
// Benchmarks run on the project's own toolchain, not on the oldest the crate supports.
#![allow(clippy::incompatible_msrv)]

// rustc does not report lints at tokens from another crate's macro; written out by hand, the
// empty `#[allow()]` before the body is reported as an attribute without effect.
#![allow(unused_attributes)]

mod support;

use std::future::Future;
use std::hint::black_box;
use std::pin::pin;
use std::task::{Context, Poll, Waker};
use wendle::subscriber::{Event, NewSpan, Subscriber};
use wendle::{Level, LevelFilter};

const ITERS: u32 = 2_000_000;
const ROUNDS: usize = 15;

fn measure(name: &str, mut f: impl FnMut(u32) -> u32) -> f64 {
    let best = support::best_ns_per_call(ROUNDS, ITERS, |i| {
        black_box(f(i));
    });
    println!("{name:<58} {best:>8.2} ns");
    best
}

#[inline(never)]
fn plain(a: u32, b: u32) -> u32 {
    a.wrapping_add(b)
}

// The shape an instrumented plain function without events takes.
#[inline(never)]
fn instrumented(a: u32, b: u32) -> u32 {
    #[allow(clippy::suspicious_else_formatting)]
    {
        let __wendle_attr_span;
        let __wendle_attr_guard;
        if ::wendle::level_enabled!(::wendle::Level::DEBUG)
            || ::wendle::if_log_enabled!(::wendle::Level::DEBUG, { true } else { false })
        {
            __wendle_attr_span =
                ::wendle::span!(target: module_path!(), ::wendle::Level::DEBUG, "instrumented", a = a, b = b,);
            __wendle_attr_guard = __wendle_attr_span.enter();
        }
        #[warn(clippy::suspicious_else_formatting)]
        {
            #[allow(
                clippy::diverging_sub_expression,
                clippy::let_unit_value,
                clippy::let_with_type_underscore,
                clippy::needless_return
            )]
            if false {
                let __wendle_attr_fake_return: u32 = ::wendle::__fake_return();
                return __wendle_attr_fake_return;
            }
            #[allow()]
            {
                a.wrapping_add(b)
            }
        }
    }
}

// The shape with a return-value event.
#[inline(never)]
fn instrumented_ret(a: u32, b: u32) -> u32 {
    let __wendle_attr_span;
    let __wendle_attr_guard;
    if ::wendle::level_enabled!(::wendle::Level::DEBUG)
        || ::wendle::if_log_enabled!(::wendle::Level::DEBUG, { true } else { false })
    {
        __wendle_attr_span =
            ::wendle::span!(target: module_path!(), ::wendle::Level::DEBUG, "instrumented_ret", a = a, b = b,);
        __wendle_attr_guard = __wendle_attr_span.enter();
    }
    #[allow(clippy::redundant_closure_call)]
    let x = ::wendle::__call_once(move || {
        #[allow(
            clippy::diverging_sub_expression,
            clippy::let_unit_value,
            clippy::let_with_type_underscore,
            clippy::needless_return
        )]
        if false {
            let __wendle_attr_fake_return: u32 = ::wendle::__fake_return();
            return __wendle_attr_fake_return;
        }
        #[allow()]
        {
            a.wrapping_add(b)
        }
    });
    ::wendle::event!(target: module_path!(), ::wendle::Level::DEBUG, return = ?x);
    x
}

#[inline(never)]
async fn plain_async(a: u32) -> u32 {
    a.wrapping_add(1)
}

#[inline(never)]
async fn instrumented_async(a: u32) -> u32 {
    let __wendle_attr_span =
        ::wendle::span!(target: module_path!(), ::wendle::Level::DEBUG, "instrumented_async", a = a,);
    let __wendle_instrument_future = async move { a.wrapping_add(1) };
    if !__wendle_attr_span.is_disabled() {
        ::wendle::Instrument::instrument(__wendle_instrument_future, __wendle_attr_span).await
    } else {
        __wendle_instrument_future.await
    }
}

fn poll_once<F: Future<Output = u32>>(f: F) -> u32 {
    let mut f = pin!(f);
    match f.as_mut().poll(&mut Context::from_waker(Waker::noop())) {
        Poll::Ready(v) => v,
        Poll::Pending => 0,
    }
}

fn disabled_cases(title: &str) {
    println!("{title}");
    let base = measure("  empty call: plain(a, b)", |i| plain(i, 1));
    let inst = measure("  instrumented call (span + guard, DEBUG)", |i| instrumented(i, 1));
    let ret = measure("  instrumented call with return event (DEBUG)", |i| instrumented_ret(i, 1));
    let span = measure("  span!(DEBUG, 2 fields) + enter()", |i| {
        let s = wendle::span!(target: "bench", Level::DEBUG, "s", a = i, b = 2u8);
        let _g = s.enter();
        i
    });
    let enabled = measure("  level_enabled!(DEBUG)", |i| u32::from(wendle::level_enabled!(Level::DEBUG)) ^ i);
    let abase = measure("  async fn, polled once", |i| poll_once(plain_async(i)));
    let ainst = measure("  instrumented async fn, polled once", |i| poll_once(instrumented_async(i)));
    println!(
        "  => instrumented - empty: {:+.2} ns, with event: {:+.2} ns, async: {:+.2} ns; span+enter: {:.2} ns; check: {:.2} ns\n",
        inst - base,
        ret - base,
        ainst - abase,
        span,
        enabled
    );
}

struct Noop;

impl Subscriber for Noop {
    fn max_level(&self) -> LevelFilter {
        LevelFilter::TRACE
    }
    fn new_span(&self, _: &NewSpan<'_>) {}
    fn event(&self, _: &Event<'_>) {}
}

fn main() {
    if !support::measuring() {
        return;
    }
    if std::env::args().any(|a| a == "--target-filter") {
        // `warn,bench::elsewhere=trace`: DEBUG passes the level hint, and each callsite's
        // cached decision for its own target turns the span off.
        let filter = wendle::filter::Filter::new(LevelFilter::WARN).with_target("bench::elsewhere", LevelFilter::TRACE);
        let sink = wendle::fmt::FmtSubscriber::new().with_filter(filter).with_writer(std::io::sink());
        wendle::subscriber::set_global(sink).expect("first global subscriber");
        disabled_cases("global subscriber `warn,bench::elsewhere=trace`, spans at DEBUG (off for their target):");
        return;
    }
    disabled_cases("no subscriber:");
    let sink = wendle::fmt::FmtSubscriber::new().with_max_level(LevelFilter::WARN).with_writer(std::io::sink());
    wendle::subscriber::set_global(sink).expect("first global subscriber");
    disabled_cases("global subscriber at WARN, spans at DEBUG (filtered out):");
    // The per-target case needs a global subscriber of its own: another process.
    let child = std::process::Command::new(std::env::current_exe().expect("own path"))
        .args(["--bench", "--target-filter"])
        .status()
        .expect("bench runs itself");
    assert!(child.success());
    wendle::subscriber::with_default(Noop, || {
        println!("subscriber that takes every span (for comparison):");
        let base = measure("  empty call: plain(a, b)", |i| plain(i, 1));
        let inst = measure("  instrumented call (span + guard, DEBUG)", |i| instrumented(i, 1));
        let ret = measure("  instrumented call with return event (DEBUG)", |i| instrumented_ret(i, 1));
        println!("  => instrumented - empty: {:+.2} ns, with event: {:+.2} ns", inst - base, ret - base);
    });
}

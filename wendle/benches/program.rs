//! What a whole program's use costs: message events, a stack of outputs, and `log` records
//! through the bridge. Run with `cargo bench -p wendle`.
//!
//! Each case runs in a loop of `ITERS` calls, timed with `Instant`; the figure is the best of
//! `ROUNDS` rounds in nanoseconds per call. Cases that are compared run one after the other, in
//! alternation, `PAIRS` times, and the best of each is printed side by side.

mod support;

use std::io;
use wendle::fmt::FmtSubscriber;
use wendle::json::JsonSubscriber;
use wendle::output::Sink;
use wendle::subscriber::{self, Subscriber};
use wendle::{event, info, Level, LevelFilter};

const ITERS: u32 = 200_000;
const ROUNDS: usize = 5;
const PAIRS: usize = 4;

fn best(f: &mut dyn FnMut(u32)) -> f64 {
    support::best_ns_per_call(ROUNDS, ITERS, f)
}

/// Runs the cases alternately and prints the best figure of each.
fn side_by_side(title: &str, cases: &mut [(&str, &mut dyn FnMut() -> f64)]) -> Vec<f64> {
    println!("{title}");
    let mut figures = vec![f64::INFINITY; cases.len()];
    for _ in 0..PAIRS {
        for (figure, (_, case)) in figures.iter_mut().zip(cases.iter_mut()) {
            *figure = figure.min(case());
        }
    }
    for (figure, (name, _)) in figures.iter().zip(cases.iter()) {
        println!("  {name:<60} {figure:>8.1} ns");
    }
    figures
}

#[inline(never)]
fn field_event(i: u32) {
    event!(target: "bench::program", Level::DEBUG, id = i, ok = true);
}

#[inline(never)]
fn message_event(i: u32) {
    event!(target: "bench::program", Level::DEBUG, id = i, ok = true, "order {} shipped", i);
}

#[inline(never)]
fn info_message(i: u32) {
    info!(target: "bench::program", id = i, ok = true, "order {} shipped", i);
}

#[inline(never)]
fn unit(i: u32) {
    let s = wendle::span!(target: "bench::program", Level::INFO, "unit", a = i, b = "two");
    let _g = s.enter();
    info!(target: "bench::program", step = i, "step {}", i);
}

#[inline(never)]
fn unit_debug(i: u32) {
    let s = wendle::span!(target: "bench::program", Level::DEBUG, "unit", a = i, b = "two");
    let _g = s.enter();
    wendle::debug!(target: "bench::program", step = i, "step {}", i);
}

#[inline(never)]
fn log_record(i: u32) {
    log::info!(target: "bench::program", "order {} shipped", i);
}

fn fmt() -> FmtSubscriber {
    FmtSubscriber::new().with_sink(Sink::shared(io::sink())).with_span_times(false)
}

fn json() -> JsonSubscriber {
    JsonSubscriber::default().with_sink(Sink::shared(io::sink()))
}

fn on<S: Subscriber>(subscriber: S, f: fn(u32)) -> impl FnMut() -> f64 {
    let subscriber = std::sync::Arc::new(subscriber);
    move || subscriber::with_default(subscriber.clone(), || best(&mut |i| f(i)))
}

/// What installs a case's subscriber.
type Install<'a> = Box<dyn FnOnce() + 'a>;

/// `--case NAME N`: runs one case `N` times, untimed, for `bench/callgrind_program.sh`, which
/// counts instructions per call by the difference of two runs. The subscriber is installed
/// globally, as a program installs it.
fn run_case(name: &str, n: u32) {
    let info_fmt = || fmt().with_max_level(LevelFilter::INFO);
    let info_json = || json().with_max_level(LevelFilter::INFO);
    let (install, f): (Install<'_>, fn(u32)) = match name {
        "disabled_fields" => (Box::new(|| subscriber::set_global(info_fmt()).unwrap()), field_event),
        "disabled_message" => (Box::new(|| subscriber::set_global(info_fmt()).unwrap()), message_event),
        "message_fmt" => (Box::new(|| subscriber::set_global(fmt()).unwrap()), info_message),
        "unit_fmt" => (Box::new(|| subscriber::set_global(fmt()).unwrap()), unit),
        "unit_json" => (Box::new(|| subscriber::set_global(json()).unwrap()), unit),
        "unit_stack" => {
            (Box::new(|| subscriber::set_global(subscriber::stack().with(fmt()).with(json())).unwrap()), unit)
        }
        "neither_single" => (Box::new(|| subscriber::set_global(info_fmt()).unwrap()), unit_debug),
        "neither_stack" => (
            Box::new(|| subscriber::set_global(subscriber::stack().with(info_fmt()).with(info_json())).unwrap()),
            unit_debug,
        ),
        "log_bridge" => (
            Box::new(|| {
                subscriber::set_global(fmt()).unwrap();
                wendle::log::init().unwrap();
            }),
            log_record,
        ),
        _ => panic!("unknown case {name}"),
    };
    install();
    for i in 0..n {
        f(std::hint::black_box(i));
    }
}

fn main() {
    let args: Vec<String> = std::env::args().collect();
    if let Some(at) = args.iter().position(|a| a == "--case") {
        let n = args.get(at + 2).and_then(|n| n.parse().ok()).unwrap_or(1000);
        return run_case(&args[at + 1], n);
    }
    if !support::measuring() {
        return;
    }
    let info_only = || FmtSubscriber::new().with_sink(Sink::shared(io::sink())).with_max_level(LevelFilter::INFO);
    side_by_side(
        "a disabled event (debug, under an info subscriber), per call:",
        &mut [
            ("two fields", &mut on(info_only(), field_event)),
            ("two fields and a message with one argument", &mut on(info_only(), message_event)),
        ],
    );
    side_by_side(
        "an enabled message event, two fields and one argument, fmt to a null writer:",
        &mut [("info!(id, ok, \"order {} shipped\", i)", &mut on(fmt(), info_message))],
    );
    let figures = side_by_side(
        "a span with an event inside, fmt and JSON to null writers, per unit:",
        &mut [
            ("fmt alone", &mut on(fmt(), unit)),
            ("JSON alone", &mut on(json(), unit)),
            ("stack of fmt and JSON", &mut on(subscriber::stack().with(fmt()).with(json()), unit)),
        ],
    );
    println!("  stack / (fmt + JSON) = {:.2}", figures[2] / (figures[0] + figures[1]));
    let info_fmt = || fmt().with_max_level(LevelFilter::INFO);
    let info_json = || json().with_max_level(LevelFilter::INFO);
    side_by_side(
        "a debug span with an event inside that no output wants, per unit:",
        &mut [
            ("one output at info", &mut on(info_fmt(), unit_debug)),
            (
                "stack of two outputs at info",
                &mut on(subscriber::stack().with(info_fmt()).with(info_json()), unit_debug),
            ),
        ],
    );
    wendle::log::init().expect("the bridge is the first logger");
    side_by_side(
        "log::info! through the bridge into fmt, a null writer:",
        &mut [("log::info!(\"order {} shipped\", i)", &mut on(fmt(), log_record))],
    );
}

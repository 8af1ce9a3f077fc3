//! Several outputs at once: each part gets what its own filter lets through, with the same ids
//! and parents; the stack's interest is the most verbose of its parts; a part that fails or
//! panics does not keep the others from their lines. And the outputs are siblings: one generic
//! scenario runs on each of them through the same `Output` shape.
#![deny(warnings)]

#[allow(dead_code)]
mod support;

use std::io;
use std::panic::{catch_unwind, AssertUnwindSafe};
use support::{check, temp_file, Buffer};
use wendle::collector::Collector;
use wendle::fmt::FmtSubscriber;
use wendle::json::JsonSubscriber;
use wendle::output::{Output, Sink};
use wendle::trace::TraceSubscriber;
use wendle::{debug, debug_span, info, info_span, level_enabled, subscriber, trace_span, warn, Level, LevelFilter};

#[test]
fn each_part_records_what_its_filter_lets_through_with_shared_ids_and_nearest_parents() {
    let readable = Collector::new().with_filter("info,noisy=off".parse().unwrap());
    let detailed = Collector::new().with_filter("debug,db=trace".parse().unwrap());
    let stack = subscriber::stack().with(readable.clone()).with(detailed.clone());
    subscriber::with_default(stack, || {
        assert!(level_enabled!(Level::TRACE), "`db=trace` lets trace through for some target");
        let request = info_span!("request", id = 1).entered();
        let load = debug_span!("load").entered();
        info!("inside load");
        let _query = trace_span!(target: "db", "query").entered();
        warn!(target: "db", "slow");
        info!(target: "noisy", "spam");
        drop(load);
        drop(request);
    });
    let (r, d) = (readable.snapshot(), detailed.snapshot());
    let names = |c: &wendle::collector::Capture| c.spans().iter().map(|s| s.name).collect::<Vec<_>>();
    assert_eq!(names(&r), ["request"]);
    assert_eq!(names(&d), ["request", "load", "query"]);
    // One id per span, whichever part records it.
    assert_eq!(r.span("request").id, d.span("request").id);
    // The readable part never saw `load` or `query`: its events sit in `request`.
    let in_request = Some(r.span("request").id);
    assert!(r.events().iter().all(|e| e.span == in_request), "{:?}", r.events());
    assert_eq!(r.events().len(), 2);
    assert_eq!(
        d.events().iter().map(|e| e.span).collect::<Vec<_>>(),
        [Some(d.span("load").id), Some(d.span("query").id), Some(d.span("query").id)]
    );
    assert_eq!(d.span("query").parent, Some(d.span("load").id));
    assert!(r.spans().iter().chain(d.spans()).all(|s| s.closed && s.enters == 1 && s.exits == 1));
    // Timings come from the span: both parts see the same.
    assert_eq!((r.span("request").busy, r.span("request").idle), (d.span("request").busy, d.span("request").idle));
}

#[test]
fn a_stack_wants_the_most_verbose_level_of_its_parts() {
    let cases: &[(&[&str], Option<Level>)] = &[
        (&[], None),
        (&["off"], None),
        (&["warn", "off"], Some(Level::WARN)),
        (&["warn", "info,db=trace"], Some(Level::TRACE)),
        (&["error", "debug", "info"], Some(Level::DEBUG)),
    ];
    for &(filters, most_verbose) in cases {
        let stack =
            filters.iter().fold(subscriber::stack(), |s, f| s.with(Collector::new().with_filter(f.parse().unwrap())));
        let enabled = subscriber::with_default(stack, || Level::ALL.into_iter().find(|&l| level_enabled!(l)));
        assert_eq!(enabled, most_verbose, "{filters:?}");
    }
}

/// Fails every write, or panics in it.
struct Failing(bool);

impl io::Write for Failing {
    fn write(&mut self, _: &[u8]) -> io::Result<usize> {
        if self.0 {
            panic!("writer panics");
        }
        Err(io::ErrorKind::BrokenPipe.into())
    }
    fn flush(&mut self) -> io::Result<()> {
        Ok(())
    }
}

struct Bomb;

impl std::fmt::Display for Bomb {
    fn fmt(&self, _: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        panic!("Display of Bomb")
    }
}

#[test]
fn a_failing_writer_or_a_panicking_message_loses_lines_only_where_it_happened() {
    for panics in [false, true] {
        let good = Buffer::default();
        let json = JsonSubscriber::new(good.clone());
        let broken = FmtSubscriber::new().with_writer(Failing(panics)).with_span_times(false);
        let stack = subscriber::stack().with(broken.clone()).with(json.clone());
        subscriber::with_default(stack, || {
            info_span!("s").in_scope(|| info!(n = 1, "fine"));
        });
        assert_eq!((broken.dropped(), json.dropped()), (3, 0), "panics: {panics}");
        assert_eq!(good.text().lines().count(), 2, "{}", good.text());
    }

    // A message whose `Display` panics: the panic reaches the caller; each output that formats
    // it loses that line and counts it; the collector, which formats when it records, too; the
    // outputs go on working.
    let (fmt_out, json_out) = (Buffer::default(), Buffer::default());
    let fmt = FmtSubscriber::new().with_writer(fmt_out.clone()).with_span_times(false);
    let json = JsonSubscriber::new(json_out.clone());
    let collector = Collector::new();
    let stack = subscriber::stack().with(fmt.clone()).with(collector.clone()).with(json.clone());
    subscriber::with_default(stack, || {
        assert!(catch_unwind(AssertUnwindSafe(|| warn!("{}", Bomb))).is_err());
        info!("after");
    });
    assert_eq!((fmt.dropped(), json.dropped()), (1, 1));
    assert_eq!(fmt_out.text(), " INFO after  wendle::stack\n".replace("wendle::stack", module_path!()));
    assert_eq!(json_out.text().lines().count(), 1);
    assert_eq!(collector.snapshot().events().len(), 1);
}

/// What every output must do the same way: take a filter by directives, write to a sink, count
/// what a failing sink lost, and be usable as a part of a stack.
fn same_shape<O: Output>(output: O, lines_per_run: u64) {
    let filtered =
        output.clone().with_filter("warn,app::db=debug".parse().unwrap()).with_sink(Sink::new(Failing(false)));
    let run = || {
        debug!(target: "app::db", "kept");
        debug!(target: "app::http", "filtered out");
        warn!(target: "app::http", "kept");
    };
    subscriber::with_default(subscriber::stack().with(filtered.clone()), run);
    assert_eq!(filtered.dropped(), lines_per_run, "{filtered:?}");
    let off = output.with_max_level(LevelFilter::OFF).with_sink(Sink::new(Failing(false)));
    subscriber::with_default(off.clone(), run);
    assert_eq!(off.dropped(), 0, "{off:?}");
    off.flush().unwrap();
}

#[test]
fn the_outputs_have_one_shape() {
    same_shape(FmtSubscriber::new(), 2);
    same_shape(JsonSubscriber::default(), 2);
    // The trace's header, a thread's name with its first instant, and the second instant.
    same_shape(TraceSubscriber::default(), 3);
}

#[test]
fn thread_names_appear_once_a_second_thread_writes() {
    let out = Buffer::default();
    let fmt = FmtSubscriber::new().with_writer(out.clone()).with_span_times(false).with_targets(false);
    subscriber::with_default(fmt.clone(), || info!("alone"));
    std::thread::Builder::new()
        .name("worker".into())
        .spawn(move || subscriber::with_default(fmt, || info!("second")))
        .unwrap()
        .join()
        .unwrap();
    assert_eq!(out.text(), " INFO alone\n INFO worker second\n");

    let out = Buffer::default();
    let fmt =
        FmtSubscriber::new().with_writer(out.clone()).with_targets(false).with_span_path(true).with_span_times(false);
    subscriber::with_default(fmt, || {
        let _a = info_span!("fulfil", order = 1).entered();
        let _b = info_span!("process").entered();
        info!("step");
    });
    let lines: Vec<_> = out.text().lines().map(str::to_owned).collect();
    assert_eq!(lines[2], " INFO       fulfil{order=1}:process: step");
    assert_eq!(lines[3], " INFO    fulfil{order=1}: <- process");
}

#[test]
fn threads_share_a_stack_and_each_output_gets_whole_lines_of_its_own_spans() {
    const THREADS: u32 = 8;
    const REQUESTS: u32 = 100;
    let (readable, json_out) = (Buffer::default(), Buffer::default());
    let fmt = FmtSubscriber::new().with_writer(readable.clone()).with_span_times(false).with_span_path(true);
    let json = JsonSubscriber::new(json_out.clone()).with_max_level(LevelFilter::DEBUG);
    let collector = Collector::new().with_max_level(LevelFilter::TRACE);
    let stack = std::sync::Arc::new(subscriber::stack().with(fmt.clone()).with(json.clone()).with(collector.clone()));
    std::thread::scope(|s| {
        for t in 0..THREADS {
            let stack = stack.clone();
            s.spawn(move || {
                subscriber::with_default(stack, || {
                    for r in 0..REQUESTS {
                        let _req = info_span!("request", t, r).entered();
                        let load = debug_span!("load");
                        load.in_scope(|| {
                            debug!(rows = 3, "loaded");
                            info!("request {r} of thread {t} done");
                        });
                        let _detail = trace_span!("detail").entered();
                    }
                });
            });
        }
    });
    let n = (THREADS * REQUESTS) as usize;
    let readable = readable.text();
    // fmt at info: the request's opening line, its info event (under `request`), its closing line.
    assert_eq!(readable.lines().count(), 3 * n);
    for line in readable.lines().filter(|l| l.contains(" done")) {
        let (t, r) = line.split_once("request{t=").and_then(|(_, rest)| rest.split_once(" r=")).unwrap();
        let r = r.split_once('}').unwrap().0;
        assert!(
            line.ends_with(&format!("request{{t={t} r={r}}}: request {r} of thread {t} done  {}", module_path!())),
            "{line}"
        );
    }
    // JSON at debug: two events and two closed spans per request, every line a whole object.
    let path = temp_file("stack-threads.jsonl", &json_out.text());
    assert_eq!(check("parse", &[&path]), (4 * n).to_string());
    let cap = collector.snapshot();
    assert_eq!(cap.spans().len(), 3 * n);
    assert!(cap.spans().iter().all(|s| s.closed && s.enters == 1 && s.exits == 1));
    assert_eq!((fmt.dropped(), json.dropped()), (0, 0));
}

//! Messages in events and the level shorthands: what each form records, that a disabled event
//! evaluates and formats nothing, and how each output writes a message.
#![deny(warnings)]

#[allow(dead_code)]
mod support;

use std::cell::Cell;
use std::fmt;
use support::Buffer;
use wendle::collector::{self, Collector};
use wendle::fmt::FmtSubscriber;
use wendle::json::JsonSubscriber;
use wendle::trace::TraceSubscriber;
use wendle::{debug, debug_span, error, error_span, event, info, info_span, span, subscriber, trace, trace_span, warn};
use wendle::{warn_span, Level, LevelFilter};

/// Counts how often it is formatted.
struct Counted<'a>(&'a Cell<u32>);

impl fmt::Display for Counted<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        self.0.set(self.0.get() + 1);
        f.write_str("counted")
    }
}

#[test]
fn every_form_records_its_level_target_parent_fields_and_message() {
    let cap = collector::capture(|| {
        let (id, n, err) = (17u32, 3u8, "timeout");
        let outer = span!(target: "shop", Level::INFO, "outer");
        let _in = outer.enter();
        event!(Level::INFO, "order {} shipped", id);
        event!(target: "shop", Level::WARN, retries = n, ?err, "giving up after {n} tries");
        event!(target: "shop", parent: None, Level::ERROR, "root {}", 1);
        event!(parent: &outer, Level::DEBUG, "only a message");
        trace!("t {id}");
        debug!(target: "db", rows = 2, "d");
        info!(parent: None, "i");
        warn!(target: "shop", parent: &outer, code = 5, "w {}", "x",);
        error!(error = %err, "failed");
        info!(k = 1);
    });
    let outer = Some(cap.span("outer").id);
    let got: Vec<_> = cap.events().iter().map(|e| (e.level, e.target, e.span == outer, e.fields_text())).collect();
    let here = module_path!();
    let want = [
        (Level::INFO, here, true, "message=order 17 shipped"),
        (Level::WARN, "shop", true, "retries=3 err=\"timeout\" message=giving up after 3 tries"),
        (Level::ERROR, "shop", false, "message=root 1"),
        (Level::DEBUG, here, true, "message=only a message"),
        (Level::TRACE, here, true, "message=t 17"),
        (Level::DEBUG, "db", true, "rows=2 message=d"),
        (Level::INFO, here, false, "message=i"),
        (Level::WARN, "shop", true, "code=5 message=w x"),
        (Level::ERROR, here, true, "error=timeout message=failed"),
        (Level::INFO, here, true, "k=1"),
    ];
    assert_eq!(got.len(), want.len());
    for (got, want) in got.iter().zip(want) {
        assert_eq!((got.0, got.1, got.2, got.3.as_str()), want);
    }
}

#[test]
fn span_shorthands_take_the_forms_of_span() {
    let cap = collector::capture(|| {
        let id = 4u8;
        let a = trace_span!("a", id);
        let _b = debug_span!(target: "db", parent: &a, "b", x = 1);
        let _c = info_span!(parent: None, "c");
        let _d = warn_span!(target: "w", "d", ?id);
        let _e = error_span!("e", { "k.k" } = 2, later = wendle::field::Empty);
    });
    let a = cap.span("a");
    let cases = [
        ("a", Level::TRACE, module_path!(), "id=4"),
        ("b", Level::DEBUG, "db", "x=1"),
        ("c", Level::INFO, module_path!(), ""),
        ("d", Level::WARN, "w", "id=4"),
        ("e", Level::ERROR, module_path!(), "k.k=2"),
    ];
    for (name, level, target, fields) in cases {
        let s = cap.span(name);
        assert_eq!((s.level, s.target, s.fields_text().as_str()), (level, target, fields), "{name}");
    }
    assert_eq!(cap.span("b").parent, Some(a.id));
    assert!(cap.span("c").is_root());
}

#[test]
fn a_disabled_message_evaluates_no_argument_and_formats_nothing() {
    let formatted = Cell::new(0);
    let evaluated = Cell::new(0);
    let arg = || {
        evaluated.set(evaluated.get() + 1);
        Counted(&formatted)
    };
    // No subscriber at all, then one that filters the level out.
    info!("{}", arg());
    subscriber::with_default(Collector::new().with_max_level(LevelFilter::WARN), || {
        info!(n = 1, "{} {}", arg(), arg());
        debug!("{}", arg());
        event!(target: "x", Level::TRACE, "{}", arg());
    });
    assert_eq!((evaluated.get(), formatted.get()), (0, 0));
    // Enabled: evaluated once, and formatted only by the output that writes the message.
    let cap = collector::capture(|| warn!("{}", arg()));
    assert_eq!((evaluated.get(), formatted.get()), (1, 1));
    assert_eq!(cap.events()[0].field("message").unwrap().to_string(), "counted");
}

#[test]
fn each_output_writes_the_message_where_its_readers_look() {
    let run = || {
        let s = span!(target: "app", Level::INFO, "job");
        let _g = s.enter();
        info!(target: "app", n = 2, "done after {} steps", 2);
    };
    let buffer = Buffer::default();
    subscriber::with_default(FmtSubscriber::new().with_writer(buffer.clone()).with_span_times(false), run);
    let line = buffer.text().lines().nth(1).unwrap().to_owned();
    assert_eq!(line, " INFO    done after 2 steps n=2  app");

    let buffer = Buffer::default();
    subscriber::with_default(JsonSubscriber::new(buffer.clone()), run);
    assert!(buffer.text().contains(r#""fields":{"n":2,"message":"done after 2 steps"}"#), "{}", buffer.text());

    let buffer = Buffer::default();
    subscriber::with_default(TraceSubscriber::new(buffer.clone()), run);
    assert!(buffer.text().contains(r#""ph":"i","#), "{}", buffer.text());
    assert!(buffer.text().contains(r#""name":"done after 2 steps","cat":"app""#), "{}", buffer.text());
}

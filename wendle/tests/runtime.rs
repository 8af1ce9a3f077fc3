//! The span model and the subscribers: filtering, the per-thread current span, guards, closing,
//! and the default formatter's output.
#![deny(warnings)]

use std::io::Write;
use std::sync::{Arc, Mutex};
use wendle::collector::{self, Activity, Collector};
use wendle::fmt::FmtSubscriber;
use wendle::subscriber::{self, Event, NewSpan, Subscriber};
use wendle::{event, level_enabled, span, Level, LevelFilter, Metadata, Span};

#[test]
fn level_filter_decides_spans_events_and_level_enabled() {
    for filter in [
        LevelFilter::TRACE,
        LevelFilter::DEBUG,
        LevelFilter::INFO,
        LevelFilter::WARN,
        LevelFilter::ERROR,
        LevelFilter::OFF,
    ] {
        let collector = Collector::new().with_max_level(filter);
        let enabled = subscriber::with_default(collector.clone(), || {
            Level::ALL
                .into_iter()
                .map(|level| {
                    let _ = span!(target: "t", level, "s");
                    event!(target: "t", level, k = 1u8);
                    level_enabled!(level)
                })
                .collect::<Vec<_>>()
        });
        let cap = collector.snapshot();
        let wanted: Vec<_> = Level::ALL.into_iter().filter(|l| filter.allows(*l)).collect();
        assert_eq!(enabled, Level::ALL.map(|l| filter.allows(l)), "{filter}");
        assert_eq!(cap.spans().iter().map(|s| s.level).collect::<Vec<_>>(), wanted, "{filter}");
        assert_eq!(cap.events().iter().map(|e| e.level).collect::<Vec<_>>(), wanted, "{filter}");
    }
}

#[test]
fn without_subscriber_everything_is_disabled() {
    for level in Level::ALL {
        assert!(!level_enabled!(level));
        let span = span!(target: "t", level, "s", a = 1u8);
        assert!(span.is_disabled());
        assert_eq!(span.id(), None);
        let _guard = span.enter();
        assert!(Span::current().is_disabled());
        span.record("a", 2u8).follows_from(&span);
    }
    assert!(!subscriber::has_subscriber());
}

/// Takes every level but only spans and events whose target starts with `app`.
struct OnlyApp(Collector);

impl Subscriber for OnlyApp {
    fn max_level(&self) -> LevelFilter {
        LevelFilter::TRACE
    }
    fn enabled(&self, metadata: &Metadata) -> bool {
        metadata.target().starts_with("app")
    }
    fn new_span(&self, span: &NewSpan<'_>) {
        self.0.new_span(span)
    }
    fn enter(&self, id: wendle::Id) {
        self.0.enter(id)
    }
    fn exit(&self, id: wendle::Id) {
        self.0.exit(id)
    }
    fn event(&self, event: &Event<'_>) {
        self.0.event(event)
    }
}

#[test]
fn a_subscriber_filter_disables_spans_and_their_children_skip_them() {
    let collector = Collector::new();
    subscriber::with_default(OnlyApp(collector.clone()), || {
        let app = span!(target: "app::server", Level::INFO, "serve");
        let _g = app.enter();
        let lib = span!(target: "lib::db", Level::INFO, "query");
        assert!(lib.is_disabled());
        let _l = lib.enter();
        let _ = span!(target: "app::server", Level::INFO, "respond");
        event!(target: "lib::db", Level::ERROR, dropped = true);
        event!(target: "app::server", Level::ERROR, kept = true);
    });
    let cap = collector.snapshot();
    assert_eq!(cap.spans().iter().map(|s| s.name).collect::<Vec<_>>(), ["serve", "respond"]);
    assert_eq!(cap.span("respond").parent, Some(cap.span("serve").id));
    assert_eq!(cap.events().len(), 1);
    assert_eq!(cap.events()[0].span, Some(cap.span("serve").id));
}

#[test]
fn guards_dropped_out_of_order_leave_their_own_span() {
    let cap = collector::capture(|| {
        let a = span!(target: "t", Level::INFO, "a");
        let b = span!(target: "t", Level::INFO, "b");
        let ga = a.enter();
        let gb = b.enter();
        drop(ga);
        assert_eq!(Span::current().id(), b.id());
        event!(target: "t", Level::INFO, k = 1u8);
        drop(gb);
        assert!(Span::current().is_disabled());
        let entered = a.clone().entered();
        assert_eq!(Span::current().id(), a.id());
        drop(entered);
        assert!(Span::current().is_disabled());
    });
    assert_eq!(cap.events()[0].span, Some(cap.span("b").id));
    assert_eq!((cap.span("a").enters, cap.span("a").exits), (2, 2));
}

#[test]
fn a_span_closes_with_its_last_handle() {
    let cap = collector::capture(|| {
        let a = span!(target: "t", Level::INFO, "a");
        let copy = a.clone();
        let guard = copy.entered();
        drop(a);
        event!(target: "t", Level::INFO, still_open = true);
        drop(guard);
        event!(target: "t", Level::INFO, closed = true);
    });
    let id = cap.span("a").id;
    assert_eq!(
        cap.log(),
        [
            Activity::New(id),
            Activity::Enter(id),
            Activity::Event(0),
            Activity::Exit(id),
            Activity::Close(id),
            Activity::Event(1)
        ]
    );
}

/// Takes every event; the first one also lets go of the guard kept in `KEPT`, which holds the
/// only handle of the event's span, then fills the allocator's recently freed blocks and reads
/// the span it was given: that record must still be there.
struct LeavesInEvent(Arc<Mutex<Vec<String>>>);

thread_local! {
    static KEPT: std::cell::RefCell<Option<wendle::span::EnteredSpan>> = const { std::cell::RefCell::new(None) };
}

impl Subscriber for LeavesInEvent {
    fn max_level(&self) -> LevelFilter {
        LevelFilter::TRACE
    }
    fn new_span(&self, _: &NewSpan<'_>) {}
    fn event(&self, event: &Event<'_>) {
        drop(KEPT.with(|k| k.borrow_mut().take()));
        let filler: Vec<Vec<u8>> = (1..=64).map(|n| vec![0xa5; n * 16]).collect();
        let name = event
            .span
            .map_or("none".to_owned(), |s| format!("{} {}", s.metadata().name(), Some(s.id()) == event.parent));
        drop(filler);
        self.0.lock().unwrap().push(format!("event in {name}"));
    }
    fn on_close(&self, span: &wendle::span::SpanData, _: Option<wendle::subscriber::Timings>) {
        self.0.lock().unwrap().push(format!("close {}", span.metadata().name()));
    }
}

#[test]
fn a_span_closed_by_its_event_subscriber_keeps_its_record_for_that_event() {
    let seen = Arc::new(Mutex::new(Vec::new()));
    subscriber::with_default(LeavesInEvent(seen.clone()), || {
        KEPT.with(|k| *k.borrow_mut() = Some(span!(target: "t", Level::INFO, "kept").entered()));
        event!(target: "t", Level::INFO, k = 1u8);
        assert!(Span::current().is_disabled());
        event!(target: "t", Level::INFO, k = 2u8);
    });
    assert_eq!(*seen.lock().unwrap(), ["close kept", "event in kept true", "event in none"]);
}

/// Removes itself in its first event, by letting go of the guard kept in `INSTALLED`, then
/// fills the allocator's recently freed blocks and uses its own state: it must still be there.
struct RemovesItself(Arc<Mutex<Vec<String>>>);

thread_local! {
    static INSTALLED: std::cell::RefCell<Option<subscriber::DefaultGuard>> = const { std::cell::RefCell::new(None) };
}

impl Subscriber for RemovesItself {
    fn max_level(&self) -> LevelFilter {
        LevelFilter::TRACE
    }
    fn new_span(&self, _: &NewSpan<'_>) {}
    fn event(&self, _: &Event<'_>) {
        drop(INSTALLED.with(|g| g.borrow_mut().take()));
        let filler: Vec<Vec<u8>> = (1..=64).map(|n| vec![0xa5; n * 16]).collect();
        self.0.lock().unwrap().push(format!("event, installed: {}", subscriber::has_subscriber()));
        drop(filler);
    }
}

#[test]
fn a_subscriber_removed_in_its_event_lives_until_the_event_returns() {
    let seen = Arc::new(Mutex::new(Vec::new()));
    INSTALLED.with(|g| *g.borrow_mut() = Some(subscriber::set_default(RemovesItself(seen.clone()))));
    event!(target: "t", Level::INFO, k = 1u8);
    event!(target: "t", Level::INFO, k = 2u8);
    assert_eq!(*seen.lock().unwrap(), ["event, installed: false"]);
}

#[test]
fn scoped_subscribers_are_per_thread() {
    let cap = collector::capture(|| {
        let here = span!(target: "t", Level::INFO, "here");
        let (moved, there) = std::thread::spawn(move || {
            // No subscriber on this thread: new spans are disabled, but a span made on the
            // capturing thread still reports there.
            let there = span!(target: "t", Level::INFO, "there");
            let _g = here.enter();
            event!(target: "t", Level::INFO, lost = true);
            (here.clone(), there.is_disabled())
        })
        .join()
        .unwrap();
        assert!(there);
        drop(moved);
    });
    let here = cap.span("here");
    assert_eq!((here.enters, here.exits, here.closed), (1, 1, true));
    assert!(cap.find_span("there").is_none());
    assert!(cap.events().is_empty());
}

#[test]
fn parallel_captures_do_not_mix() {
    let threads: Vec<_> = (0..8u8)
        .map(|i| {
            std::thread::spawn(move || {
                collector::capture(|| {
                    for _ in 0..50 {
                        let s = span!(target: "t", Level::INFO, "work", i);
                        s.in_scope(|| event!(target: "t", Level::INFO, i));
                    }
                })
            })
        })
        .collect();
    for (i, t) in threads.into_iter().enumerate() {
        let cap = t.join().unwrap();
        assert_eq!(cap.spans().len(), 50);
        assert!(cap.spans().iter().all(|s| s.fields_text() == format!("i={i}")));
        assert!(cap.events().iter().all(|e| e.fields_text() == format!("i={i}") && cap.event_span(e).is_some()));
    }
}

#[test]
fn levels_parse_print_and_order() {
    let cases = [
        ("trace", Some(Level::TRACE)),
        ("DEBUG", Some(Level::DEBUG)),
        ("Info", Some(Level::INFO)),
        ("3", Some(Level::INFO)),
        (" warn ", Some(Level::WARN)),
        ("5", Some(Level::ERROR)),
        ("0", None),
        ("6", None),
        ("verbose", None),
        ("", None),
    ];
    for (text, want) in cases {
        assert_eq!(text.parse::<Level>().ok(), want, "{text:?}");
    }
    assert_eq!("off".parse::<LevelFilter>(), Ok(LevelFilter::OFF));
    assert_eq!("error".parse::<LevelFilter>(), Ok(LevelFilter::ERROR));
    assert!(Level::ALL.windows(2).all(|w| w[0] < w[1]));
    assert_eq!(Level::ALL.map(|l| l.to_string()), ["TRACE", "DEBUG", "INFO", "WARN", "ERROR"]);
    assert_eq!(format!("{:>5}|{}", Level::INFO, LevelFilter::OFF), " INFO|OFF");
}

#[derive(Clone, Default)]
struct Buffer(Arc<Mutex<Vec<u8>>>);

impl Write for Buffer {
    fn write(&mut self, bytes: &[u8]) -> std::io::Result<usize> {
        self.0.lock().unwrap().extend_from_slice(bytes);
        Ok(bytes.len())
    }
    fn flush(&mut self) -> std::io::Result<()> {
        Ok(())
    }
}

impl Buffer {
    fn text(&self) -> String {
        String::from_utf8(self.0.lock().unwrap().clone()).unwrap()
    }
}

#[test]
fn formatter_writes_an_indented_tree() {
    let buffer = Buffer::default();
    let fmt =
        FmtSubscriber::new().with_max_level(LevelFilter::DEBUG).with_writer(buffer.clone()).with_span_times(false);
    subscriber::with_default(fmt, || {
        let outer = span!(target: "app", Level::INFO, "handle", id = 7u8, user = wendle::field::Empty);
        outer.record("user", "ann");
        let _g = outer.enter();
        {
            let inner = span!(target: "app::db", Level::DEBUG, "load", key = ?"k", hit = wendle::field::Empty);
            let _g = inner.enter();
            inner.record("hit", false);
            event!(target: "app::db", Level::DEBUG, message = "cache miss", key = "k");
            let _hidden = span!(target: "app::db", Level::TRACE, "filtered");
        }
        // Entered twice, printed once.
        let again = span!(target: "app", Level::INFO, "reply");
        again.in_scope(|| ());
        again.in_scope(|| event!(target: "app", Level::WARN, slow = true));
    });
    assert_eq!(
        buffer.text(),
        concat!(
            " INFO -> handle id=7 user=ann  app\n",
            "DEBUG    -> load key=\"k\"  app::db\n",
            "DEBUG       cache miss key=k  app::db\n",
            "DEBUG    <- load hit=false  app::db\n",
            " INFO    -> reply  app\n",
            " WARN       slow=true  app\n",
            " INFO    <- reply  app\n",
            " INFO <- handle  app\n",
        )
    );
}

#[test]
fn formatter_colours_only_when_asked() {
    let plain = Buffer::default();
    let coloured = Buffer::default();
    for (buffer, ansi) in [(&plain, false), (&coloured, true)] {
        let fmt = FmtSubscriber::new().with_writer(buffer.clone()).with_ansi(ansi).with_span_times(true);
        subscriber::with_default(fmt, || span!(target: "app", Level::ERROR, "boom").in_scope(|| ()));
    }
    assert!(!plain.text().contains('\x1b'));
    assert!(plain.text().starts_with("ERROR -> boom  app\nERROR <- boom "));
    assert!(coloured.text().starts_with("\x1b[31mERROR\x1b[0m -> \x1b[1mboom\x1b[0m  \x1b[2mapp\x1b[0m\n"));
}

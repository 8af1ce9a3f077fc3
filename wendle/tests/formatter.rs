//! The formatter's options, its lines under many threads, span timings, and what it does when a
//! writer or a field value misbehaves.
#![deny(warnings)]

use std::io::{self, Write};
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::sync::{Arc, Mutex};
use std::time::Duration;
use wendle::collector::{self, Collector};
use wendle::fmt::{FmtSubscriber, Timestamps};
use wendle::testing::block_on;
use wendle::{event, span, subscriber, Instrument, Level};

/// A writer that takes one byte per `write` call, so that a line reaches it in many calls.
#[derive(Clone, Default)]
struct Trickle(Arc<Mutex<Vec<u8>>>);

impl Write for Trickle {
    fn write(&mut self, bytes: &[u8]) -> io::Result<usize> {
        match bytes.first() {
            Some(&b) => {
                self.0.lock().unwrap().push(b);
                std::thread::yield_now();
                Ok(1)
            }
            None => Ok(0),
        }
    }
    fn flush(&mut self) -> io::Result<()> {
        Ok(())
    }
}

impl Trickle {
    fn text(&self) -> String {
        String::from_utf8(self.0.lock().unwrap().clone()).unwrap()
    }
}

fn one_span(fmt: FmtSubscriber) -> String {
    let out = Trickle::default();
    subscriber::with_default(fmt.with_writer(out.clone()), || {
        span!(target: "app::db", Level::WARN, "load", key = 7u8)
            .in_scope(|| event!(target: "app::db", Level::WARN, hit = true));
    });
    out.text()
}

#[test]
fn options_shape_every_line() {
    std::thread::Builder::new()
        .name("opts".into())
        .spawn(|| {
            let id = format!("{:?}", std::thread::current().id());
            let base = || FmtSubscriber::new().with_span_times(false);
            // (subscriber, expected text, or a check for what varies)
            assert_eq!(
                one_span(base()),
                " WARN -> load key=7  app::db\n WARN    hit=true  app::db\n WARN <- load  app::db\n"
            );
            assert_eq!(one_span(base().with_targets(false)), " WARN -> load key=7\n WARN    hit=true\n WARN <- load\n");
            assert_eq!(
                one_span(base().with_thread_names(true).with_thread_ids(true).with_targets(false))
                    .lines()
                    .next()
                    .unwrap(),
                format!(" WARN opts {id} -> load key=7")
            );
            for line in one_span(base().with_timestamps(Timestamps::Utc)).lines() {
                // 2024-05-01T09:30:00.123456Z  WARN ...
                let (stamp, rest) = line.split_at(27);
                let b = stamp.as_bytes();
                assert!(b[4] == b'-' && b[10] == b'T' && b[19] == b'.' && b[26] == b'Z', "{line}");
                assert!(stamp.chars().filter(char::is_ascii_digit).count() == 20, "{line}");
                assert!(rest.starts_with("  WARN "), "{line}");
            }
            for line in one_span(base().with_timestamps(Timestamps::Elapsed)).lines() {
                let (stamp, rest) = line.split_once("s ").unwrap();
                assert!(stamp.trim_start().parse::<f64>().unwrap() < 60.0, "{line}");
                assert!(rest.starts_with(" WARN "), "{line}");
            }
            let timed = one_span(FmtSubscriber::new());
            let close = timed.lines().last().unwrap();
            assert!(
                close.starts_with(" WARN <- load busy=") && close.contains(" idle=") && close.ends_with("  app::db"),
                "{close}"
            );
        })
        .unwrap()
        .join()
        .unwrap();
}

#[test]
fn lines_from_many_threads_never_interleave() {
    let out = Trickle::default();
    let fmt = Arc::new(FmtSubscriber::new().with_writer(out.clone()).with_thread_names(false));
    std::thread::scope(|s| {
        for t in 0..8u32 {
            let fmt = fmt.clone();
            s.spawn(move || {
                subscriber::with_default(fmt, || {
                    for i in 0..40u32 {
                        span!(target: "app", Level::INFO, "work", t, i)
                            .in_scope(|| event!(target: "app", Level::INFO, t, i));
                    }
                });
            });
        }
    });
    let text = out.text();
    assert_eq!(text.lines().count(), 8 * 40 * 3);
    for line in text.lines() {
        let whole = line.starts_with(" INFO -> work t=")
            || line.starts_with(" INFO    t=")
            || (line.starts_with(" INFO <- work busy=") && line.contains(" idle="));
        assert!(whole && line.ends_with("  app") && line.matches("INFO").count() == 1, "{line:?}");
    }
}

#[test]
fn busy_is_time_entered_and_idle_is_time_waiting() {
    let nap = Duration::from_millis(20);
    let cap = collector::capture(|| {
        let span = span!(target: "app", Level::INFO, "sync");
        span.in_scope(|| std::thread::sleep(nap));
        std::thread::sleep(nap);
        drop(span);

        // The future's span is entered only while it is polled: the wait between its two
        // polls, spent on another thread, is idle.
        let waiting = async {
            let (tx, rx) = std::sync::mpsc::channel::<()>();
            let woken = Arc::new(Mutex::new(None::<std::task::Waker>));
            let w = woken.clone();
            std::thread::spawn(move || {
                std::thread::sleep(nap);
                let _ = tx.send(());
                if let Some(w) = w.lock().unwrap().take() {
                    w.wake();
                }
            });
            std::future::poll_fn(|cx| match rx.try_recv() {
                Ok(()) => std::task::Poll::Ready(()),
                Err(_) => {
                    *woken.lock().unwrap() = Some(cx.waker().clone());
                    // The sender may have run between the check and storing the waker.
                    match rx.try_recv() {
                        Ok(()) => std::task::Poll::Ready(()),
                        Err(_) => std::task::Poll::Pending,
                    }
                }
            })
            .await;
        };
        block_on(waiting.instrument(span!(target: "app", Level::INFO, "async")));
    });
    let sync = cap.span("sync");
    assert!(sync.busy >= nap && sync.idle >= nap, "{:?} {:?}", sync.busy, sync.idle);
    let waited = cap.span("async");
    assert!(waited.idle >= nap && waited.busy < nap, "{:?} {:?}", waited.busy, waited.idle);
}

/// A value whose formatting panics.
struct Bomb;

impl std::fmt::Debug for Bomb {
    fn fmt(&self, _: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        panic!("Debug of Bomb")
    }
}

#[test]
fn a_panicking_value_does_not_break_the_subscriber_for_other_threads() {
    let out = Trickle::default();
    let fmt = Arc::new(FmtSubscriber::new().with_writer(out.clone()).with_span_times(false));
    let collector = Arc::new(Collector::new());
    let runs: [fn(); 3] = [
        || drop(span!(target: "app", Level::INFO, "bomb", value = ?Bomb)),
        || event!(target: "app", Level::INFO, value = ?Bomb),
        || {
            let later = span!(target: "app", Level::INFO, "later", value = wendle::field::Empty);
            later.record("value", wendle::field::debug(Bomb));
        },
    ];
    for run in runs {
        std::thread::scope(|s| {
            let (fmt, collector) = (fmt.clone(), collector.clone());
            s.spawn(move || {
                let held = span!(target: "app", Level::INFO, "held");
                subscriber::with_default(fmt, || {
                    subscriber::with_default(collector, || {
                        let _g = held.enter();
                        assert!(catch_unwind(AssertUnwindSafe(run)).is_err());
                    })
                });
            });
        });
        for t in 0..2u8 {
            let (fmt, collector) = (fmt.clone(), collector.clone());
            std::thread::spawn(move || {
                subscriber::with_default(fmt, || span!(target: "app", Level::INFO, "after", t).in_scope(|| ()));
                subscriber::with_default(collector, || span!(target: "app", Level::INFO, "after", t).in_scope(|| ()));
            })
            .join()
            .expect("no lock was left poisoned");
        }
    }
    assert_eq!(out.text().lines().filter(|l| l.contains("after t=")).count(), 6);
    let cap = collector.snapshot();
    assert_eq!(cap.spans_named("after").len(), 6);
    assert!(cap.spans_named("after").iter().all(|s| s.closed));
}

#[test]
fn a_writer_that_fails_or_panics_loses_lines_and_they_are_counted() {
    struct Failing(bool);
    impl Write for Failing {
        fn write(&mut self, _: &[u8]) -> io::Result<usize> {
            if self.0 {
                panic!("writer panics");
            }
            Err(io::Error::other("disk full"))
        }
        fn flush(&mut self) -> io::Result<()> {
            Ok(())
        }
    }
    for panics in [false, true] {
        let fmt = FmtSubscriber::new().with_writer(Failing(panics));
        let dropped = fmt.sink().clone();
        subscriber::with_default(fmt, || {
            for _ in 0..2 {
                // enter line, event line, closing line
                span!(target: "app", Level::INFO, "s").in_scope(|| event!(target: "app", Level::INFO, x = 1));
            }
        });
        assert_eq!(dropped.dropped(), 6, "panics: {panics}");
    }
}

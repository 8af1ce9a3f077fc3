//! JSON lines read back by Python's JSON parser: values keep their types, any text is escaped,
//! enclosing spans are listed, threads never mix their lines, and faults of the writer or of a
//! field's `Debug` lose output without breaking the subscriber.
#![deny(warnings)]
// Tests run on the project's own toolchain, not on the oldest the crate supports.
#![allow(clippy::incompatible_msrv)]

mod support;

use std::fmt;
use std::io::{self, Write};
use std::panic::{self, AssertUnwindSafe};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Arc;
use support::{check, temp_file, Buffer};
use wendle::json::JsonSubscriber;
use wendle::{event, field, span, subscriber, Level};

struct Shout(&'static str);

impl fmt::Display for Shout {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{}!\n\t\"{}\"", self.0, self.0)
    }
}

#[test]
fn every_line_parses_and_keeps_the_values_and_their_types() {
    let buffer = Buffer::default();
    let weird = "quote \" backslash \\ newline \n nul \0 bell \u{7} esc \u{1b} del \u{7f} é 🦀";
    let (outer_id, inner_id) = subscriber::with_default(JsonSubscriber::new(buffer.clone()), || {
        let outer = span!(target: "app::server", Level::INFO, "request", path = "/a?b=\"c\"", later = field::Empty);
        let _o = outer.enter();
        let inner = span!(target: "app::db", Level::DEBUG, "query", table = 'u', retries = 3u8);
        let _i = inner.enter();
        event!(target: "app::db", Level::WARN,
            i = -7i32, u = u64::MAX, big = i128::MIN, f = 0.1f64, tiny = 1.5e-300, g = 0.25f32, yes = true,
            nan = f64::NAN, inf = f64::INFINITY, ninf = f32::NEG_INFINITY, c = '\n', s = weird,
            d = ?vec!["x\"y"], p = %Shout("hey"), skipped = field::Empty);
        outer.record("later", 200u16);
        outer.record("later", "done");
        (outer.id().unwrap().into_u64(), inner.id().unwrap().into_u64())
    });
    subscriber::with_default(JsonSubscriber::new(buffer.clone()), || {
        event!(target: "app", Level::ERROR, message = "outside every span");
    });

    let s = serde_like(weird);
    let outer =
        format!(r#"{{"id":{outer_id},"name":"request","target":"app::server","fields":{{"path":"/a?b=\"c\""}}}}"#);
    let inner =
        format!(r#"{{"id":{inner_id},"name":"query","target":"app::db","fields":{{"table":"u","retries":3}}}}"#);
    let expected = [
        format!(
            concat!(
                r#"{{"level":"WARN","target":"app::db","kind":"event","span":"query","fields":{{"#,
                r#""i":-7,"u":18446744073709551615,"big":-170141183460469231731687303715884105728,"#,
                r#""f":0.1,"tiny":1.5e-300,"g":0.25,"yes":true,"nan":"NaN","inf":"inf","ninf":"-inf","#,
                r#""c":"\n","s":{s},"d":"[\"x\\\"y\"]","p":"hey!\n\t\"hey\"""#,
                r#"}},"spans":[{outer},{inner}]}}"#
            ),
            s = s,
            outer = outer,
            inner = inner
        ),
        format!(
            r#"{{"level":"DEBUG","target":"app::db","kind":"close","span":"query","id":{inner_id},"fields":{{"table":"u","retries":3}},"spans":[{}]}}"#,
            outer.replace(r#""fields":{"path":"/a?b=\"c\""}"#, r#""fields":{"path":"/a?b=\"c\"","later":"done"}"#)
        ),
        format!(
            r#"{{"level":"INFO","target":"app::server","kind":"close","span":"request","id":{outer_id},"fields":{{"path":"/a?b=\"c\"","later":"done"}},"spans":[]}}"#
        ),
        r#"{"level":"ERROR","target":"app","kind":"event","fields":{"message":"outside every span"},"spans":[]}"#
            .to_owned(),
    ];
    let actual = temp_file("values.jsonl", &buffer.text());
    let wanted = temp_file("values.expected.jsonl", &(expected.join("\n") + "\n"));
    assert_eq!(check("lines", &[&actual, &wanted]), "4");
}

/// `text` as a JSON string, escaped the plain way (every control character as `\u00XX`), to
/// compare by value with what the subscriber wrote.
fn serde_like(text: &str) -> String {
    let mut out = String::from("\"");
    for c in text.chars() {
        match c {
            '"' => out.push_str("\\\""),
            '\\' => out.push_str("\\\\"),
            c if (c as u32) < 0x20 => out.push_str(&format!("\\u{:04x}", c as u32)),
            c => out.push(c),
        }
    }
    out.push('"');
    out
}

#[test]
fn lines_from_many_threads_never_mix() {
    const THREADS: usize = 8;
    const EVENTS: usize = 300;
    let buffer = Buffer::default();
    let json = JsonSubscriber::new(buffer.clone());
    let long = "x".repeat(2000);
    std::thread::scope(|scope| {
        for t in 0..THREADS {
            let (json, long) = (json.clone(), &long);
            scope.spawn(move || {
                subscriber::with_default(json, || {
                    let s = span!(target: "app", Level::INFO, "worker", t = t);
                    let _g = s.enter();
                    for i in 0..EVENTS {
                        event!(target: "app", Level::INFO, i = i, text = long.as_str());
                    }
                })
            });
        }
    });
    let text = buffer.text();
    assert_eq!(text.lines().filter(|l| l.contains(&long)).count(), THREADS * EVENTS);
    let path = temp_file("threads.jsonl", &text);
    assert_eq!(check("parse", &[&path]), (THREADS * (EVENTS + 1)).to_string());
}

/// Fails every second write, and panics on every third.
#[derive(Clone, Default)]
struct Flaky {
    calls: Arc<AtomicUsize>,
    good: Buffer,
}

impl Write for Flaky {
    fn write(&mut self, bytes: &[u8]) -> io::Result<usize> {
        let n = self.calls.fetch_add(1, Ordering::Relaxed) + 1;
        if n.is_multiple_of(3) {
            panic!("writer panics on write {n}");
        }
        if n.is_multiple_of(2) {
            return Err(io::ErrorKind::BrokenPipe.into());
        }
        self.good.write(bytes)
    }
    fn flush(&mut self) -> io::Result<()> {
        Ok(())
    }
}

struct PanickingDebug;

impl fmt::Debug for PanickingDebug {
    fn fmt(&self, _: &mut fmt::Formatter<'_>) -> fmt::Result {
        panic!("Debug of a field value panics")
    }
}

#[test]
fn faults_lose_output_and_count_it_but_the_subscriber_goes_on() {
    let flaky = Flaky::default();
    let json = JsonSubscriber::new(flaky.clone());
    // Nothing escapes the callbacks, whatever the writer does.
    subscriber::with_default(json.clone(), || {
        for i in 0..12u32 {
            event!(target: "app", Level::INFO, i = i);
        }
    });
    // Of 12 writes, 6 (2, 4, 6, 8, 10, 12) fail and 2 more (3, 9) panic.
    assert_eq!(json.dropped(), 8);
    let good = temp_file("flaky.jsonl", &flaky.good.text());
    assert_eq!(check("parse", &[&good]), "4");

    // A field whose `Debug` panics loses its own line and leaves the state usable, from this
    // thread and from others.
    let buffer = Buffer::default();
    let json = JsonSubscriber::new(buffer.clone());
    subscriber::with_default(json.clone(), || {
        let s = span!(target: "app", Level::INFO, "job", state = field::Empty);
        let _g = s.enter();
        let hit = panic::catch_unwind(AssertUnwindSafe(|| event!(target: "app", Level::INFO, v = ?PanickingDebug)));
        assert!(hit.is_err());
        let hit = panic::catch_unwind(AssertUnwindSafe(|| {
            s.record("state", field::debug(PanickingDebug));
        }));
        assert!(hit.is_err());
        s.record("state", "recovered");
        let json = json.clone();
        std::thread::spawn(move || {
            subscriber::with_default(json, || event!(target: "app", Level::INFO, from = "elsewhere"))
        })
        .join()
        .unwrap();
    });
    let text = buffer.text();
    assert_eq!(text.lines().count(), 2, "{text}");
    assert!(text.contains(r#""fields":{"from":"elsewhere"}"#), "{text}");
    assert!(text.contains(r#""kind":"close","span":"job","#) && text.contains(r#"{"state":"recovered"}"#), "{text}");
    let path = temp_file("after-panics.jsonl", &text);
    assert_eq!(check("parse", &[&path]), "2");
}

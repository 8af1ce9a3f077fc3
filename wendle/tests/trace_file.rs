//! The trace file, read back with Python's JSON parser and checked for the structure viewers
//! rely on: every begin has its end on the same thread's track, slices nest, timestamps
//! increase per track, async slices pair up; and the file of a program that panics still opens.
#![deny(warnings)]

mod support;

use std::future::Future;
use std::io;
use std::pin::Pin;
use std::process::Command;
use std::task::{Context, Poll, Waker};
use std::thread;
use support::{check, temp_file, temp_path, Buffer};
use wendle::trace::TraceSubscriber;
use wendle::{event, field, span, subscriber, testing, Instrument, Level};

fn summary(text: &str, name: &str) -> String {
    check("trace", &[&temp_file(name, text)])
}

/// Runs `f` on a thread named `name` with `trace` as its subscriber.
fn on_thread<R: Send>(name: &str, trace: &TraceSubscriber, f: impl FnOnce() -> R + Send) -> R {
    thread::scope(|scope| {
        thread::Builder::new()
            .name(name.to_owned())
            .spawn_scoped(scope, || subscriber::with_default(trace.clone(), f))
            .unwrap()
            .join()
            .unwrap()
    })
}

fn poll<F: Future + ?Sized>(future: Pin<&mut F>) -> Poll<F::Output> {
    future.poll(&mut Context::from_waker(Waker::noop()))
}

#[test]
fn threads_nested_spans_events_and_a_future_that_hops_threads() {
    let buffer = Buffer::default();
    let trace = TraceSubscriber::new(buffer.clone());
    for worker in ["worker-1", "worker-2"] {
        on_thread(worker, &trace, || {
            let job = span!(target: "app", Level::INFO, "job", who = worker);
            let _j = job.enter();
            for step in 0..2u8 {
                span!(target: "app::step", Level::DEBUG, "step", n = step)
                    .in_scope(|| event!(target: "app", Level::INFO, message = "did", n = step));
            }
        });
    }
    // A future polled once on one thread, then to its end on another.
    let mut future = on_thread("poll-a", &trace, || {
        let span = span!(target: "app::io", Level::INFO, "fetch", url = "x", status = field::Empty);
        let mut future = Box::pin(
            async {
                testing::yield_now().await;
                wendle::Span::current().record("status", 200u16);
            }
            .instrument(span),
        );
        assert!(poll(future.as_mut()).is_pending());
        future
    });
    on_thread("poll-b", &trace, move || assert!(poll(future.as_mut()).is_ready()));
    drop(trace);

    let text = buffer.text();
    assert!(text.ends_with("]\n"));
    let job = |who: &str| format!(r#"[[0,"job",{{"who":"{who}"}}],[1,"step",{{"n":0}}],[1,"step",{{"n":1}}]]"#);
    let did = r#"[["did",{"message":"did","n":0}],["did",{"message":"did","n":1}]]"#;
    let expected = format!(
        concat!(
            r#"{{"async":[["fetch","app::io",{{"status":200,"url":"x"}}]],"closed":true,"#,
            r#""instants":{{"worker-1":{did},"worker-2":{did}}},"#,
            r#""slices":{{"poll-a":[[0,"fetch",{{"url":"x"}}]],"poll-b":[[0,"fetch",{{"url":"x"}}]],"#,
            r#""worker-1":{w1},"worker-2":{w2}}}}}"#
        ),
        did = did,
        w1 = job("worker-1"),
        w2 = job("worker-2")
    );
    assert_eq!(summary(&text, "threads.trace.json"), expected);
}

#[test]
fn guards_dropped_out_of_order_still_give_nested_slices() {
    let buffer = Buffer::default();
    subscriber::with_default(TraceSubscriber::new(buffer.clone()), || {
        let a = span!(target: "t", Level::INFO, "a");
        let b = span!(target: "t", Level::INFO, "b");
        let c = span!(target: "t", Level::INFO, "c");
        let ga = a.enter();
        let gb = b.enter();
        let gc = c.enter();
        drop(gb); // `c` is closed with it and opened again, on top of `a`
        drop(ga);
        drop(gc);
        // The same span entered twice, nested.
        let _outer = a.enter();
        let _inner = a.enter();
    });
    let thread = thread::current().name().unwrap().to_owned();
    let slices = r#"[[0,"a",{}],[1,"b",{}],[2,"c",{}],[1,"c",{}],[0,"c",{}],[0,"a",{}],[1,"a",{}]]"#;
    let expected =
        format!(r#"{{"async":[["a","t",{{}}]],"closed":true,"instants":{{}},"slices":{{"{thread}":{slices}}}}}"#);
    assert_eq!(summary(&buffer.text(), "out-of-order.trace.json"), expected);
}

/// Fails its first writes, then panics, then takes everything.
struct Faulty(u32);

impl io::Write for Faulty {
    fn write(&mut self, bytes: &[u8]) -> io::Result<usize> {
        self.0 += 1;
        match self.0 {
            1..=2 => Err(io::ErrorKind::StorageFull.into()),
            3 => panic!("the writer panics"),
            _ => Ok(bytes.len()),
        }
    }
    fn flush(&mut self) -> io::Result<()> {
        Err(io::ErrorKind::StorageFull.into())
    }
}

#[test]
fn a_trace_that_cannot_be_written_is_an_error_or_a_count_never_a_panic() {
    let missing_dir = temp_path("no-such-dir").join("trace.json");
    assert_eq!(TraceSubscriber::create(&missing_dir).unwrap_err().kind(), io::ErrorKind::NotFound);
    assert!(TraceSubscriber::create(std::env::temp_dir()).is_err(), "a directory is no file");

    let trace = TraceSubscriber::new(Faulty(0));
    subscriber::with_default(trace.clone(), || {
        // The header failed already; then the thread's name with the begin, and the end.
        span!(target: "t", Level::INFO, "s").in_scope(|| {});
        event!(target: "t", Level::INFO, n = 1);
    });
    assert_eq!(trace.dropped(), 3);
    assert!(trace.flush().is_err());
    drop(trace);
}

const CHILD: &str = "WENDLE_TRACE_PANICKING_CHILD";

/// The program that the next test runs in a process of its own: a global writer (never dropped,
/// so the closing bracket is never written) and a panic inside two spans.
#[test]
#[ignore = "run by `a_program_that_panics_leaves_a_file_the_viewers_open`"]
fn panicking_child() {
    let Some(path) = std::env::var_os(CHILD) else { return };
    subscriber::set_global(TraceSubscriber::create(path).unwrap()).unwrap();
    let outer = span!(target: "app", Level::INFO, "outer");
    let _o = outer.enter();
    thread::scope(|scope| {
        scope.spawn(|| span!(target: "app", Level::INFO, "helper").in_scope(|| {}));
    });
    let inner = span!(target: "app", Level::INFO, "inner", n = 1u8);
    let _i = inner.enter();
    event!(target: "app", Level::ERROR, message = "about to fail");
    panic!("the program fails inside its spans");
}

#[test]
fn a_program_that_panics_leaves_a_file_the_viewers_open() {
    let path = temp_path("panicked.trace.json");
    let out = Command::new(std::env::current_exe().unwrap())
        .args(["--ignored", "--exact", "panicking_child"])
        .env(CHILD, &path)
        .output()
        .unwrap();
    assert!(!out.status.success(), "the child should have panicked");
    assert!(String::from_utf8_lossy(&out.stdout).contains("the program fails inside its spans"));
    let text = std::fs::read_to_string(&path).unwrap();
    assert!(!text.trim_end().ends_with(']'));
    let main = r#""panicking_child":[[0,"outer",{}],[1,"inner",{"n":1}]]"#;
    let expected = format!(
        concat!(
            r#"{{"async":[],"closed":false,"instants":{{"panicking_child":[["about to fail",{{"message":"about to fail"}}]]}},"#,
            r#""slices":{{{main},"thread 2":[[0,"helper",{{}}]]}}}}"#
        ),
        main = main
    );
    let got = check("trace", &[&path]);
    // The helper thread has no name; its number depends on the order threads first traced.
    let got = regex_free_thread_number(&got);
    assert_eq!(got, expected);
}

/// Replaces `"thread <n>"` by `"thread 2"`.
fn regex_free_thread_number(text: &str) -> String {
    let Some(at) = text.find("\"thread ") else { return text.to_owned() };
    let digits = text[at + 8..].chars().take_while(char::is_ascii_digit).count();
    format!("{}\"thread 2{}", &text[..at], &text[at + 8 + digits..])
}

//! The OTLP exporter, side by side with the other outputs in one run:
//!
//! 1. the instrumented thread's cost per span (the `outputs` case: a span with two fields and
//!    one event) with the exporter installed, which only encodes and queues, against the
//!    formatter and JSON lines to a null writer, and with the collector down (spans dropped);
//! 2. spans per second the exporter sustains to the local receiver (`tests/otlp/receiver.js`,
//!    which decodes every request with OpenTelemetry's JavaScript codec), and the receiver's
//!    own decoding rate; and to a collector that decodes nothing, the exporter's own limit;
//! 3. the memory a full queue holds (the queue, and the batch being sent);
//! 4. a program's throughput with the collector down, against no exporter at all.
//!
//! Run with `cargo bench -p wendle --features otlp --bench otlp` after `npm ci` in
//! `tests/otlp` (scripts/setup.sh does it); without Node the receiver's parts are skipped.

mod support;

use std::hint::black_box;
use std::io::{BufRead, BufReader, Read, Write};
use std::net::TcpStream;
use std::path::Path;
use std::process::{Child, Command, Stdio};
use std::time::{Duration, Instant};
use wendle::json::JsonSubscriber;
use wendle::otlp::OtlpExporter;
use wendle::subscriber::{self, Subscriber};
use wendle::LevelFilter;

const ITERS: u32 = 20_000;
const ROUNDS: usize = 15;

struct Receiver {
    child: Child,
    port: u16,
}

impl Receiver {
    fn start() -> Option<Receiver> {
        let dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("../tests/otlp");
        if !dir.join("node_modules/@opentelemetry/otlp-transformer").is_dir() {
            println!("(tests/otlp/node_modules is missing: the receiver's parts are skipped; run npm ci there)");
            return None;
        }
        let mut child = Command::new("node")
            .arg(dir.join("receiver.js"))
            .arg("--count")
            .stdin(Stdio::piped())
            .stdout(Stdio::piped())
            .spawn()
            .ok()?;
        let mut line = String::new();
        BufReader::new(child.stdout.as_mut()?).read_line(&mut line).ok()?;
        let port = line.trim().strip_prefix("listening ")?.parse().ok()?;
        Some(Receiver { child, port })
    }

    fn url(&self) -> String {
        format!("http://127.0.0.1:{}", self.port)
    }

    fn call(&self, method: &str, path: &str, body: &str) -> String {
        let mut conn = TcpStream::connect(("127.0.0.1", self.port)).unwrap();
        write!(
            conn,
            "{method} {path} HTTP/1.1\r\nHost: x\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{body}",
            body.len()
        )
        .unwrap();
        let mut answer = String::new();
        conn.read_to_string(&mut answer).unwrap();
        answer.split_once("\r\n\r\n").map(|(_, b)| b.to_owned()).unwrap_or_default()
    }

    fn stat(&self, name: &str) -> f64 {
        let stats = self.call("GET", "/stats", "");
        stats.lines().find_map(|l| l.strip_prefix(name)?.trim().parse().ok()).unwrap_or(0.0)
    }
}

impl Drop for Receiver {
    fn drop(&mut self) {
        let _ = self.child.kill();
        let _ = self.child.wait();
    }
}

/// A collector that takes every request and answers 200 at once, decoding nothing: what the
/// exporter sends when the receiver costs nothing.
fn null_collector() -> String {
    let listener = std::net::TcpListener::bind("127.0.0.1:0").unwrap();
    let url = format!("http://{}", listener.local_addr().unwrap());
    std::thread::spawn(move || {
        for conn in listener.incoming().flatten() {
            std::thread::spawn(move || {
                let mut reader = BufReader::new(conn);
                loop {
                    let mut length = 0usize;
                    loop {
                        let mut line = String::new();
                        if reader.read_line(&mut line).unwrap_or(0) == 0 {
                            return;
                        }
                        if line == "\r\n" {
                            break;
                        }
                        if let Some(v) = line.strip_prefix("Content-Length: ") {
                            length = v.trim().parse().unwrap_or(0);
                        }
                    }
                    let mut body = vec![0; length];
                    if reader.read_exact(&mut body).is_err()
                        || reader.get_mut().write_all(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n").is_err()
                    {
                        return;
                    }
                }
            });
        }
    });
    url
}

/// A subscriber that takes every span and does nothing: the runtime's own share of a span.
struct Null;

impl Subscriber for Null {
    fn max_level(&self) -> LevelFilter {
        LevelFilter::TRACE
    }
    fn new_span(&self, _: &wendle::subscriber::NewSpan<'_>) {}
    fn event(&self, _: &wendle::subscriber::Event<'_>) {}
}

fn down_url() -> String {
    let port = std::net::TcpListener::bind("127.0.0.1:0").unwrap().local_addr().unwrap().port();
    format!("http://127.0.0.1:{port}")
}

fn rss_kib() -> u64 {
    let status = std::fs::read_to_string("/proc/self/status").unwrap_or_default();
    status.lines().find_map(|l| l.strip_prefix("VmRSS:")?.trim().strip_suffix("kB")?.trim().parse().ok()).unwrap_or(0)
}

/// The best of `ROUNDS` rounds of `ITERS` spans; `between` runs untimed after each round.
fn per_span<S: Subscriber>(name: &str, subscriber: S, mut between: impl FnMut()) -> f64 {
    let best = subscriber::with_default(subscriber, || {
        let mut best = f64::INFINITY;
        for _ in 0..ROUNDS {
            best = best.min(support::best_ns_per_call(1, ITERS, support::span_and_event));
            between();
        }
        best
    });
    println!("  {name:<60} {best:>8.1} ns");
    best
}

fn exporter(url: &str, queue: usize, batch: usize) -> OtlpExporter {
    OtlpExporter::builder()
        .endpoint(url)
        .max_queue_size(queue)
        .max_batch_size(batch)
        .scheduled_delay(Duration::from_millis(100))
        .build()
        .unwrap()
        .with_max_level(LevelFilter::TRACE)
}

fn cost_per_span(receiver: Option<&Receiver>) {
    println!("1. span (2 fields) + enter + event + exit + close on the instrumented thread, per iteration:");
    per_span("a subscriber that does nothing (the runtime's own share)", Null, || {});
    let fmt = wendle::fmt::FmtSubscriber::new().with_max_level(LevelFilter::TRACE).with_writer(std::io::sink());
    per_span("formatter, null writer", fmt, || {});
    let json = JsonSubscriber::new(std::io::sink());
    per_span("JSON lines, null writer", json, || {});
    if let Some(receiver) = receiver {
        // The queue holds a whole round; the worker sends it between rounds.
        let otlp = exporter(&receiver.url(), ITERS as usize, 512);
        let flushing = otlp.clone();
        per_span("OTLP exporter, receiver up (encode + enqueue)", otlp.clone(), || {
            flushing.flush(Duration::from_secs(30));
        });
        println!("  {:<60} {:>8}", "  (spans dropped)", otlp.dropped());
    }
    let down = exporter(&down_url(), 2048, 512);
    per_span("OTLP exporter, collector down (queue full: dropped)", down.clone(), || {});
    println!("  {:<60} {:>8}", "  (spans dropped)", down.dropped());
}

/// Spans per second from one producing thread to the receiver, with the producer held back
/// while the queue is nearly full, so that nothing is dropped and the figure is what the
/// exporter's thread sends.
fn sustained(url: &str, receiver: Option<&Receiver>, batch: usize, total: u64) {
    if let Some(receiver) = receiver {
        receiver.call("POST", "/reset", "");
    }
    let queue = 65_536usize;
    let otlp = exporter(url, queue, batch);
    let started = Instant::now();
    subscriber::with_default(otlp.clone(), || {
        let mut made = 0u64;
        while made < total {
            if made - (otlp.exported() + otlp.dropped()) + 1000 > queue as u64 {
                std::thread::yield_now();
                continue;
            }
            for i in 0..1000 {
                support::span_and_event(black_box(i));
            }
            made += 1000;
        }
    });
    assert!(otlp.flush(Duration::from_secs(60)));
    let took = started.elapsed().as_secs_f64();
    let Some(receiver) = receiver else {
        println!(
            "  batch {batch:>5}: {:>9.0} spans/s sent to a collector that decodes nothing ({} dropped)",
            total as f64 / took,
            otlp.dropped()
        );
        return;
    };
    let received = receiver.stat("spans");
    let decode_s = receiver.stat("decode_ms") / 1000.0;
    let requests = receiver.stat("requests");
    let bytes = receiver.stat("bytes");
    println!(
        "  batch {batch:>5}: {:>9.0} spans/s sent ({} spans in {took:.2} s, {} dropped, {requests} requests, {:.0} bytes/span); \
         the receiver decoded {:.0} spans/s of decoding time ({decode_s:.2} s)",
        total as f64 / took,
        received,
        otlp.dropped(),
        bytes / received.max(1.0),
        received / decode_s.max(1e-9),
    );
    assert!(otlp.shutdown(Duration::from_secs(10)));
}

fn full_queue_memory(receiver: &Receiver) {
    println!("3. memory of a full queue (receiver hanging), spans of the benchmark's case:");
    receiver.call("POST", "/mode", "hang");
    for queue in [2048usize, 65_536] {
        let otlp = OtlpExporter::builder()
            .endpoint(&receiver.url())
            .max_queue_size(queue)
            .max_batch_size(queue)
            .scheduled_delay(Duration::from_secs(3600))
            .build()
            .unwrap()
            .with_max_level(LevelFilter::TRACE);
        let before = rss_kib();
        subscriber::with_default(otlp.clone(), || {
            for i in 0..(queue as u32 * 2) {
                support::span_and_event(i);
            }
        });
        let after = rss_kib();
        println!(
            "  queue of {queue:>6}: RSS +{:>6} KiB ({:.0} bytes per queued span); {} of {} spans dropped",
            after.saturating_sub(before),
            (after.saturating_sub(before) * 1024) as f64 / queue as f64,
            otlp.dropped(),
            queue * 2
        );
        otlp.shutdown(Duration::from_millis(10));
    }
    receiver.call("POST", "/mode", "ok");
}

/// A unit of a program's own work: `rounds` steps of dependent arithmetic (about a
/// nanosecond each), opaque to the optimiser.
#[inline(never)]
fn work(i: u32, rounds: u32) -> u64 {
    let mut x = u64::from(i) | 1;
    for _ in 0..rounds {
        x = black_box(x.wrapping_mul(6_364_136_223_846_793_005).wrapping_add(1_442_695_040_888_963_407));
    }
    x
}

fn program_throughput() {
    println!("4. a program's requests per second (one span + event per request around its own work):");
    let run = |name: &str, rounds: u32, subscriber: Option<OtlpExporter>| {
        let body = || {
            let mut best = f64::INFINITY;
            for _ in 0..ROUNDS {
                best = best.min(support::best_ns_per_call(1, 5_000, |i| {
                    let s = wendle::span!(target: "bench::program", wendle::Level::INFO, "request", id = i);
                    let _g = s.enter();
                    let r = work(i, rounds);
                    wendle::event!(target: "bench::program", wendle::Level::INFO, result = r);
                }));
            }
            best
        };
        let ns = match subscriber {
            Some(s) => subscriber::with_default(s, body),
            None => body(),
        };
        println!("  {name:<60} {:>8.0} /s ({ns:.0} ns each)", 1e9 / ns);
        ns
    };
    for rounds in [1000, 5000] {
        let none = run(&format!("work of {rounds} steps, no exporter"), rounds, None);
        let down = run(
            &format!("work of {rounds} steps, OTLP exporter, collector down"),
            rounds,
            Some(exporter(&down_url(), 2048, 512)),
        );
        println!("  collector down: {:+.1}% time per request against no exporter", (down / none - 1.0) * 100.0);
    }
}

fn main() {
    if !support::measuring() {
        return;
    }
    let receiver = Receiver::start();
    // First, while the allocator has not yet kept memory freed by the other parts.
    if let Some(receiver) = &receiver {
        full_queue_memory(receiver);
    }
    cost_per_span(receiver.as_ref());
    println!("2. sustained export (one producing thread):");
    if let Some(receiver) = &receiver {
        sustained(&receiver.url(), Some(receiver), 512, 1_000_000);
        sustained(&receiver.url(), Some(receiver), 4096, 1_000_000);
    }
    let null = null_collector();
    sustained(&null, None, 512, 1_000_000);
    program_throughput();
}

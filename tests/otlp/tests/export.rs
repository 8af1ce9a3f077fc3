//! Spans exported to the receiver, which decodes them with OpenTelemetry's own codec: what
//! arrives, across processes, and what happens when the collector misbehaves.

use std::collections::{HashMap, HashSet};
use std::io::{BufRead, BufReader};
use std::process::{Command, Stdio};
use std::time::{Duration, Instant, SystemTime};
use wendle::otlp::OtlpExporter;
use wendle::propagation::{self, SpanContext};
use wendle::{event, field, instrument, span, subscriber, Level, Span};
use wendle_otlp_tests::{read_port, start_node, Receiver, SpanLine};

fn exporter(url: &str) -> OtlpExporter {
    OtlpExporter::builder()
        .endpoint(url)
        .service_name("export-tests")
        .scheduled_delay(Duration::from_millis(20))
        .retries(4, Duration::from_millis(20), Duration::from_millis(200))
        .build()
        .unwrap()
        .with_max_level(wendle::LevelFilter::TRACE)
        // The faults below drop requests on purpose; their reports would only be noise here.
        .with_sink(wendle::output::Sink::new(std::io::sink()))
}

fn unix_nanos() -> u64 {
    SystemTime::now().duration_since(SystemTime::UNIX_EPOCH).unwrap().as_nanos() as u64
}

fn ids(span: &Span) -> (String, String) {
    let c = span.context().unwrap();
    (c.trace_id().to_string(), c.span_id().to_string())
}

#[allow(dead_code)] // read through `Debug`
#[derive(Debug)]
struct Order {
    id: u32,
}

#[instrument(err)]
fn charge(cents: i64) -> Result<u64, String> {
    if cents < 0 {
        return Err(format!("negative amount {cents}"));
    }
    Ok(cents as u64)
}

#[test]
fn every_span_arrives_once_with_its_identity_fields_events_and_status() {
    let receiver = Receiver::start();
    let exporter = exporter(&receiver.url());
    let remote = "00-4bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-01";
    let unsampled = "00-5bf92f3577b34da6a3ce929d0e0e4736-00f067aa0ba902b7-00";
    let before = unix_nanos();
    let (root, child, cause, remote_child) = subscriber::with_default(exporter.clone(), || {
        let big = u128::MAX;
        let root = span!(target: "app::orders", Level::INFO, "place_order",
            count = 3u32, delta = -7i64, ratio = 0.25f64, paid = true, customer = "ada",
            order = ?Order { id: 9 }, shown = %"display text", wide = big, later = field::Empty);
        let cause = span!(target: "app::queue", Level::DEBUG, "enqueue");
        let child = root.in_scope(|| {
            event!(target: "app::orders", Level::WARN, message = "stock low", left = 2u8);
            root.record("later", "filled");
            root.record("count", 4u32);
            let child = span!(target: "app::orders", Level::INFO, "check");
            child.follows_from(&cause);
            child.in_scope(|| {
                event!(target: "app::orders", Level::INFO, step = 2u8, "checked {}", "stock");
                let _ = charge(-5);
                let _ = charge(5);
            });
            ids(&child)
        });
        let headers = vec![
            ("traceparent".to_owned(), remote.to_owned()),
            ("tracestate".to_owned(), "rojo=00f067aa0ba902b7".to_owned()),
        ];
        let handler = span!(target: "app::http", parent: propagation::extract(&headers), Level::INFO, "handle");
        let remote_child = ids(&handler);
        let skipped =
            span!(target: "app::http", parent: SpanContext::from_traceparent(unsampled), Level::INFO, "unsampled");
        drop((handler, skipped));
        (ids(&root), child, ids(&cause), remote_child)
    });
    let after = unix_nanos();
    assert!(exporter.flush(Duration::from_secs(10)));
    let spans = receiver.wait_for(6);
    assert_eq!(exporter.dropped(), 0);
    assert_eq!(exporter.exported(), 6);

    let names: Vec<&str> = spans.iter().map(|s| s.name.as_str()).collect();
    let unique: HashSet<&str> = spans.iter().map(|s| s.span_id.as_str()).collect();
    assert_eq!(unique.len(), spans.len(), "a span arrived twice: {names:?}");
    let mut sorted = names.clone();
    sorted.sort();
    assert_eq!(sorted, ["charge", "charge", "check", "enqueue", "handle", "place_order"]);

    let by_name = |name: &str| spans.iter().filter(|s| s.name == name).collect::<Vec<&SpanLine>>();
    let root_line = by_name("place_order")[0];
    assert_eq!((root_line.trace_id.clone(), root_line.span_id.clone()), root);
    assert_eq!(root_line.parent, "");
    assert_eq!(root_line.service, "export-tests");
    assert_eq!(root_line.scope, "app::orders");
    assert!(before <= root_line.start && root_line.start <= root_line.end && root_line.end <= after);
    let attributes: HashMap<&str, &str> = root_line.attributes.iter().map(|(k, v)| (k.as_str(), v.as_str())).collect();
    let want: HashMap<&str, &str> = [
        ("count", "int:4"),
        ("delta", "int:-7"),
        ("ratio", "double:0.25"),
        ("paid", "bool:true"),
        ("customer", "str:ada"),
        ("order", "str:Order { id: 9 }"),
        ("shown", "str:display text"),
        ("wide", "str:340282366920938463463374607431768211455"),
        ("later", "str:filled"),
    ]
    .into();
    assert_eq!(attributes, want);
    assert_eq!(root_line.attributes.len(), want.len(), "a recorded field replaces its value");
    assert_eq!(root_line.events.len(), 1);
    let stock = &root_line.events[0];
    assert_eq!(stock.name, "stock low");
    assert_eq!(
        stock.attributes,
        [("left".to_owned(), "int:2".to_owned()), ("level".to_owned(), "str:WARN".to_owned())]
    );
    assert!(root_line.start <= stock.time && stock.time <= root_line.end);
    assert_eq!(root_line.status_code, 0);

    let check = by_name("check")[0];
    assert_eq!((check.trace_id.clone(), check.span_id.clone()), child);
    assert_eq!(check.parent, root.1);
    assert_eq!(check.links, [format!("{}:{}", cause.0, cause.1)]);
    assert_eq!(check.events.len(), 1);
    assert_eq!(check.events[0].name, "checked stock", "a formatted message names the event");
    assert_eq!(
        check.events[0].attributes,
        [("step".to_owned(), "int:2".to_owned()), ("level".to_owned(), "str:INFO".to_owned())]
    );
    assert_eq!(by_name("enqueue")[0].parent, "", "a span made outside every span is a root");

    let charges = by_name("charge");
    for charge in &charges {
        assert_eq!((charge.trace_id.as_str(), charge.parent.as_str()), (root.0.as_str(), child.1.as_str()));
    }
    let failed: Vec<_> = charges.iter().filter(|c| c.status_code == 2).collect();
    assert_eq!(failed.len(), 1, "{charges:?}");
    assert_eq!(failed[0].status_message, "negative amount -5");
    assert_eq!(failed[0].attribute("cents"), Some("int:-5"));
    assert_eq!(failed[0].events[0].attributes[0], ("error".to_owned(), "str:negative amount -5".to_owned()));

    let handle = by_name("handle")[0];
    assert_eq!((handle.trace_id.clone(), handle.span_id.clone()), remote_child);
    assert_eq!(handle.trace_id, "4bf92f3577b34da6a3ce929d0e0e4736");
    assert_eq!(handle.parent, "00f067aa0ba902b7");
    assert_eq!(handle.trace_state, "rojo=00f067aa0ba902b7");
    assert!(exporter.shutdown(Duration::from_secs(5)));
}

fn server(receiver: &Receiver) -> (std::process::Child, u16) {
    let mut server = Command::new(env!("CARGO_BIN_EXE_server"))
        .env("OTEL_EXPORTER_OTLP_ENDPOINT", receiver.url())
        .env("OTEL_SERVICE_NAME", "rust-server")
        .env("OTEL_BSP_SCHEDULE_DELAY", "50")
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .spawn()
        .unwrap();
    let port = read_port(&mut server);
    (server, port)
}

/// `trace T span S` as a client prints it.
fn printed_ids(output: &[u8]) -> (String, String) {
    let text = String::from_utf8_lossy(output);
    let words: Vec<&str> = text.split_whitespace().collect();
    assert!(words.len() == 4 && words[0] == "trace" && words[2] == "span", "{text}");
    (words[1].to_owned(), words[3].to_owned())
}

/// The server's spans of one request in the client's trace: the handler, a child of the
/// client's span, and the lookup, a child of the handler.
fn assert_server_joined(spans: &[SpanLine], trace: &str, client_span: &str) {
    let handle =
        spans.iter().find(|s| s.name == "handle" && s.trace_id == trace).unwrap_or_else(|| panic!("{spans:#?}"));
    assert_eq!(handle.parent, client_span);
    assert_eq!(handle.service, "rust-server");
    let lookup = spans.iter().find(|s| s.name == "lookup" && s.trace_id == trace).unwrap();
    assert_eq!(lookup.parent, handle.span_id);
    assert_eq!(lookup.events[0].attributes[0].0, "return");
}

#[test]
fn a_trace_crosses_from_a_rust_client_and_from_the_javascript_sdk_into_the_rust_server() {
    let receiver = Receiver::start();
    let (mut server, port) = server(&receiver);

    let client = Command::new(env!("CARGO_BIN_EXE_client"))
        .arg(port.to_string())
        .env("OTEL_EXPORTER_OTLP_ENDPOINT", receiver.url())
        .env("OTEL_SERVICE_NAME", "rust-client")
        .output()
        .unwrap();
    assert!(client.status.success(), "{}", String::from_utf8_lossy(&client.stderr));
    let (rust_trace, rust_span) = printed_ids(&client.stdout);

    let js = Command::new("node")
        .arg(wendle_otlp_tests::here().join("js_client.js"))
        .args([port.to_string(), receiver.url()])
        .output()
        .unwrap();
    assert!(js.status.success(), "{}", String::from_utf8_lossy(&js.stderr));
    let (js_trace, js_span) = printed_ids(&js.stdout);

    // `wait` would close the server's stdin first, which ends it at once: keep it open until the
    // server has sent its spans and ended by itself.
    let stdin = server.stdin.take();
    wendle_otlp_tests::request(port, "GET", "/quit", "");
    assert!(server.wait().unwrap().success());
    drop(stdin);
    let spans = receiver.wait_for(6);

    let call = spans.iter().find(|s| s.name == "call_server").unwrap();
    assert_eq!(
        (call.trace_id.as_str(), call.span_id.as_str(), call.parent.as_str()),
        (rust_trace.as_str(), rust_span.as_str(), "")
    );
    assert_eq!(call.service, "rust-client");
    assert_server_joined(&spans, &rust_trace, &rust_span);

    let js_request = spans.iter().find(|s| s.name == "js_request").unwrap();
    assert_eq!((js_request.trace_id.as_str(), js_request.span_id.as_str()), (js_trace.as_str(), js_span.as_str()));
    assert_eq!(js_request.service, "js-client");
    assert_server_joined(&spans, &js_trace, &js_span);
    assert_eq!(spans.len(), 6, "{spans:#?}");
}

fn make_spans(exporter: &OtlpExporter, n: usize) {
    subscriber::with_default(exporter.clone(), || {
        for i in 0..n {
            let _s = span!(target: "load", Level::INFO, "unit", i = i);
        }
    });
}

#[test]
fn without_a_receiver_the_program_runs_on_and_the_guard_ends_in_time() {
    let port = std::net::TcpListener::bind("127.0.0.1:0").unwrap().local_addr().unwrap().port();
    #[derive(Clone, Default)]
    struct Lines(std::sync::Arc<std::sync::Mutex<Vec<u8>>>);
    impl std::io::Write for Lines {
        fn write(&mut self, b: &[u8]) -> std::io::Result<usize> {
            self.0.lock().unwrap().write(b)
        }
        fn flush(&mut self) -> std::io::Result<()> {
            Ok(())
        }
    }
    let lines = Lines::default();
    let exporter = exporter(&format!("http://127.0.0.1:{port}")).with_sink(wendle::output::Sink::new(lines.clone()));
    let started = Instant::now();
    make_spans(&exporter, 100);
    let guard = exporter.shutdown_guard(Duration::from_millis(500));
    drop(guard);
    assert!(started.elapsed() < Duration::from_secs(3), "{:?}", started.elapsed());
    assert_eq!(exporter.dropped(), 100);
    assert_eq!(exporter.exported(), 0);
    assert!(exporter.last_error().is_some());
    let report = String::from_utf8(lines.0.lock().unwrap().clone()).unwrap();
    assert!(report.starts_with("wendle: otlp: ") && report.contains(" spans dropped, http://127.0.0.1:"), "{report}");
    make_spans(&exporter, 5);
    assert_eq!(exporter.dropped(), 105, "spans after the shutdown are dropped and counted");
}

#[test]
fn unavailable_answers_are_retried_and_retry_after_is_honoured() {
    let receiver = Receiver::start();
    let exporter = exporter(&receiver.url());
    receiver.set_mode("status 503 2");
    make_spans(&exporter, 50);
    assert!(exporter.flush(Duration::from_secs(10)));
    assert_eq!((exporter.exported(), exporter.dropped()), (50, 0));
    assert_eq!(receiver.stats()["rejected"], 2.0);
    assert_eq!(receiver.spans().len(), 50);

    receiver.set_mode("status 429 1 1");
    let started = Instant::now();
    make_spans(&exporter, 10);
    assert!(exporter.flush(Duration::from_secs(10)));
    assert!(started.elapsed() >= Duration::from_secs(1), "the retry waited {:?}", started.elapsed());
    assert_eq!((exporter.exported(), exporter.dropped()), (60, 0));

    receiver.set_mode("status 400 1");
    make_spans(&exporter, 3);
    assert!(exporter.flush(Duration::from_secs(10)));
    assert_eq!((exporter.exported(), exporter.dropped()), (60, 3), "a request the collector refuses is not retried");
    assert_eq!(receiver.spans().len(), 60);
}

#[test]
fn a_hanging_receiver_times_out_and_spans_flow_again_when_it_answers() {
    let receiver = Receiver::start();
    let exporter = OtlpExporter::builder()
        .endpoint(&receiver.url())
        .scheduled_delay(Duration::from_millis(20))
        .timeout(Duration::from_millis(200))
        .retries(2, Duration::from_millis(10), Duration::from_millis(10))
        .build()
        .unwrap()
        .with_sink(wendle::output::Sink::new(std::io::sink()));
    receiver.set_mode("hang");
    let started = Instant::now();
    make_spans(&exporter, 20);
    assert!(exporter.flush(Duration::from_secs(10)));
    let took = started.elapsed();
    assert!(took >= Duration::from_millis(400) && took < Duration::from_secs(5), "{took:?}");
    assert_eq!(exporter.dropped(), 20);
    assert!(exporter.last_error().unwrap().contains("timeout"), "{:?}", exporter.last_error());
    receiver.set_mode("ok");
    make_spans(&exporter, 7);
    assert!(exporter.flush(Duration::from_secs(10)));
    assert_eq!(exporter.exported(), 7);
    assert_eq!(receiver.wait_for(7).len(), 7);
}

#[test]
fn a_queue_overrun_drops_and_counts_what_does_not_fit() {
    let receiver = Receiver::start();
    receiver.set_mode("hang");
    let exporter = OtlpExporter::builder()
        .endpoint(&receiver.url())
        .max_queue_size(100)
        .max_batch_size(50)
        .timeout(Duration::from_millis(300))
        .retries(1, Duration::ZERO, Duration::ZERO)
        .build()
        .unwrap()
        .with_sink(wendle::output::Sink::new(std::io::sink()));
    let total = 20_000;
    let threads: Vec<_> = (0..4)
        .map(|_| {
            let exporter = exporter.clone();
            std::thread::spawn(move || make_spans(&exporter, total / 4))
        })
        .collect();
    threads.into_iter().for_each(|t| t.join().unwrap());
    assert!(exporter.dropped() >= (total - 200) as u64, "dropped {}", exporter.dropped());
    receiver.set_mode("ok");
    assert!(exporter.shutdown(Duration::from_secs(10)));
    assert_eq!(exporter.exported() + exporter.dropped(), total as u64, "every span is sent or counted");
    assert_eq!(receiver.spans().len() as u64, exporter.exported());
}

#[test]
fn the_collector_taken_away_and_brought_back_while_the_program_runs() {
    let receiver = Receiver::start();
    let port = receiver.port;
    let exporter = exporter(&receiver.url());
    make_spans(&exporter, 10);
    assert!(exporter.flush(Duration::from_secs(10)));
    assert_eq!(receiver.spans().len(), 10);
    drop(receiver);

    make_spans(&exporter, 10);
    assert!(exporter.flush(Duration::from_secs(10)));
    assert_eq!(exporter.exported(), 10);
    assert_eq!(exporter.dropped(), 10);

    let back = Receiver::start_on(port);
    make_spans(&exporter, 10);
    assert!(exporter.flush(Duration::from_secs(10)));
    assert_eq!((exporter.exported(), exporter.dropped()), (20, 10));
    assert_eq!(back.spans().len(), 10);
}

#[test]
fn a_client_on_the_javascript_sdk_reads_what_inject_writes() {
    // The other direction at the header level: the SDK's propagator reads our traceparent.
    let (mut child, _) = start_node("propagator_check.js", &[]);
    let mut lines = BufReader::new(child.stdout.take().unwrap()).lines();
    let exporter = exporter("http://127.0.0.1:9");
    let header = subscriber::with_default(exporter, || {
        let span = span!(target: "app", Level::INFO, "outgoing");
        let mut headers = HashMap::new();
        propagation::inject(&span, &mut headers);
        headers["traceparent"].clone()
    });
    use std::io::Write;
    writeln!(child.stdin.as_mut().unwrap(), "{header}").unwrap();
    let read = lines.next().unwrap().unwrap();
    let _ = child.kill();
    let _ = child.wait();
    let parts: Vec<&str> = header.split('-').collect();
    assert_eq!(read, format!("{} {} 1", parts[1], parts[2]));
}

#[test]
fn in_a_stack_the_exporter_takes_what_its_own_filter_lets_through() {
    let receiver = Receiver::start();
    let exporter = exporter(&receiver.url()).with_filter("warn,app::db=debug".parse().unwrap());
    let everything = wendle::collector::Collector::new();
    let stack = subscriber::stack().with(everything.clone()).with(exporter.clone());
    let (request, query) = subscriber::with_default(stack, || {
        let request = span!(target: "app::http", Level::INFO, "request");
        let query = request.in_scope(|| {
            let query = span!(target: "app::db", Level::DEBUG, "query");
            query.in_scope(|| event!(target: "app::db", Level::DEBUG, rows = 3u32));
            ids(&query)
        });
        (ids(&request), query)
    });
    assert!(exporter.flush(Duration::from_secs(10)));
    assert_eq!(everything.snapshot().spans().len(), 2);
    let spans = receiver.wait_for(1);
    assert_eq!(spans.len(), 1, "{spans:#?}");
    let sent = &spans[0];
    assert_eq!(
        (sent.name.as_str(), sent.trace_id.clone(), sent.span_id.clone()),
        ("query", request.0.clone(), query.1)
    );
    assert_eq!(sent.parent, "", "the request span was not exported, so the query is the root of what arrives");
    assert_eq!(sent.events[0].attributes[0], ("rows".to_owned(), "int:3".to_owned()));
}

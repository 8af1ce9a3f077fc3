//! Calls the server at `127.0.0.1:PORT` (the argument) inside a span of its own, carrying the
//! span's trace context in `traceparent`; prints `trace TRACE_ID span SPAN_ID` of that span and
//! sends its spans (to `OTEL_EXPORTER_OTLP_ENDPOINT`) before it ends.

use std::io::{Read, Write};
use std::net::TcpStream;
use std::time::Duration;
use wendle::{propagation, span, Level, Span};

fn main() {
    let port: u16 = std::env::args().nth(1).and_then(|p| p.parse().ok()).expect("the server's port");
    let exporter = wendle::otlp::OtlpExporter::from_env().expect("the environment names an http endpoint");
    let _guard = exporter.shutdown_guard(Duration::from_secs(5));
    wendle::subscriber::set_global(exporter).unwrap();

    let call = span!(target: "client", Level::INFO, "call_server", port = port).entered();
    let mut headers: Vec<(String, String)> = Vec::new();
    propagation::inject(&Span::current(), &mut headers);
    let mut conn = TcpStream::connect(("127.0.0.1", port)).unwrap();
    let mut request = "GET /orders/7 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n".to_owned();
    for (k, v) in &headers {
        request.push_str(&format!("{k}: {v}\r\n"));
    }
    request.push_str("\r\n");
    conn.write_all(request.as_bytes()).unwrap();
    let mut answer = String::new();
    conn.read_to_string(&mut answer).unwrap();
    assert!(answer.starts_with("HTTP/1.1 200"), "{answer}");
    let context = call.span().context().unwrap();
    println!("trace {} span {}", context.trace_id(), context.span_id());
}

//! A small HTTP server whose handler is instrumented and continues the caller's trace from the
//! `traceparent` header. Prints `listening PORT`, serves until a request for `/quit`, then
//! sends its spans (to `OTEL_EXPORTER_OTLP_ENDPOINT`) before it ends. It also ends when its
//! standard input closes.

use std::io::{BufRead, BufReader, Write};
use std::net::{TcpListener, TcpStream};
use std::time::Duration;
use wendle::propagation::{self, SpanContext};
use wendle::{event, instrument, Level};

#[instrument(skip(remote), parent = remote)]
fn handle(path: &str, remote: Option<SpanContext>) -> String {
    let total = lookup(path.len() as u64);
    event!(Level::INFO, message = "answered", total = total);
    format!("total {total}")
}

#[instrument(level = "debug", ret)]
fn lookup(key: u64) -> u64 {
    key * 3
}

fn serve(conn: TcpStream) -> bool {
    let mut reader = BufReader::new(conn);
    let mut first = String::new();
    if reader.read_line(&mut first).is_err() {
        return true;
    }
    let path = first.split(' ').nth(1).unwrap_or("/").to_owned();
    let mut headers: Vec<(String, String)> = Vec::new();
    loop {
        let mut line = String::new();
        if reader.read_line(&mut line).unwrap_or(0) == 0 || line.trim().is_empty() {
            break;
        }
        if let Some((k, v)) = line.split_once(':') {
            headers.push((k.trim().to_owned(), v.trim().to_owned()));
        }
    }
    let quit = path == "/quit";
    let body = if quit { "bye".to_owned() } else { handle(&path, propagation::extract(&headers)) };
    let mut conn = reader.into_inner();
    let _ = write!(conn, "HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{body}", body.len());
    !quit
}

fn main() {
    let exporter = wendle::otlp::OtlpExporter::from_env().expect("the environment names an http endpoint");
    let exporter = exporter.with_max_level(wendle::LevelFilter::TRACE);
    let guard = exporter.shutdown_guard(Duration::from_secs(5));
    wendle::subscriber::set_global(exporter).unwrap();
    // A test that started the server and died closes its standard input: end with it.
    std::thread::spawn(|| {
        let _ = std::io::copy(&mut std::io::stdin(), &mut std::io::sink());
        std::process::exit(0);
    });
    let listener = TcpListener::bind("127.0.0.1:0").unwrap();
    println!("listening {}", listener.local_addr().unwrap().port());
    std::io::stdout().flush().unwrap();
    for conn in listener.incoming().flatten() {
        if !serve(conn) {
            break;
        }
    }
    let exporter = guard.exporter().clone();
    drop(guard);
    eprintln!(
        "server: {} spans sent, {} dropped, last error {:?}",
        exporter.exported(),
        exporter.dropped(),
        exporter.last_error()
    );
}

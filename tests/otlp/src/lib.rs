//! What the OTLP tests share: the receiver (`receiver.js`, run by Node) started and always
//! stopped, plain HTTP requests on loopback, and the receiver's span lines read back.

use std::collections::HashMap;
use std::io::{BufRead, BufReader, Read, Write};
use std::net::TcpStream;
use std::path::PathBuf;
use std::process::{Child, ChildStdin, Command, Stdio};
use std::time::{Duration, Instant};

/// This directory: the receiver, the JavaScript client and their `node_modules`.
pub fn here() -> PathBuf {
    PathBuf::from(env!("CARGO_MANIFEST_DIR"))
}

/// Starts `node script args...` in this directory and reads its first line, `listening PORT`.
/// Its standard input stays open: the script ends when the test process does.
pub fn start_node(script: &str, args: &[&str]) -> (Child, u16) {
    let dir = here();
    assert!(
        dir.join("node_modules/@opentelemetry/otlp-transformer").is_dir(),
        "tests/otlp/node_modules is missing: run `npm ci` in tests/otlp (scripts/setup.sh does)"
    );
    let mut child = Command::new("node")
        .arg(dir.join(script))
        .args(args)
        .current_dir(&dir)
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .spawn()
        .expect("node runs (scripts/setup.sh installs it)");
    let port = read_port(&mut child);
    (child, port)
}

/// Reads `listening PORT` from the child's stdout.
pub fn read_port(child: &mut Child) -> u16 {
    let mut line = String::new();
    BufReader::new(child.stdout.as_mut().unwrap()).read_line(&mut line).unwrap();
    line.trim().strip_prefix("listening ").and_then(|p| p.parse().ok()).unwrap_or_else(|| panic!("no port in {line:?}"))
}

/// The receiver, stopped when dropped.
pub struct Receiver {
    child: Child,
    _stdin: Option<ChildStdin>,
    pub port: u16,
}

impl Receiver {
    pub fn start() -> Receiver {
        Receiver::start_on(0)
    }

    pub fn start_on(port: u16) -> Receiver {
        let (mut child, port) = start_node("receiver.js", &[&port.to_string()]);
        let stdin = child.stdin.take();
        Receiver { child, _stdin: stdin, port }
    }

    /// The base URL, as `OTEL_EXPORTER_OTLP_ENDPOINT` takes it.
    pub fn url(&self) -> String {
        format!("http://127.0.0.1:{}", self.port)
    }

    pub fn spans(&self) -> Vec<SpanLine> {
        request(self.port, "GET", "/spans", "").lines().map(SpanLine::parse).collect()
    }

    /// Waits until the receiver holds at least `n` spans (at most 10 s) and gives them.
    pub fn wait_for(&self, n: usize) -> Vec<SpanLine> {
        let until = Instant::now() + Duration::from_secs(10);
        loop {
            let spans = self.spans();
            if spans.len() >= n || Instant::now() > until {
                return spans;
            }
            std::thread::sleep(Duration::from_millis(20));
        }
    }

    pub fn stats(&self) -> HashMap<String, f64> {
        request(self.port, "GET", "/stats", "")
            .lines()
            .filter_map(|l| l.split_once(' ').map(|(k, v)| (k.to_owned(), v.parse().unwrap_or(0.0))))
            .collect()
    }

    /// `ok`, `status CODE COUNT [RETRY_AFTER]` or `hang`.
    pub fn set_mode(&self, mode: &str) {
        request(self.port, "POST", "/mode", mode);
    }

    pub fn reset(&self) {
        request(self.port, "POST", "/reset", "");
    }
}

impl Drop for Receiver {
    fn drop(&mut self) {
        let _ = self.child.kill();
        let _ = self.child.wait();
    }
}

/// One request with `Connection: close`; the answer's body.
pub fn request(port: u16, method: &str, path: &str, body: &str) -> String {
    let mut conn = TcpStream::connect(("127.0.0.1", port)).unwrap();
    conn.set_read_timeout(Some(Duration::from_secs(10))).unwrap();
    write!(
        conn,
        "{method} {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{body}",
        body.len()
    )
    .unwrap();
    let mut answer = String::new();
    conn.read_to_string(&mut answer).unwrap();
    answer.split_once("\r\n\r\n").map(|(_, b)| b.to_owned()).unwrap_or_default()
}

/// A span as the receiver decoded it.
#[derive(Clone, Debug)]
pub struct SpanLine {
    pub service: String,
    pub scope: String,
    pub trace_id: String,
    pub span_id: String,
    /// Empty for a root.
    pub parent: String,
    pub name: String,
    pub start: u64,
    pub end: u64,
    pub status_code: u32,
    pub status_message: String,
    /// `key` to `type:value` (`str`, `int`, `double`, `bool`).
    pub attributes: Vec<(String, String)>,
    pub events: Vec<EventLine>,
    /// `trace:span` of each link.
    pub links: Vec<String>,
    pub trace_state: String,
}

#[derive(Clone, Debug)]
pub struct EventLine {
    pub name: String,
    pub time: u64,
    pub attributes: Vec<(String, String)>,
}

impl SpanLine {
    fn parse(line: &str) -> SpanLine {
        let p: Vec<&str> = line.split('\t').collect();
        assert_eq!(p.len(), 14, "{line}");
        let events = p[11]
            .split('|')
            .filter(|e| !e.is_empty())
            .map(|e| {
                let (name, rest) = e.split_once('@').unwrap();
                let (time, attrs) = rest.split_once('{').unwrap();
                EventLine {
                    name: decode(name),
                    time: time.parse().unwrap(),
                    attributes: attributes(attrs.trim_end_matches('}')),
                }
            })
            .collect();
        SpanLine {
            service: decode(p[0]),
            scope: decode(p[1]),
            trace_id: p[2].to_owned(),
            span_id: p[3].to_owned(),
            parent: p[4].to_owned(),
            name: decode(p[5]),
            start: p[6].parse().unwrap(),
            end: p[7].parse().unwrap(),
            status_code: p[8].parse().unwrap(),
            status_message: decode(p[9]),
            attributes: attributes(p[10]),
            events,
            links: p[12].split('|').filter(|l| !l.is_empty()).map(str::to_owned).collect(),
            trace_state: decode(p[13]),
        }
    }

    /// The attribute `key` as `type:value`.
    pub fn attribute(&self, key: &str) -> Option<&str> {
        self.attributes.iter().find(|(k, _)| k == key).map(|(_, v)| v.as_str())
    }
}

fn attributes(list: &str) -> Vec<(String, String)> {
    list.split(';')
        .filter(|a| !a.is_empty())
        .map(|a| {
            let (k, v) = a.split_once('=').unwrap();
            let (ty, value) = v.split_once(':').unwrap();
            (decode(k), format!("{ty}:{}", decode(value)))
        })
        .collect()
}

/// Undoes `encodeURIComponent`.
fn decode(s: &str) -> String {
    let b = s.as_bytes();
    let mut out = Vec::with_capacity(b.len());
    let mut i = 0;
    while i < b.len() {
        if b[i] == b'%' && i + 2 < b.len() + 1 {
            if let Ok(n) = u8::from_str_radix(&s[i + 1..i + 3], 16) {
                out.push(n);
                i += 3;
                continue;
            }
        }
        out.push(b[i]);
        i += 1;
    }
    String::from_utf8(out).unwrap()
}

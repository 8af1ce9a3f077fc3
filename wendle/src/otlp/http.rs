//! A minimal HTTP/1.1 client on `std`'s TCP: one keep-alive connection, `POST` with a
//! `Content-Length` body, and the response's status, `Retry-After` and body framing
//! (`Content-Length`, chunked, or to the end of the connection) read within a deadline.
//!
//! Only `http://` endpoints are spoken to: the exporter sends no data in the clear to an
//! endpoint that asked for TLS.

use std::io::{self, Read, Write};
use std::net::{SocketAddr, TcpStream, ToSocketAddrs};
use std::time::{Duration, Instant, SystemTime};

/// Where requests go: `http://host[:port]/path`.
#[derive(Clone, Debug, PartialEq, Eq)]
pub(crate) struct Endpoint {
    /// The host as written (an IPv6 address in its brackets), for the `Host` header.
    pub(crate) authority: String,
    /// The host to connect to (an IPv6 address without brackets).
    host: String,
    port: u16,
    pub(crate) path: String,
}

/// Reads an endpoint URL. `Err` says why it is refused.
pub(crate) fn parse_endpoint(url: &str) -> Result<Endpoint, String> {
    let url = url.trim();
    let Some((scheme, rest)) = url.split_once("://") else {
        return Err(format!("`{url}` is not an `http://` URL"));
    };
    if scheme.eq_ignore_ascii_case("https") {
        return Err(format!(
            "`{url}`: https is not supported; point the exporter at a collector over plain http (on localhost or a sidecar), rather than send spans in the clear to an endpoint that asked for TLS"
        ));
    }
    if !scheme.eq_ignore_ascii_case("http") {
        return Err(format!("`{url}`: the scheme `{scheme}` is not supported, only `http`"));
    }
    let (authority, path) = match rest.find(['/', '?', '#']) {
        Some(at) if rest.as_bytes()[at] == b'/' => (&rest[..at], &rest[at..]),
        Some(_) => return Err(format!("`{url}`: a query or fragment without a path")),
        None => (rest, "/"),
    };
    if authority.contains('@') {
        return Err(format!("`{url}`: credentials in the URL are not supported; set a header instead"));
    }
    let (host, port) = if let Some(v6) = authority.strip_prefix('[') {
        let Some((host, after)) = v6.split_once(']') else { return Err(format!("`{url}`: an unclosed `[`")) };
        (host, after.strip_prefix(':'))
    } else {
        match authority.rsplit_once(':') {
            Some((host, port)) => (host, Some(port)),
            None => (authority, None),
        }
    };
    if host.is_empty() {
        return Err(format!("`{url}` names no host"));
    }
    let port = match port {
        None | Some("") => 80,
        Some(port) => port.parse().map_err(|_| format!("`{url}`: `{port}` is not a port"))?,
    };
    Ok(Endpoint { authority: authority.to_owned(), host: host.to_owned(), port, path: path.to_owned() })
}

/// What became of one request.
#[derive(Debug, PartialEq, Eq)]
pub(crate) enum Outcome {
    /// A 2xx answer.
    Sent,
    /// Worth trying again: no connection, a timeout, or 429/502/503/504; with the wait the
    /// server asked for in `Retry-After`.
    Retry(Option<Duration>, String),
    /// Not worth trying again (another status): the reason.
    Failed(String),
}

pub(crate) struct Client {
    endpoint: Endpoint,
    /// `name: value\r\n` for every extra header.
    headers: String,
    addrs: Vec<SocketAddr>,
    conn: Option<TcpStream>,
    response: Vec<u8>,
}

impl Client {
    pub(crate) fn new(endpoint: Endpoint, headers: &[(String, String)]) -> Client {
        let headers = headers.iter().map(|(k, v)| format!("{k}: {v}\r\n")).collect();
        Client { endpoint, headers, addrs: Vec::new(), conn: None, response: Vec::new() }
    }

    /// Posts `body` as `application/x-protobuf`, giving up at `deadline`.
    pub(crate) fn post(&mut self, body: &[u8], deadline: Instant) -> Outcome {
        // A kept connection the server closed meanwhile fails before any answer: try once more
        // on a new one.
        let reused = self.conn.is_some();
        match self.exchange(body, deadline) {
            Err(Failure::Stale) if reused => {}
            result => return self.outcome(result),
        }
        let result = self.exchange(body, deadline);
        self.outcome(result)
    }

    fn outcome(&mut self, result: Result<Response, Failure>) -> Outcome {
        match result {
            Ok(r) if (200..300).contains(&r.status) => Outcome::Sent,
            Ok(r) if matches!(r.status, 429 | 502 | 503 | 504) => {
                Outcome::Retry(r.retry_after, format!("status {}", r.status))
            }
            Ok(r) => Outcome::Failed(format!("status {}", r.status)),
            Err(failure) => {
                self.conn = None;
                Outcome::Retry(None, failure.to_string())
            }
        }
    }

    fn connect(&mut self, deadline: Instant) -> Result<TcpStream, Failure> {
        if self.addrs.is_empty() {
            self.addrs =
                (self.endpoint.host.as_str(), self.endpoint.port).to_socket_addrs().map_err(Failure::Io)?.collect();
        }
        let mut last = Failure::Io(io::Error::new(io::ErrorKind::NotFound, "the host has no address"));
        for addr in self.addrs.clone() {
            match TcpStream::connect_timeout(&addr, remaining(deadline)?) {
                Ok(stream) => {
                    let _ = stream.set_nodelay(true);
                    return Ok(stream);
                }
                Err(e) => last = Failure::Io(e),
            }
        }
        // The name may resolve elsewhere next time.
        self.addrs.clear();
        Err(last)
    }

    fn exchange(&mut self, body: &[u8], deadline: Instant) -> Result<Response, Failure> {
        let mut stream = match self.conn.take() {
            Some(stream) => stream,
            None => self.connect(deadline)?,
        };
        let head = format!(
            "POST {} HTTP/1.1\r\nHost: {}\r\nContent-Type: application/x-protobuf\r\nContent-Length: {}\r\nUser-Agent: wendle/{}\r\n{}\r\n",
            self.endpoint.path,
            self.endpoint.authority,
            body.len(),
            env!("CARGO_PKG_VERSION"),
            self.headers
        );
        stream.set_write_timeout(Some(remaining(deadline)?)).map_err(Failure::Io)?;
        stream.write_all(head.as_bytes()).and_then(|()| stream.write_all(body)).map_err(stale_or_io)?;
        let response = read_response(&mut stream, &mut self.response, deadline)?;
        if response.keep_alive {
            self.conn = Some(stream);
        }
        Ok(response)
    }
}

#[derive(Debug)]
enum Failure {
    /// The connection was closed before any answer.
    Stale,
    Timeout,
    Io(io::Error),
    /// The answer is not HTTP/1.x.
    Malformed(&'static str),
}

impl std::fmt::Display for Failure {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        match self {
            Failure::Stale => f.write_str("the connection was closed before an answer"),
            Failure::Timeout => f.write_str("no answer within the timeout"),
            Failure::Io(e) => write!(f, "{e}"),
            Failure::Malformed(what) => write!(f, "a malformed answer: {what}"),
        }
    }
}

fn stale_or_io(e: io::Error) -> Failure {
    match e.kind() {
        io::ErrorKind::BrokenPipe | io::ErrorKind::ConnectionReset | io::ErrorKind::ConnectionAborted => Failure::Stale,
        io::ErrorKind::WouldBlock | io::ErrorKind::TimedOut => Failure::Timeout,
        _ => Failure::Io(e),
    }
}

fn remaining(deadline: Instant) -> Result<Duration, Failure> {
    let left = deadline.saturating_duration_since(Instant::now());
    if left < Duration::from_millis(1) {
        Err(Failure::Timeout)
    } else {
        Ok(left)
    }
}

#[derive(Debug)]
struct Response {
    status: u16,
    retry_after: Option<Duration>,
    keep_alive: bool,
}

/// Answers larger than this are read to their end but not kept.
const MAX_KEPT: usize = 64 * 1024;

/// Reads one response; its body is read and discarded (a collector's partial-success message
/// is not acted on).
fn read_response(stream: &mut TcpStream, buf: &mut Vec<u8>, deadline: Instant) -> Result<Response, Failure> {
    buf.clear();
    let mut chunk = [0u8; 4096];
    let mut fill = |stream: &mut TcpStream, buf: &mut Vec<u8>| -> Result<usize, Failure> {
        stream.set_read_timeout(Some(remaining(deadline)?)).map_err(Failure::Io)?;
        match stream.read(&mut chunk) {
            Ok(n) => {
                buf.extend_from_slice(&chunk[..n]);
                Ok(n)
            }
            Err(e) if e.kind() == io::ErrorKind::Interrupted => Ok(usize::MAX),
            Err(e) => Err(stale_or_io(e)),
        }
    };
    let head_end = loop {
        if let Some(at) = buf.windows(4).position(|w| w == b"\r\n\r\n") {
            break at + 4;
        }
        if buf.len() > MAX_KEPT {
            return Err(Failure::Malformed("headers too long"));
        }
        match fill(stream, buf)? {
            0 if buf.is_empty() => return Err(Failure::Stale),
            0 => return Err(Failure::Malformed("the connection closed inside the headers")),
            _ => {}
        }
    };
    let head = std::str::from_utf8(&buf[..head_end]).map_err(|_| Failure::Malformed("headers are not text"))?;
    let mut lines = head.split("\r\n");
    let status_line = lines.next().unwrap_or("");
    let mut parts = status_line.splitn(3, ' ');
    let version = parts.next().unwrap_or("");
    if !version.starts_with("HTTP/1.") {
        return Err(Failure::Malformed("not an HTTP/1.x status line"));
    }
    let status: u16 = parts.next().and_then(|s| s.parse().ok()).ok_or(Failure::Malformed("no status code"))?;
    let mut keep_alive = version != "HTTP/1.0";
    let (mut length, mut chunked, mut retry_after) = (None, false, None);
    for line in lines.filter(|l| !l.is_empty()) {
        let Some((name, value)) = line.split_once(':') else { continue };
        let value = value.trim();
        match name.trim().to_ascii_lowercase().as_str() {
            "content-length" => length = value.parse::<usize>().ok(),
            "transfer-encoding" => chunked = value.to_ascii_lowercase().contains("chunked"),
            "connection" => keep_alive = !value.eq_ignore_ascii_case("close"),
            "retry-after" => retry_after = parse_retry_after(value, SystemTime::now()),
            _ => {}
        }
    }
    // The body: drain it so the connection can carry the next request.
    buf.drain(..head_end);
    if chunked {
        let mut at = 0;
        loop {
            let line_end = loop {
                if let Some(p) = buf[at..].windows(2).position(|w| w == b"\r\n") {
                    break at + p;
                }
                if fill(stream, buf)? == 0 {
                    return Err(Failure::Malformed("the connection closed inside a chunk"));
                }
            };
            let size_text = std::str::from_utf8(&buf[at..line_end]).unwrap_or("");
            let size = usize::from_str_radix(size_text.split(';').next().unwrap_or("").trim(), 16)
                .map_err(|_| Failure::Malformed("a bad chunk size"))?;
            // The chunk and its CRLF, or for the last chunk the (empty) trailer's CRLF.
            let end = line_end + 2 + size + 2;
            while buf.len() < end {
                if fill(stream, buf)? == 0 {
                    return Err(Failure::Malformed("the connection closed inside a chunk"));
                }
            }
            if size == 0 {
                break;
            }
            buf.drain(..end);
            at = 0;
        }
    } else if let Some(length) = length {
        while buf.len() < length {
            if fill(stream, buf)? == 0 {
                return Err(Failure::Malformed("the connection closed inside the body"));
            }
            if buf.len() > MAX_KEPT {
                let kept = buf.len();
                buf.clear();
                return skip(stream, length - kept, deadline).map(|()| Response { status, retry_after, keep_alive });
            }
        }
    } else if !(status < 200 || status == 204 || status == 304) {
        // No framing on an answer that has a body: it runs to the end of the connection.
        while fill(stream, buf)? != 0 {
            buf.clear();
        }
        keep_alive = false;
    }
    Ok(Response { status, retry_after, keep_alive })
}

fn skip(stream: &mut TcpStream, mut left: usize, deadline: Instant) -> Result<(), Failure> {
    let mut chunk = [0u8; 4096];
    while left > 0 {
        stream.set_read_timeout(Some(remaining(deadline)?)).map_err(Failure::Io)?;
        match stream.read(&mut chunk[..left.min(4096)]) {
            Ok(0) => return Err(Failure::Malformed("the connection closed inside the body")),
            Ok(n) => left -= n,
            Err(e) if e.kind() == io::ErrorKind::Interrupted => {}
            Err(e) => return Err(stale_or_io(e)),
        }
    }
    Ok(())
}

/// `Retry-After`: a number of seconds, or an HTTP date (`Sun, 06 Nov 1994 08:49:37 GMT`).
fn parse_retry_after(value: &str, now: SystemTime) -> Option<Duration> {
    if let Ok(seconds) = value.parse::<u64>() {
        return Some(Duration::from_secs(seconds));
    }
    let at = parse_http_date(value)?;
    Some(at.duration_since(now).unwrap_or(Duration::ZERO))
}

fn parse_http_date(value: &str) -> Option<SystemTime> {
    let mut parts = value.split_ascii_whitespace();
    let _weekday = parts.next()?;
    let day: u32 = parts.next()?.parse().ok()?;
    const MONTHS: [&str; 12] = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
    let month_name = parts.next()?;
    let month = MONTHS.iter().position(|m| *m == month_name)? as u32 + 1;
    let year: i64 = parts.next()?.parse().ok()?;
    let mut hms = parts.next()?.split(':').map(|p| p.parse::<u64>().ok());
    let (h, m, s) = (hms.next()??, hms.next()??, hms.next()??);
    if parts.next()? != "GMT" || !(1..=31).contains(&day) || h > 23 || m > 59 || s > 60 || year < 1970 {
        return None;
    }
    // Days from the civil date (proleptic Gregorian), after Howard Hinnant's algorithm.
    let y = if month <= 2 { year - 1 } else { year };
    let era = y.div_euclid(400);
    let yoe = y - era * 400;
    let mp = i64::from((month + 9) % 12);
    let doy = (153 * mp + 2) / 5 + i64::from(day) - 1;
    let doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    let days = u64::try_from(era * 146_097 + doe - 719_468).ok()?;
    Some(SystemTime::UNIX_EPOCH + Duration::from_secs(days * 86_400 + h * 3600 + m * 60 + s))
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::net::TcpListener;

    #[test]
    fn endpoints_read_or_say_why_not() {
        let ok = |url: &str, authority: &str, host: &str, port: u16, path: &str| {
            let e = parse_endpoint(url).unwrap_or_else(|e| panic!("{url}: {e}"));
            assert_eq!(
                (e.authority.as_str(), e.host.as_str(), e.port, e.path.as_str()),
                (authority, host, port, path),
                "{url}"
            );
        };
        ok("http://localhost:4318/v1/traces", "localhost:4318", "localhost", 4318, "/v1/traces");
        ok("HTTP://collector", "collector", "collector", 80, "/");
        ok("http://[::1]:4318/x?y=1", "[::1]:4318", "::1", 4318, "/x?y=1");
        ok("http://127.0.0.1:/", "127.0.0.1:", "127.0.0.1", 80, "/");
        for (url, says) in [
            ("https://collector:4318", "https is not supported"),
            ("grpc://collector:4317", "scheme `grpc`"),
            ("collector:4318", "not an `http://` URL"),
            ("http://:4318/", "names no host"),
            ("http://host:99999/", "not a port"),
            ("http://u:p@host/", "credentials"),
            ("http://[::1/", "unclosed"),
        ] {
            let e = parse_endpoint(url).unwrap_err();
            assert!(e.contains(says), "{url}: {e}");
        }
    }

    #[test]
    fn retry_after_reads_seconds_and_dates() {
        let now = SystemTime::UNIX_EPOCH + Duration::from_secs(784_111_770); // Sun, 06 Nov 1994 08:49:30 GMT
        assert_eq!(parse_retry_after("3", now), Some(Duration::from_secs(3)));
        assert_eq!(parse_retry_after("Sun, 06 Nov 1994 08:49:37 GMT", now), Some(Duration::from_secs(7)));
        assert_eq!(parse_retry_after("Sun, 06 Nov 1994 08:49:00 GMT", now), Some(Duration::ZERO));
        for bad in ["", "-1", "soon", "Sun, 06 Nov 1994 08:49:37 PST", "Sun, 32 Nov 1994 08:49:37 GMT"] {
            assert_eq!(parse_retry_after(bad, now), None, "{bad:?}");
        }
    }

    /// A server that answers each connection's requests with the given raw answers in turn.
    fn serve(answers: Vec<&'static str>) -> (Endpoint, std::thread::JoinHandle<Vec<String>>) {
        let listener = TcpListener::bind("127.0.0.1:0").unwrap();
        let endpoint = parse_endpoint(&format!("http://{}/v1/traces", listener.local_addr().unwrap())).unwrap();
        let server = std::thread::spawn(move || {
            let mut heads = Vec::new();
            let mut answers = answers.into_iter();
            'conns: while let Ok((mut conn, _)) = listener.accept() {
                conn.set_read_timeout(Some(Duration::from_secs(5))).unwrap();
                loop {
                    let mut req = Vec::new();
                    let mut byte = [0u8; 1];
                    while !req.ends_with(b"\r\n\r\n") {
                        match conn.read(&mut byte) {
                            Ok(1) => req.push(byte[0]),
                            _ => continue 'conns,
                        }
                    }
                    let head = String::from_utf8(req).unwrap();
                    let len: usize = head
                        .lines()
                        .find_map(|l| l.strip_prefix("Content-Length: "))
                        .and_then(|v| v.trim().parse().ok())
                        .unwrap();
                    let mut body = vec![0; len];
                    conn.read_exact(&mut body).unwrap();
                    heads.push(head);
                    let Some(answer) = answers.next() else { break 'conns };
                    if answer == "close" {
                        continue 'conns;
                    }
                    conn.write_all(answer.as_bytes()).unwrap();
                    if answers.len() == 0 {
                        break 'conns;
                    }
                }
            }
            heads
        });
        (endpoint, server)
    }

    #[test]
    fn answers_are_read_whatever_their_framing() {
        let (endpoint, server) = serve(vec![
            "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n",
            "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 2\r\nContent-Length: 0\r\n\r\n",
            "HTTP/1.1 400 Bad Request\r\ncontent-length: 0\r\nconnection: close\r\n\r\n",
            "close",
            "HTTP/1.1 204 No Content\r\n\r\n",
        ]);
        let mut client = Client::new(endpoint, &[("authorization".to_owned(), "Bearer t".to_owned())]);
        let deadline = || Instant::now() + Duration::from_secs(5);
        assert_eq!(client.post(b"one", deadline()), Outcome::Sent);
        assert_eq!(client.post(b"two", deadline()), Outcome::Sent);
        assert_eq!(client.post(b"3", deadline()), Outcome::Retry(Some(Duration::from_secs(2)), "status 503".into()));
        assert_eq!(client.post(b"4", deadline()), Outcome::Failed("status 400".into()));
        // The server closes without an answer: once on a fresh connection, then a retry.
        assert!(matches!(client.post(b"5", deadline()), Outcome::Retry(None, _)));
        assert_eq!(client.post(b"6", deadline()), Outcome::Sent);
        drop(client);
        let heads = server.join().unwrap();
        assert_eq!(heads.len(), 6);
        assert!(heads[0].starts_with("POST /v1/traces HTTP/1.1\r\nHost: 127.0.0.1:"), "{}", heads[0]);
        assert!(heads[0].contains("\r\nContent-Type: application/x-protobuf\r\n"));
        assert!(heads[0].contains("\r\nauthorization: Bearer t\r\n"));
    }

    #[test]
    fn a_server_that_does_not_answer_times_out_and_a_closed_port_is_retried() {
        let listener = TcpListener::bind("127.0.0.1:0").unwrap();
        let url = format!("http://{}/", listener.local_addr().unwrap());
        let mut client = Client::new(parse_endpoint(&url).unwrap(), &[]);
        let started = Instant::now();
        let outcome = client.post(b"x", Instant::now() + Duration::from_millis(200));
        assert!(matches!(outcome, Outcome::Retry(None, ref why) if why.contains("timeout")), "{outcome:?}");
        assert!(started.elapsed() < Duration::from_secs(3));
        drop(listener);
        let outcome = client.post(b"x", Instant::now() + Duration::from_secs(2));
        assert!(matches!(outcome, Outcome::Retry(None, _)), "{outcome:?}");
    }
}

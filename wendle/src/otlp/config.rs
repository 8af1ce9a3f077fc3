//! How the exporter is configured: the standard OpenTelemetry environment variables, and a
//! builder for code that overrides them.

use super::batch::Settings;
use super::http;
use super::proto::{self, Writer};
use super::{OtlpError, OtlpExporter};
use crate::field::Value;
use std::time::Duration;

/// Settings of an [`OtlpExporter`], from code or from the environment.
///
/// [`Builder::from_env`] reads the variables below (unset or empty ones keep the default, and
/// one that does not read is reported once on stderr and left out); the builder's methods set
/// values over them.
///
/// | variable | meaning | default |
/// |---|---|---|
/// | `OTEL_EXPORTER_OTLP_TRACES_ENDPOINT` | the URL spans are posted to, as written | |
/// | `OTEL_EXPORTER_OTLP_ENDPOINT` | the collector's base URL; spans go to `{it}/v1/traces` | `http://localhost:4318` |
/// | `OTEL_EXPORTER_OTLP_HEADERS`, `..._TRACES_HEADERS` | `name=value,...` (values percent-decoded) sent with every request | |
/// | `OTEL_EXPORTER_OTLP_TIMEOUT`, `..._TRACES_TIMEOUT` | milliseconds one request may take | `10000` |
/// | `OTEL_EXPORTER_OTLP_PROTOCOL`, `..._TRACES_PROTOCOL` | only `http/protobuf` is spoken; another value is reported | `http/protobuf` |
/// | `OTEL_SERVICE_NAME` | the resource's `service.name` | the executable's name |
/// | `OTEL_SDK_DISABLED` | `true`: the exporter takes nothing | `false` |
/// | `OTEL_BSP_MAX_QUEUE_SIZE`, `OTEL_BSP_MAX_EXPORT_BATCH_SIZE`, `OTEL_BSP_SCHEDULE_DELAY` | the queue, a request's spans, the milliseconds between sends | `2048`, `512`, `5000` |
///
/// Only `http://` URLs are accepted: [`build`](Builder::build) refuses `https://` with an
/// error rather than send spans in the clear to an endpoint that asked for TLS. Run a collector
/// on localhost or as a sidecar and let it forward over TLS.
///
/// ```
/// use std::time::Duration;
/// use wendle::otlp::OtlpExporter;
///
/// let exporter = OtlpExporter::builder()
///     .endpoint("http://127.0.0.1:4318")
///     .header("x-tenant", "blue")
///     .service_name("checkout")
///     .timeout(Duration::from_secs(2))
///     .build()
///     .unwrap();
/// assert_eq!(exporter.endpoint(), "http://127.0.0.1:4318/v1/traces");
///
/// let refused = OtlpExporter::builder().endpoint("https://collector.example:4318").build();
/// assert!(refused.unwrap_err().to_string().contains("https is not supported"));
/// ```
#[derive(Clone, Debug)]
pub struct Builder {
    url: String,
    headers: Vec<(String, String)>,
    timeout: Duration,
    service_name: Option<String>,
    disabled: bool,
    max_queue_size: usize,
    max_batch_size: usize,
    scheduled_delay: Duration,
    max_attempts: u32,
    initial_backoff: Duration,
    max_backoff: Duration,
}

const DEFAULT_BASE: &str = "http://localhost:4318";

impl Default for Builder {
    fn default() -> Self {
        Builder::new()
    }
}

impl Builder {
    /// The defaults, whatever the environment says.
    ///
    /// ```
    /// let exporter = wendle::otlp::OtlpExporter::builder().build().unwrap();
    /// assert_eq!(exporter.endpoint(), "http://localhost:4318/v1/traces");
    /// ```
    pub fn new() -> Builder {
        Builder {
            url: traces_url(DEFAULT_BASE),
            headers: Vec::new(),
            timeout: Duration::from_secs(10),
            service_name: None,
            disabled: false,
            max_queue_size: 2048,
            max_batch_size: 512,
            scheduled_delay: Duration::from_secs(5),
            max_attempts: 5,
            initial_backoff: Duration::from_millis(100),
            max_backoff: Duration::from_secs(5),
        }
    }

    /// The defaults, with the environment's settings over them (see the table above).
    ///
    /// ```
    /// let exporter = wendle::otlp::Builder::from_env().service_name("doc").build().unwrap();
    /// assert!(exporter.endpoint().starts_with("http://"));
    /// ```
    pub fn from_env() -> Builder {
        Builder::from_vars(|name| std::env::var(name).ok().filter(|v| !v.trim().is_empty()))
    }

    /// The defaults, with the settings `var` gives by variable name.
    pub(crate) fn from_vars(var: impl Fn(&str) -> Option<String>) -> Builder {
        let mut b = Builder::new();
        let warn = |name: &str, value: &str, expected: &str| {
            eprintln!("wendle: {name}: ignoring `{value}`, expected {expected}");
        };
        if let Some(url) = var("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT") {
            b.url = url.trim().to_owned();
        } else if let Some(base) = var("OTEL_EXPORTER_OTLP_ENDPOINT") {
            b.url = traces_url(base.trim());
        }
        for name in ["OTEL_EXPORTER_OTLP_HEADERS", "OTEL_EXPORTER_OTLP_TRACES_HEADERS"] {
            if let Some(list) = var(name) {
                for (header, error) in parse_headers(&list) {
                    match error {
                        None => set_header(&mut b.headers, header.0, header.1),
                        Some(bad) => warn(name, &bad, "`name=value`"),
                    }
                }
            }
        }
        for name in ["OTEL_EXPORTER_OTLP_TIMEOUT", "OTEL_EXPORTER_OTLP_TRACES_TIMEOUT"] {
            if let Some(ms) = var(name) {
                match ms.trim().parse::<u64>() {
                    Ok(ms) if ms > 0 => b.timeout = Duration::from_millis(ms),
                    _ => warn(name, &ms, "a positive number of milliseconds"),
                }
            }
        }
        // Only OTLP over HTTP with protobuf bodies is spoken; a user who asked for another
        // protocol (gRPC on port 4317, most often) is told rather than left with failures.
        for name in ["OTEL_EXPORTER_OTLP_PROTOCOL", "OTEL_EXPORTER_OTLP_TRACES_PROTOCOL"] {
            if let Some(protocol) = var(name).filter(|p| p.trim() != "http/protobuf") {
                warn(name, &protocol, "`http/protobuf`, the only protocol this exporter speaks");
            }
        }
        let number = |name: &str, set: &mut dyn FnMut(u64)| {
            if let Some(text) = var(name) {
                match text.trim().parse::<u64>() {
                    Ok(n) if n > 0 => set(n),
                    _ => warn(name, &text, "a positive number"),
                }
            }
        };
        number("OTEL_BSP_MAX_QUEUE_SIZE", &mut |n| b.max_queue_size = n as usize);
        number("OTEL_BSP_MAX_EXPORT_BATCH_SIZE", &mut |n| b.max_batch_size = n as usize);
        number("OTEL_BSP_SCHEDULE_DELAY", &mut |n| b.scheduled_delay = Duration::from_millis(n));
        b.service_name = var("OTEL_SERVICE_NAME").map(|s| s.trim().to_owned());
        if let Some(flag) = var("OTEL_SDK_DISABLED") {
            match flag.trim().to_ascii_lowercase().as_str() {
                "true" => b.disabled = true,
                "false" => {}
                _ => warn("OTEL_SDK_DISABLED", &flag, "`true` or `false`"),
            }
        }
        b
    }

    /// The collector's base URL: spans go to `{url}/v1/traces`.
    pub fn endpoint(mut self, url: &str) -> Builder {
        self.url = traces_url(url);
        self
    }

    /// The URL spans are posted to, as written.
    pub fn traces_endpoint(mut self, url: &str) -> Builder {
        self.url = url.to_owned();
        self
    }

    /// A header sent with every request (in place of one of the same name).
    pub fn header(mut self, name: &str, value: &str) -> Builder {
        set_header(&mut self.headers, name.to_owned(), value.to_owned());
        self
    }

    /// How long one request may take, from connecting to the end of the answer.
    pub fn timeout(mut self, timeout: Duration) -> Builder {
        self.timeout = timeout;
        self
    }

    /// The resource's `service.name`.
    pub fn service_name(mut self, name: &str) -> Builder {
        self.service_name = Some(name.to_owned());
        self
    }

    /// How many closed spans may wait to be sent; more are dropped and counted.
    pub fn max_queue_size(mut self, spans: usize) -> Builder {
        self.max_queue_size = spans.max(1);
        self
    }

    /// The most spans one request carries; a queue holding this many is sent at once.
    pub fn max_batch_size(mut self, spans: usize) -> Builder {
        self.max_batch_size = spans.max(1);
        self
    }

    /// How long spans may wait in the queue before they are sent.
    pub fn scheduled_delay(mut self, delay: Duration) -> Builder {
        self.scheduled_delay = delay;
        self
    }

    /// How many times one request is tried before its spans are dropped (at least once), and
    /// the first and the longest wait between tries (doubling, with jitter, unless the
    /// collector's `Retry-After` says how long).
    pub fn retries(mut self, attempts: u32, initial_backoff: Duration, max_backoff: Duration) -> Builder {
        self.max_attempts = attempts.max(1);
        self.initial_backoff = initial_backoff;
        self.max_backoff = max_backoff.max(initial_backoff);
        self
    }

    /// Whether the exporter takes nothing (as `OTEL_SDK_DISABLED=true` says).
    pub fn disabled(mut self, disabled: bool) -> Builder {
        self.disabled = disabled;
        self
    }

    /// Checks the endpoint and starts the exporter's thread (none when disabled).
    pub fn build(self) -> Result<OtlpExporter, OtlpError> {
        let endpoint = http::parse_endpoint(&self.url).map_err(OtlpError::Endpoint)?;
        if self.disabled {
            return Ok(OtlpExporter::disabled(self.url));
        }
        let service = self.service_name.clone().unwrap_or_else(executable_name);
        let settings = Settings {
            endpoint,
            url: self.url.clone(),
            headers: self.headers,
            timeout: self.timeout,
            max_queue_size: self.max_queue_size,
            max_batch_size: self.max_batch_size.min(self.max_queue_size),
            scheduled_delay: self.scheduled_delay,
            max_attempts: self.max_attempts,
            initial_backoff: self.initial_backoff,
            max_backoff: self.max_backoff,
            resource: resource(&service),
        };
        Ok(OtlpExporter::start(self.url, settings))
    }

    #[cfg(test)]
    pub(crate) fn url(&self) -> &str {
        &self.url
    }
}

fn traces_url(base: &str) -> String {
    format!("{}/v1/traces", base.trim_end_matches('/'))
}

fn set_header(headers: &mut Vec<(String, String)>, name: String, value: String) {
    headers.retain(|(n, _)| !n.eq_ignore_ascii_case(&name));
    headers.push((name, value));
}

/// Reads `name=value,name=value`, values percent-decoded; an entry that does not read comes
/// with itself as the error. Names and values may not hold line breaks.
fn parse_headers(list: &str) -> Vec<((String, String), Option<String>)> {
    list.split(',')
        .map(str::trim)
        .filter(|e| !e.is_empty())
        .map(|entry| {
            let parsed = entry.split_once('=').and_then(|(name, value)| {
                let name = percent_decode(name.trim())?;
                let value = percent_decode(value.trim())?;
                let token = !name.is_empty()
                    && name.bytes().all(|b| b.is_ascii_graphic() && !b"()<>@,;:\\\"/[]?={}".contains(&b));
                (token && !value.bytes().any(|b| b == b'\r' || b == b'\n' || b == 0)).then_some((name, value))
            });
            match parsed {
                Some(header) => (header, None),
                None => ((String::new(), String::new()), Some(entry.to_owned())),
            }
        })
        .collect()
}

fn percent_decode(s: &str) -> Option<String> {
    let b = s.as_bytes();
    let mut out = Vec::with_capacity(b.len());
    let mut i = 0;
    while i < b.len() {
        if b[i] == b'%' {
            let hex = s.get(i + 1..i + 3)?;
            out.push(u8::from_str_radix(hex, 16).ok()?);
            i += 3;
        } else {
            out.push(b[i]);
            i += 1;
        }
    }
    String::from_utf8(out).ok()
}

fn executable_name() -> String {
    std::env::current_exe()
        .ok()
        .and_then(|p| p.file_stem().map(|s| s.to_string_lossy().into_owned()))
        .unwrap_or_else(|| "unknown_service".to_owned())
}

/// The `Resource` message: `service.name` and the `telemetry.sdk.*` attributes.
fn resource(service: &str) -> Vec<u8> {
    let mut out = Vec::new();
    let mut w = Writer(&mut out);
    for (key, value) in [
        ("service.name", service),
        ("telemetry.sdk.name", "wendle"),
        ("telemetry.sdk.language", "rust"),
        ("telemetry.sdk.version", env!("CARGO_PKG_VERSION")),
    ] {
        proto::key_value(&mut w, 1, key, Value::Str(value));
    }
    out
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::collections::HashMap;

    fn from(vars: &[(&str, &str)]) -> Builder {
        let vars: HashMap<String, String> = vars.iter().map(|(k, v)| (k.to_string(), v.to_string())).collect();
        Builder::from_vars(|name| vars.get(name).cloned())
    }

    #[test]
    fn the_environment_sets_what_users_set() {
        let cases: [(&[(&str, &str)], &str); 5] = [
            (&[], "http://localhost:4318/v1/traces"),
            (&[("OTEL_EXPORTER_OTLP_ENDPOINT", "http://collector:4318/")], "http://collector:4318/v1/traces"),
            (&[("OTEL_EXPORTER_OTLP_ENDPOINT", "http://collector:4318/base")], "http://collector:4318/base/v1/traces"),
            (&[("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "http://c:1/custom")], "http://c:1/custom"),
            (
                &[
                    ("OTEL_EXPORTER_OTLP_ENDPOINT", "http://a:1"),
                    ("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT", "http://b:2/t"),
                ],
                "http://b:2/t",
            ),
        ];
        for (vars, url) in cases {
            assert_eq!(from(vars).url(), url, "{vars:?}");
        }
        let b = from(&[
            ("OTEL_EXPORTER_OTLP_HEADERS", "api-key=secret%20one, bad entry ,x=1"),
            ("OTEL_EXPORTER_OTLP_TRACES_HEADERS", "X=2"),
            ("OTEL_EXPORTER_OTLP_TIMEOUT", "250"),
            ("OTEL_EXPORTER_OTLP_TRACES_TIMEOUT", "0"),
            ("OTEL_SERVICE_NAME", "checkout"),
            ("OTEL_SDK_DISABLED", "TRUE"),
            ("OTEL_BSP_MAX_QUEUE_SIZE", "10"),
            ("OTEL_BSP_SCHEDULE_DELAY", "0"),
        ]);
        assert_eq!(b.headers, [("api-key".to_owned(), "secret one".to_owned()), ("X".to_owned(), "2".to_owned())]);
        assert_eq!(b.timeout, Duration::from_millis(250));
        assert_eq!(b.service_name.as_deref(), Some("checkout"));
        assert!(b.disabled);
        assert_eq!(b.max_queue_size, 10);
        assert_eq!(b.scheduled_delay, Duration::from_secs(5));
    }

    #[test]
    fn headers_that_would_break_a_request_are_refused() {
        let read: Vec<_> = parse_headers("a=1,b=%0d%0aInjected: x,c d=1,=v,e=%zz,f=%C3%A9").into_iter().collect();
        let ok: Vec<_> = read.iter().filter(|(_, e)| e.is_none()).map(|(h, _)| h.clone()).collect();
        assert_eq!(ok, [("a".to_owned(), "1".to_owned()), ("f".to_owned(), "é".to_owned())]);
        assert_eq!(read.iter().filter(|(_, e)| e.is_some()).count(), 4);
    }
}

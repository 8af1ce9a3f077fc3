//! The OTLP exporter: finished spans sent to an OpenTelemetry collector (or Jaeger, Tempo, or
//! any backend that takes OTLP) as `ExportTraceServiceRequest`s over HTTP/1.1 with protobuf
//! bodies, `POST {endpoint}/v1/traces`.
//!
//! - A span's fields are its attributes, with their types: integers that fit 64 signed bits,
//!   floats, booleans and strings as themselves, everything else (wider integers, `Debug` and
//!   `Display` values) as strings. A field recorded later replaces the value it had.
//! - Events inside a span are its span events, at their time, named by their `message` field
//!   (else `event`), with their other fields and their `level` as attributes. An event with an
//!   `error` field, as `#[instrument(err)]` records, sets the span's status to error with that
//!   field's text as the message. Events outside every span have no span to go to and are not
//!   sent.
//! - Causes given with [`Span::follows_from`](crate::Span::follows_from) that were open at the
//!   time are the span's links.
//! - The resource has `service.name` (from `OTEL_SERVICE_NAME`, else the executable's name)
//!   and `telemetry.sdk.name`/`language`/`version`; the instrumentation scope is the span's
//!   target.
//! - Trace and span ids are the spans' [`SpanContext`](crate::propagation::SpanContext)s; a span
//!   whose trace is not sampled (a remote parent said so) is not sent.
//!
//! Spans are sent in batches from one background thread; see [`OtlpExporter`] for the queue,
//! the retries and the end of the program, and [`Builder`] for the settings.

mod batch;
mod config;
mod http;
mod proto;

pub use config::Builder;

use crate::field::{Field, Value};
use crate::filter::Filter;
use crate::level::LevelFilter;
use crate::metadata::{Id, Metadata};
use crate::output::{Output, Sink};
use crate::propagation::SpanId;
use crate::record::SpanData;
use crate::subscriber::{Event, NewSpan, Subscriber, Timings};
use batch::Queue;
use proto::Writer;
use std::fmt;
use std::sync::Arc;
use std::time::{Duration, SystemTime};

/// Why an exporter could not be built.
///
/// ```
/// let error = wendle::otlp::OtlpExporter::builder().endpoint("ftp://x").build().unwrap_err();
/// assert!(error.to_string().starts_with("otlp endpoint: "));
/// ```
#[derive(Clone, Debug, PartialEq, Eq)]
#[non_exhaustive]
pub enum OtlpError {
    /// The endpoint URL is not one the exporter sends to (not `http://`, or does not read).
    Endpoint(String),
}

impl fmt::Display for OtlpError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            OtlpError::Endpoint(why) => write!(f, "otlp endpoint: {why}"),
        }
    }
}

impl std::error::Error for OtlpError {}

/// A live span as the exporter keeps it: its identity, and its attributes, events and links
/// already encoded as fields of the OTLP `Span` message.
pub(crate) struct Pending {
    trace_id: [u8; 16],
    span_id: SpanId,
    parent: Option<SpanId>,
    state: Option<Arc<str>>,
    name: &'static str,
    target: &'static str,
    start: u64,
    end: u64,
    /// `attributes` (9), `events` (11) and `links` (13), in the order they came.
    body: Vec<u8>,
    error: Option<Box<str>>,
}

/// Field numbers of the OTLP `Span`.
const ATTRIBUTES: u32 = 9;
const EVENTS: u32 = 11;
const LINKS: u32 = 13;

impl Pending {
    /// Writes the `Span` message's fields.
    fn encode(&self, w: &mut Writer<'_>) {
        w.bytes(1, &self.trace_id);
        w.bytes(2, &self.span_id.to_bytes());
        if let Some(state) = &self.state {
            w.string(3, state);
        }
        if let Some(parent) = self.parent {
            w.bytes(4, &parent.to_bytes());
        }
        w.string(5, self.name);
        w.uint(6, 1); // SPAN_KIND_INTERNAL
        w.fixed64(7, self.start);
        w.fixed64(8, self.end);
        w.0.extend_from_slice(&self.body);
        if let Some(message) = &self.error {
            w.nested(15, |w| {
                w.string(2, message);
                w.uint(3, 2); // STATUS_CODE_ERROR
            });
        }
    }
}

/// The parent span id to send: that of the parent this output was told of, which in a
/// [`stack`](crate::subscriber::stack) is the nearest enclosing span the exporter took, so that no
/// span names a parent that never arrives. A span with no such parent is sent as a child of the
/// remote parent its local root continues, if any.
fn exported_parent(span: &NewSpan<'_>) -> Option<SpanId> {
    let data = span.span;
    match span.parent {
        Some(id) if data.parent().map(|p| p.id()) == Some(id) => data.parent_span_id(),
        Some(id) => data.scope().find(|s| s.id() == id).map(|s| s.context().span_id()).or(data.parent_span_id()),
        None => data.scope().last().and_then(SpanData::parent_span_id),
    }
}

/// Runs `f` with the calling thread's scratch buffer, emptied, for what is rendered before it is
/// copied into a span; with a fresh one when that is in use (a value whose `Debug` records an
/// event) or gone (the thread is ending).
fn with_scratch(f: impl FnOnce(&mut Vec<u8>)) {
    thread_local! {
        static SCRATCH: std::cell::RefCell<Vec<u8>> = const { std::cell::RefCell::new(Vec::new()) };
    }
    let mut f = Some(f);
    let _ = SCRATCH.try_with(|cell| {
        if let Ok(mut buffer) = cell.try_borrow_mut() {
            buffer.clear();
            (f.take().expect("called once"))(&mut buffer);
        }
    });
    if let Some(f) = f {
        f(&mut Vec::new());
    }
}

fn now_nanos() -> u64 {
    SystemTime::now().duration_since(SystemTime::UNIX_EPOCH).map_or(0, |d| d.as_nanos() as u64)
}

/// Appends a `KeyValue` for every field that has a value.
fn encode_fields(w: &mut Writer<'_>, field: u32, fields: &[Field<'_>]) {
    for f in fields.iter().filter(|f| !f.value().is_empty()) {
        proto::key_value(w, field, f.name(), f.value());
    }
}

/// Removes the attributes named in `fields` from `body`, which a new value replaces.
fn remove_attributes(body: &mut Vec<u8>, fields: &[Field<'_>]) {
    let mut at = 0;
    while let Some((field, start, end)) = next_field(body, at) {
        let named = field == ATTRIBUTES
            && attribute_key(&body[start..end]).is_some_and(|k| fields.iter().any(|f| f.name().as_bytes() == k));
        if named {
            body.drain(at..end);
        } else {
            at = end;
        }
    }
}

/// The length-delimited field at `at` of a message this module wrote: its number, where its
/// contents start and where it ends.
fn next_field(b: &[u8], at: usize) -> Option<(u32, usize, usize)> {
    let (tag, mut i) = varint(b, at)?;
    if tag & 7 != 2 {
        return None;
    }
    let (len, start) = varint(b, i)?;
    i = start + len as usize;
    (i <= b.len()).then_some(((tag >> 3) as u32, start, i))
}

fn varint(b: &[u8], mut at: usize) -> Option<(u64, usize)> {
    let mut n = 0u64;
    for shift in (0..64).step_by(7) {
        let byte = *b.get(at)?;
        at += 1;
        n |= u64::from(byte & 0x7f) << shift;
        if byte < 0x80 {
            return Some((n, at));
        }
    }
    None
}

/// The key of an encoded `KeyValue`: its first field.
fn attribute_key(kv: &[u8]) -> Option<&[u8]> {
    let (field, start, end) = next_field(kv, 0)?;
    (field == 1).then(|| &kv[start..end])
}

struct Inner {
    queue: Arc<Queue>,
    endpoint: String,
}

impl Drop for Inner {
    fn drop(&mut self) {
        self.queue.shutdown(Duration::from_secs(5));
    }
}

/// An output that sends closed spans to an OpenTelemetry collector over OTLP/HTTP.
///
/// Closed spans wait in a bounded queue (`max_queue_size`, 2048 by default); a span that finds
/// it full is dropped and counted ([`dropped`](OtlpExporter::dropped)), never waited for. One
/// background thread sends the queue when it holds `max_batch_size` spans (512) or when the
/// scheduled delay (5 s) has passed, in requests of at most `max_batch_size` spans, each
/// bounded by the timeout (10 s). A request that fails to connect or is answered 429, 502, 503
/// or 504 is tried again, up to 5 times, after a doubling wait from 100 ms to 5 s, or as long as
/// the collector's `Retry-After` says (at most a minute); then its spans are dropped and counted. Other answers
/// drop the request at once.
///
/// The exporter is a handle: clones share the queue and the thread, each has its own filter
/// ([`with_filter`](OtlpExporter::with_filter), `info` by default). Like the other outputs it
/// is a subscriber on its own or one part of a [`stack`](crate::subscriber::stack), where it
/// takes what its own filter lets through; it keeps what it gathers about a span in the span's
/// shared record. A global subscriber is never dropped, so keep a [`ShutdownGuard`] to the end
/// of `main`: it sends what is queued and waits for it, at most its timeout. Dropping the last
/// handle does the same with 5 s.
///
/// ```
/// use wendle::{fmt::FmtSubscriber, otlp::OtlpExporter, subscriber};
///
/// let exporter = OtlpExporter::builder().endpoint("http://127.0.0.1:4318").build().unwrap();
/// let stack = subscriber::stack()
///     .with(FmtSubscriber::new().with_filter("warn".parse().unwrap()))
///     .with(exporter.clone().with_filter("info,my_app::db=debug".parse().unwrap()));
/// assert_eq!(stack.len(), 2);
/// ```
///
/// ```no_run
/// use wendle::otlp::OtlpExporter;
///
/// fn main() -> Result<(), Box<dyn std::error::Error>> {
///     let exporter = OtlpExporter::from_env()?; // OTEL_EXPORTER_OTLP_ENDPOINT and the others
///     let _guard = exporter.shutdown_guard(std::time::Duration::from_secs(5));
///     wendle::subscriber::set_global(exporter)?;
///     // ... the program's instrumented work ...
///     Ok(())
/// }
/// ```
#[derive(Clone)]
pub struct OtlpExporter {
    inner: Option<Arc<Inner>>,
    filter: Filter,
    /// Where reports of dropped requests go (the worker writes to the one set last).
    sink: Sink,
    /// The endpoint of a disabled exporter (which has no `Inner`).
    disabled_endpoint: Option<Arc<str>>,
}

impl fmt::Debug for OtlpExporter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("OtlpExporter")
            .field("endpoint", &self.endpoint())
            .field("filter", &self.filter.to_string())
            .field("enabled", &self.inner.is_some())
            .field("dropped", &self.dropped())
            .finish_non_exhaustive()
    }
}

impl OtlpExporter {
    /// A builder with the defaults, for settings in code.
    ///
    /// ```
    /// let exporter = wendle::otlp::OtlpExporter::builder().endpoint("http://127.0.0.1:1").build().unwrap();
    /// assert_eq!(exporter.dropped(), 0);
    /// ```
    pub fn builder() -> Builder {
        Builder::new()
    }

    /// The exporter the environment configures (see [`Builder`]).
    ///
    /// ```
    /// let exporter = wendle::otlp::OtlpExporter::from_env().unwrap();
    /// assert!(exporter.endpoint().ends_with("/v1/traces") || std::env::var_os("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT").is_some());
    /// ```
    pub fn from_env() -> Result<OtlpExporter, OtlpError> {
        Builder::from_env().build()
    }

    fn start(endpoint: String, settings: batch::Settings) -> OtlpExporter {
        let inner = Inner { queue: Queue::start(settings), endpoint };
        OtlpExporter {
            inner: Some(Arc::new(inner)),
            filter: Filter::default(),
            sink: Sink::stderr(),
            disabled_endpoint: None,
        }
    }

    fn disabled(endpoint: String) -> OtlpExporter {
        OtlpExporter {
            inner: None,
            filter: Filter::new(LevelFilter::OFF),
            sink: Sink::stderr(),
            disabled_endpoint: Some(endpoint.into()),
        }
    }

    /// Sets the filter of this handle: which spans are exported (clones share the queue, each
    /// has its own filter). A disabled exporter stays off.
    ///
    /// ```
    /// use wendle::{otlp::OtlpExporter, subscriber, level_enabled, Level};
    ///
    /// let exporter = OtlpExporter::builder().build().unwrap().with_filter("warn,db=debug".parse().unwrap());
    /// subscriber::with_default(exporter, || {
    ///     assert!(level_enabled!(Level::DEBUG));
    ///     assert!(!level_enabled!(Level::TRACE));
    /// });
    /// ```
    pub fn with_filter(mut self, filter: Filter) -> Self {
        if self.inner.is_some() {
            self.filter = filter;
        }
        self
    }

    /// [`with_filter`](OtlpExporter::with_filter) with one level for every target.
    ///
    /// ```
    /// let exporter = wendle::otlp::OtlpExporter::builder().build().unwrap().with_max_level(wendle::LevelFilter::DEBUG);
    /// # drop(exporter);
    /// ```
    pub fn with_max_level(self, level: LevelFilter) -> Self {
        self.with_filter(Filter::new(level))
    }

    /// Sets where a line goes for each request whose spans were dropped (stderr by default),
    /// for every clone of this exporter.
    ///
    /// ```
    /// use wendle::{otlp::OtlpExporter, output::Sink};
    ///
    /// let quiet = OtlpExporter::builder().build().unwrap().with_sink(Sink::new(std::io::sink()));
    /// # drop(quiet);
    /// ```
    pub fn with_sink(mut self, sink: Sink) -> Self {
        if let Some(inner) = &self.inner {
            inner.queue.set_report(sink.clone());
        }
        self.sink = sink;
        self
    }

    /// The URL spans are posted to.
    pub fn endpoint(&self) -> &str {
        match (&self.inner, &self.disabled_endpoint) {
            (Some(inner), _) => &inner.endpoint,
            (None, Some(url)) => url,
            (None, None) => "",
        }
    }

    /// Whether the exporter takes spans (`false` when `OTEL_SDK_DISABLED=true` said so).
    ///
    /// ```
    /// let off = wendle::otlp::OtlpExporter::builder().disabled(true).build().unwrap();
    /// assert!(!off.is_enabled());
    /// ```
    pub fn is_enabled(&self) -> bool {
        self.inner.is_some()
    }

    /// How many spans were lost: dropped because the queue was full or the exporter shut down,
    /// or because the collector did not take them after every retry.
    ///
    /// ```
    /// # let exporter = wendle::otlp::OtlpExporter::builder().build().unwrap();
    /// assert_eq!(exporter.dropped(), 0);
    /// ```
    pub fn dropped(&self) -> u64 {
        self.inner.as_ref().map_or(0, |i| i.queue.dropped())
    }

    /// How many spans the collector took.
    ///
    /// ```
    /// # let exporter = wendle::otlp::OtlpExporter::builder().build().unwrap();
    /// assert_eq!(exporter.exported(), 0);
    /// ```
    pub fn exported(&self) -> u64 {
        self.inner.as_ref().map_or(0, |i| i.queue.exported())
    }

    /// Why the last request whose spans were dropped failed, if one did.
    ///
    /// ```
    /// # let exporter = wendle::otlp::OtlpExporter::builder().build().unwrap();
    /// assert_eq!(exporter.last_error(), None);
    /// ```
    pub fn last_error(&self) -> Option<String> {
        self.inner.as_ref().and_then(|i| i.queue.last_error())
    }

    /// Sends every span closed so far and waits until they are sent or dropped, at most
    /// `timeout`; whether that happened in time.
    ///
    /// ```
    /// # let exporter = wendle::otlp::OtlpExporter::builder().build().unwrap();
    /// assert!(exporter.flush(std::time::Duration::from_secs(1)));
    /// ```
    pub fn flush(&self, timeout: Duration) -> bool {
        self.inner.as_ref().is_none_or(|i| i.queue.flush(timeout))
    }

    /// Stops taking spans, sends what is queued and ends the exporter's thread, waiting at most
    /// `timeout`; whether every queued span was sent or dropped in time. Later spans are
    /// dropped and counted.
    ///
    /// ```
    /// # let exporter = wendle::otlp::OtlpExporter::builder().build().unwrap();
    /// assert!(exporter.shutdown(std::time::Duration::from_secs(1)));
    /// ```
    pub fn shutdown(&self, timeout: Duration) -> bool {
        self.inner.as_ref().is_none_or(|i| i.queue.shutdown(timeout))
    }

    /// A guard that calls [`shutdown`](OtlpExporter::shutdown) with `timeout` when dropped:
    /// keep it to the end of `main`.
    ///
    /// ```
    /// # let exporter = wendle::otlp::OtlpExporter::builder().build().unwrap();
    /// let guard = exporter.shutdown_guard(std::time::Duration::from_secs(1));
    /// drop(guard); // sends what is left
    /// ```
    pub fn shutdown_guard(&self, timeout: Duration) -> ShutdownGuard {
        ShutdownGuard { exporter: self.clone(), timeout }
    }

    /// The shared state, and the key of this exporter's slot in spans' extensions (the state's
    /// address, shared by the clones).
    fn live(&self) -> Option<(&Inner, usize)> {
        self.inner.as_ref().map(|i| (&**i, Arc::as_ptr(i) as usize))
    }
}

/// The exporter has the shape of the other outputs. Its [`sink`](Output::sink) takes a line for
/// each request whose spans were dropped; [`dropped`](Output::dropped) counts spans, as
/// [`OtlpExporter::dropped`] does; [`flush`](Output::flush) waits as long as one request may
/// take and fails with [`TimedOut`](std::io::ErrorKind::TimedOut) when the queue was not sent
/// by then.
///
/// ```
/// use wendle::{otlp::OtlpExporter, output::{Output, Sink}};
///
/// fn quiet<O: Output>(output: O) -> O {
///     output.with_max_level(wendle::LevelFilter::WARN).with_sink(Sink::new(std::io::sink()))
/// }
/// let exporter = quiet(OtlpExporter::builder().build().unwrap());
/// assert_eq!(Output::dropped(&exporter), 0);
/// Output::flush(&exporter).unwrap();
/// ```
impl Output for OtlpExporter {
    fn with_filter(self, filter: Filter) -> Self {
        OtlpExporter::with_filter(self, filter)
    }

    fn with_sink(self, sink: Sink) -> Self {
        OtlpExporter::with_sink(self, sink)
    }

    fn sink(&self) -> &Sink {
        &self.sink
    }

    fn dropped(&self) -> u64 {
        OtlpExporter::dropped(self)
    }

    fn flush(&self) -> std::io::Result<()> {
        let timeout = self.inner.as_ref().map_or(Duration::ZERO, |i| i.queue.timeout());
        if OtlpExporter::flush(self, timeout) {
            Ok(())
        } else {
            Err(std::io::Error::new(std::io::ErrorKind::TimedOut, "the queued spans were not sent in time"))
        }
    }
}

/// Shuts an [`OtlpExporter`] down when dropped, sending what is queued.
#[must_use = "the exporter is shut down when the guard is dropped"]
#[derive(Debug)]
pub struct ShutdownGuard {
    exporter: OtlpExporter,
    timeout: Duration,
}

impl ShutdownGuard {
    /// The exporter the guard shuts down.
    ///
    /// ```
    /// # let exporter = wendle::otlp::OtlpExporter::builder().build().unwrap();
    /// let guard = exporter.shutdown_guard(std::time::Duration::from_secs(1));
    /// assert_eq!(guard.exporter().dropped(), 0);
    /// ```
    pub fn exporter(&self) -> &OtlpExporter {
        &self.exporter
    }
}

impl Drop for ShutdownGuard {
    fn drop(&mut self) {
        self.exporter.shutdown(self.timeout);
    }
}

impl Subscriber for OtlpExporter {
    fn max_level(&self) -> LevelFilter {
        self.filter.max_level()
    }

    fn max_level_for(&self, target: &str) -> LevelFilter {
        self.filter.level_for(target)
    }

    fn enabled(&self, metadata: &Metadata) -> bool {
        self.filter.allows(metadata.target(), metadata.level())
    }

    fn new_span(&self, span: &NewSpan<'_>) {
        let Some((inner, key)) = self.live() else { return };
        let context = span.span.context();
        if !context.is_sampled() {
            return;
        }
        // With the queue full the span would most likely be dropped at its close: drop it now,
        // before anything is rendered, which keeps a program whose collector is away fast.
        if !inner.queue.has_room() {
            inner.queue.count_dropped(1);
            return;
        }
        let mut body = Vec::with_capacity(16 + 24 * span.fields.len());
        encode_fields(&mut Writer(&mut body), ATTRIBUTES, span.fields);
        let pending = Pending {
            trace_id: context.trace_id().to_bytes(),
            span_id: context.span_id(),
            parent: exported_parent(span),
            state: context.trace_state().map(Arc::from),
            name: span.metadata.name(),
            target: span.metadata.target(),
            start: now_nanos(),
            end: 0,
            body,
            error: None,
        };
        span.span.extensions().insert(key, pending);
    }

    fn on_record(&self, span: &SpanData, fields: &[Field<'_>]) {
        let Some((_, key)) = self.live() else { return };
        // Rendered before the lock: a `Debug` that panics leaves the span as it was.
        let mut encoded = Vec::new();
        encode_fields(&mut Writer(&mut encoded), ATTRIBUTES, fields);
        span.extensions().with(key, |pending: &mut Pending| {
            remove_attributes(&mut pending.body, fields);
            pending.body.extend_from_slice(&encoded);
        });
    }

    fn follows_from(&self, id: Id, cause: Id) {
        let Some((_, key)) = self.live() else { return };
        let (Some(span), Some(cause)) = (SpanData::find(id), SpanData::find(cause)) else { return };
        let (trace_id, span_id) = (cause.context().trace_id(), cause.context().span_id());
        span.extensions().with(key, |pending: &mut Pending| {
            Writer(&mut pending.body).nested(LINKS, |w| {
                w.bytes(1, &trace_id.to_bytes());
                w.bytes(2, &span_id.to_bytes());
            });
        });
    }

    fn on_close(&self, span: &SpanData, _: Option<Timings>) {
        let Some((inner, key)) = self.live() else { return };
        if let Some(mut pending) = span.extensions().remove::<Pending>(key) {
            pending.end = now_nanos();
            inner.queue.push(pending);
        }
    }

    fn event(&self, event: &Event<'_>) {
        let Some((_, key)) = self.live() else { return };
        let Some(span) = event.span else { return };
        // A span that is not kept (dropped at its start, not sampled) gets nothing rendered.
        if span.extensions().with(key, |_: &mut Pending| ()).is_none() {
            return;
        }
        let message = event.fields.iter().find(|f| f.name() == "message").map(|f| f.value());
        let error =
            event.fields.iter().find(|f| f.name() == "error" && !f.value().is_empty()).map(|f| f.value().to_string());
        with_scratch(|encoded| {
            Writer(encoded).nested(EVENTS, |w| {
                w.fixed64(1, now_nanos());
                match message {
                    Some(Value::Str(s)) => w.string(2, s),
                    Some(other) => w.string(2, &other.to_string()),
                    None => w.string(2, "event"),
                }
                for f in event.fields.iter().filter(|f| f.name() != "message" && !f.value().is_empty()) {
                    proto::key_value(w, 3, f.name(), f.value());
                }
                proto::key_value(w, 3, "level", Value::Str(event.metadata.level().as_str()));
            });
            span.extensions().with(key, |pending: &mut Pending| {
                pending.body.extend_from_slice(encoded);
                if let Some(error) = error {
                    pending.error = Some(error.into());
                }
            });
        });
    }
}

#[cfg(test)]
mod tests {
    use super::proto::read::{fields, Item};
    use super::*;

    #[test]
    fn a_field_recorded_again_replaces_its_attribute() {
        let mut body = Vec::new();
        let mut w = Writer(&mut body);
        encode_fields(&mut w, ATTRIBUTES, &[Field::new("a", Value::U64(1)), Field::new("b", Value::Str("x"))]);
        w.nested(EVENTS, |w| w.string(2, "e"));
        encode_fields(&mut w, ATTRIBUTES, &[Field::new("c", Value::Bool(true))]);
        remove_attributes(&mut body, &[Field::new("a", Value::U64(2)), Field::new("c", Value::Empty)]);
        let keys: Vec<_> = fields(&body)
            .into_iter()
            .map(|item| match item {
                Item::Bytes(ATTRIBUTES, kv) => String::from_utf8(attribute_key(kv).unwrap().to_vec()).unwrap(),
                Item::Bytes(EVENTS, _) => "event".to_owned(),
                other => panic!("{other:?}"),
            })
            .collect();
        assert_eq!(keys, ["b", "event"]);
    }
}

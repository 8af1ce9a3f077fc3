//! JSON lines: one JSON object per event and per closed span, for log pipelines.
//!
//! Every line is a complete object. An event's line:
//!
//! ```text
//! {"timestamp":"2025-03-01T09:30:00.120000Z","level":"INFO","target":"app::db","kind":"event",
//!  "span":"query","fields":{"message":"slow","ms":120},
//!  "spans":[{"id":1,"name":"request","target":"app","fields":{"path":"/"}},
//!           {"id":2,"name":"query","target":"app::db","fields":{"table":"users"}}]}
//! ```
//!
//! (here broken over lines; it is one line in the output). A span's line is written when it
//! closes, with `"kind":"close"`, the span's `"span"` name, its `"id"`, its `"fields"` (those it
//! was created with and those recorded later), how long it was entered and how long it waited
//! (`"busy_ns"` and `"idle_ns"`, in nanoseconds), and the spans enclosing it in `"spans"`.
//!
//! - `timestamp` is UTC in RFC 3339 with microseconds; `level` is `TRACE` to `ERROR`.
//! - `span` is the name of the innermost span the event happened in (absent outside every span).
//! - `spans` lists the enclosing spans from the outermost to the innermost (empty outside every
//!   span), each with its id, name, target and fields.
//! - Field values keep their type: integers (of any width) and finite floats are JSON numbers,
//!   booleans are booleans; strings, characters and values recorded through `Debug` or
//!   `Display` are strings. JSON has no number for NaN and the infinities, so they are the
//!   strings `"NaN"`, `"inf"` and `"-inf"`. Fields without a value are left out.
//! - Strings are escaped as JSON requires (`"`, `\` and U+0000 to U+001F), so any text gives a
//!   valid line.

use crate::filter::Filter;
use crate::json_text;
use crate::level::{Level, LevelFilter};
use crate::output::{self, Output, Sink};
use crate::record::SpanData;
use crate::subscriber::{Event, NewSpan, Subscriber, Timings};
use crate::time;
use std::fmt::Write as _;
use std::fs::File;
use std::io::{self, BufWriter, Write};
use std::path::Path;
use std::time::SystemTime;

/// Writes one JSON object per line for every event and every closed span.
///
/// Lines go to any [`io::Write`]; each is written whole with one `write_all`, so lines of
/// different threads never mix. A writer that fails loses the line and the loss is counted
/// ([`dropped`](JsonSubscriber::dropped)); nothing panics in a span or event callback. The
/// subscriber is a handle: clones share the writer and the spans, so one clone can be installed
/// and another kept to flush or read the count. The writer is flushed when the last clone is
/// dropped.
///
/// ```
/// use std::io::Write;
/// use std::sync::{Arc, Mutex};
/// use wendle::json::JsonSubscriber;
/// use wendle::{event, span, subscriber, Level};
///
/// #[derive(Clone, Default)]
/// struct Buffer(Arc<Mutex<Vec<u8>>>);
/// impl Write for Buffer {
///     fn write(&mut self, b: &[u8]) -> std::io::Result<usize> { self.0.lock().unwrap().write(b) }
///     fn flush(&mut self) -> std::io::Result<()> { Ok(()) }
/// }
///
/// let buffer = Buffer::default();
/// subscriber::with_default(JsonSubscriber::new(buffer.clone()), || {
///     let s = span!(target: "app", Level::INFO, "add", a = 1u32, b = "two");
///     let _g = s.enter();
///     event!(target: "app", Level::WARN, ok = true, ratio = 0.5);
/// });
/// let text = String::from_utf8(buffer.0.lock().unwrap().clone()).unwrap();
/// let lines: Vec<&str> = text.lines().collect();
/// assert_eq!(lines.len(), 2);
/// assert!(lines[0].starts_with(r#"{"timestamp":""#));
/// assert!(lines[0].contains(r#""level":"WARN","target":"app","kind":"event","span":"add","#));
/// assert!(lines[0].contains(r#""fields":{"ok":true,"ratio":0.5},"spans":[{"id":"#));
/// assert!(lines[0].ends_with(r#","name":"add","target":"app","fields":{"a":1,"b":"two"}}]}"#));
/// assert!(lines[1].contains(r#""kind":"close","span":"add","#));
/// ```
#[derive(Clone)]
#[must_use = "an output does nothing until it is installed"]
pub struct JsonSubscriber {
    filter: Filter,
    sink: Sink,
}

impl std::fmt::Debug for JsonSubscriber {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.debug_struct("JsonSubscriber").field("filter", &self.filter).field("sink", &self.sink).finish_non_exhaustive()
    }
}

/// Writes to stdout, at every level.
impl Default for JsonSubscriber {
    fn default() -> Self {
        JsonSubscriber { filter: Filter::new(LevelFilter::TRACE), sink: Sink::shared(io::stdout()) }
    }
}

impl JsonSubscriber {
    /// Writes to `writer`, at every level. For a file, pass a
    /// [`BufWriter`] and call [`flush`](JsonSubscriber::flush) before the
    /// program ends: a global subscriber is never dropped.
    ///
    /// ```
    /// let json = wendle::json::JsonSubscriber::new(std::io::stdout());
    /// assert_eq!(json.dropped(), 0);
    /// ```
    pub fn new<W: Write + Send + 'static>(writer: W) -> Self {
        JsonSubscriber::default().with_sink(Sink::new(writer))
    }

    /// Creates (or truncates) the file at `path` and writes to it through a buffer.
    ///
    /// ```
    /// assert!(wendle::json::JsonSubscriber::create("/nonexistent-dir/log.jsonl").is_err());
    /// ```
    pub fn create(path: impl AsRef<Path>) -> io::Result<Self> {
        let file = File::create(path)?;
        Ok(JsonSubscriber::new(BufWriter::with_capacity(1 << 16, file)))
    }

    /// Sets the levels by target (clones share the writer, each has its own filter).
    ///
    /// ```
    /// use wendle::{json::JsonSubscriber, subscriber, level_enabled, Level};
    ///
    /// let json = JsonSubscriber::new(std::io::sink()).with_filter("warn,app=debug".parse().unwrap());
    /// subscriber::with_default(json, || {
    ///     assert!(level_enabled!(Level::DEBUG));
    ///     assert!(!level_enabled!(Level::TRACE));
    /// });
    /// ```
    pub fn with_filter(mut self, filter: Filter) -> Self {
        self.filter = filter;
        self
    }

    /// Sets one level for every target.
    pub fn with_max_level(self, filter: LevelFilter) -> Self {
        self.with_filter(Filter::new(filter))
    }

    /// Writes to `sink`.
    pub fn with_sink(mut self, sink: Sink) -> Self {
        self.sink = sink;
        self
    }

    /// Where the output writes.
    pub fn sink(&self) -> &Sink {
        &self.sink
    }

    /// Flushes the writer.
    ///
    /// ```
    /// let json = wendle::json::JsonSubscriber::new(Vec::new());
    /// json.flush().unwrap();
    /// ```
    pub fn flush(&self) -> io::Result<()> {
        self.sink.flush()
    }

    /// How many lines were lost: the writer failed or panicked, or a field value's formatting
    /// panicked.
    ///
    /// ```
    /// use std::io;
    /// use wendle::{event, json::JsonSubscriber, subscriber, Level};
    ///
    /// struct Full;
    /// impl io::Write for Full {
    ///     fn write(&mut self, _: &[u8]) -> io::Result<usize> { Err(io::ErrorKind::StorageFull.into()) }
    ///     fn flush(&mut self) -> io::Result<()> { Ok(()) }
    /// }
    ///
    /// let json = JsonSubscriber::new(Full);
    /// subscriber::with_default(json.clone(), || {
    ///     event!(target: "app", Level::INFO, lost = 1);
    ///     event!(target: "app", Level::INFO, lost = 2);
    /// });
    /// assert_eq!(json.dropped(), 2);
    /// ```
    pub fn dropped(&self) -> u64 {
        self.sink.dropped()
    }

    /// Starts a line: `{"timestamp":…,"level":…,"target":…,"kind":…`.
    fn start_line(line: &mut String, level: Level, target: &str, kind: &str) {
        line.push_str("{\"timestamp\":\"");
        time::write_rfc3339(line, SystemTime::now());
        line.push_str("\",\"level\":\"");
        line.push_str(level.as_str());
        line.push_str("\",\"target\":");
        json_text::push_str(line, target);
        line.push_str(",\"kind\":\"");
        line.push_str(kind);
        line.push('"');
    }

    /// Appends `,"spans":[…]}` and the newline, and writes the line.
    fn finish_line(&self, mut line: String, innermost: Option<&SpanData>) {
        line.push_str(",\"spans\":[");
        self.push_span_list(&mut line, innermost);
        line.push_str("]}\n");
        self.sink.write_line(line.as_bytes());
    }

    /// Whether this output took `span`: in a stack, the spans around one it took may be spans
    /// its filter left out.
    fn took(&self, span: &SpanData) -> bool {
        self.filter.allows(span.metadata().target(), span.metadata().level())
    }

    /// Appends the spans this output took from the outermost to `innermost`, comma-separated.
    fn push_span_list(&self, out: &mut String, innermost: Option<&SpanData>) {
        let mut chain = Vec::new();
        chain.extend(innermost.into_iter().flat_map(SpanData::scope).filter(|s| self.took(s)));
        for (i, span) in chain.iter().rev().enumerate() {
            if i > 0 {
                out.push(',');
            }
            let _ = write!(out, "{{\"id\":{},\"name\":", span.id().into_u64());
            json_text::push_str(out, span.metadata().name());
            out.push_str(",\"target\":");
            json_text::push_str(out, span.metadata().target());
            out.push_str(",\"fields\":");
            span.with_fields(|fields| json_text::push_owned_object(out, fields));
            out.push('}');
        }
    }

    fn closing_line(&self, span: &SpanData, timings: Option<Timings>) {
        let metadata = span.metadata();
        let mut line = String::with_capacity(256);
        Self::start_line(&mut line, metadata.level(), metadata.target(), "close");
        line.push_str(",\"span\":");
        json_text::push_str(&mut line, metadata.name());
        let _ = write!(line, ",\"id\":{},\"fields\":", span.id().into_u64());
        span.with_fields(|fields| json_text::push_owned_object(&mut line, fields));
        if let Some(t) = timings {
            let _ = write!(line, ",\"busy_ns\":{},\"idle_ns\":{}", t.busy.as_nanos(), t.idle.as_nanos());
        }
        self.finish_line(line, span.parent().map(|p| &**p));
    }

    fn event_line(&self, event: &Event<'_>) {
        let parent = event.span.into_iter().flat_map(SpanData::scope).find(|s| self.took(s));
        let mut line = String::with_capacity(256);
        Self::start_line(&mut line, event.metadata.level(), event.metadata.target(), "event");
        if let Some(span) = parent {
            line.push_str(",\"span\":");
            json_text::push_str(&mut line, span.metadata().name());
        }
        line.push_str(",\"fields\":{");
        json_text::push_members(&mut line, event.fields, &mut true);
        line.push('}');
        self.finish_line(line, parent);
    }
}

impl Output for JsonSubscriber {
    fn with_filter(self, filter: Filter) -> Self {
        JsonSubscriber::with_filter(self, filter)
    }
    fn with_sink(self, sink: Sink) -> Self {
        JsonSubscriber::with_sink(self, sink)
    }
    fn sink(&self) -> &Sink {
        &self.sink
    }
}

impl Subscriber for JsonSubscriber {
    fn max_level(&self) -> LevelFilter {
        self.filter.max_level()
    }

    fn max_level_for(&self, target: &str) -> LevelFilter {
        self.filter.level_for(target)
    }

    fn wants_timings(&self) -> bool {
        true
    }

    // The span's record holds everything a line says of it; nothing is kept here.
    fn new_span(&self, _: &NewSpan<'_>) {}

    fn on_close(&self, span: &SpanData, timings: Option<Timings>) {
        output::guarded(&self.sink, || self.closing_line(span, timings));
    }

    fn event(&self, event: &Event<'_>) {
        output::guarded(&self.sink, || self.event_line(event));
    }
}

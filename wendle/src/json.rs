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
//! was created with and those recorded later), and the spans enclosing it in `"spans"`.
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

use crate::field::Field;
use crate::level::{Level, LevelFilter};
use crate::output::{self, LineSink, SpanFields};
use crate::span::Id;
use crate::store::SpanStore;
use crate::subscriber::{Event, NewSpan, Subscriber};
use crate::time;
use std::fmt::Write as _;
use std::io::{self, Write};
use std::sync::Arc;
use std::time::SystemTime;

/// What the subscriber keeps of a live span. A span holds its parent, so the chain of enclosing
/// spans stays readable while a child lives, even when a parent closed first.
struct SpanRecord {
    id: Id,
    name: &'static str,
    target: &'static str,
    level: Level,
    parent: Option<Arc<SpanRecord>>,
    fields: SpanFields,
}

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
pub struct JsonSubscriber {
    inner: Arc<Inner>,
    max_level: LevelFilter,
}

struct Inner {
    sink: LineSink,
    spans: SpanStore<Arc<SpanRecord>>,
}

impl std::fmt::Debug for JsonSubscriber {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.debug_struct("JsonSubscriber")
            .field("max_level", &self.max_level)
            .field("dropped", &self.inner.sink.dropped())
            .finish_non_exhaustive()
    }
}

impl JsonSubscriber {
    /// Writes to `writer`, at `TRACE` and more severe. For a file, pass a
    /// [`BufWriter`](std::io::BufWriter) and call [`flush`](JsonSubscriber::flush) before the
    /// program ends: a global subscriber is never dropped.
    ///
    /// ```
    /// let json = wendle::json::JsonSubscriber::new(std::io::stdout());
    /// assert_eq!(json.dropped(), 0);
    /// ```
    pub fn new<W: Write + Send + 'static>(writer: W) -> Self {
        let inner = Inner { sink: LineSink::new(Box::new(writer)), spans: SpanStore::default() };
        JsonSubscriber { inner: Arc::new(inner), max_level: LevelFilter::TRACE }
    }

    /// Sets the level filter of this handle (clones share the writer, each has its own filter).
    ///
    /// ```
    /// use wendle::{json::JsonSubscriber, subscriber, level_enabled, Level, LevelFilter};
    ///
    /// let json = JsonSubscriber::new(std::io::sink()).with_max_level(LevelFilter::WARN);
    /// subscriber::with_default(json, || {
    ///     assert!(level_enabled!(Level::ERROR));
    ///     assert!(!level_enabled!(Level::INFO));
    /// });
    /// ```
    pub fn with_max_level(mut self, filter: LevelFilter) -> Self {
        self.max_level = filter;
        self
    }

    /// Flushes the writer.
    ///
    /// ```
    /// let json = wendle::json::JsonSubscriber::new(Vec::new());
    /// json.flush().unwrap();
    /// ```
    pub fn flush(&self) -> io::Result<()> {
        self.inner.sink.flush()
    }

    /// How many lines the writer failed to take (it returned an error or panicked).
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
        self.inner.sink.dropped()
    }

    /// Starts a line: `{"timestamp":…,"level":…,"target":…,"kind":…`.
    fn start_line(line: &mut String, level: Level, target: &str, kind: &str) {
        line.push_str("{\"timestamp\":\"");
        time::write_rfc3339(line, SystemTime::now());
        line.push_str("\",\"level\":\"");
        line.push_str(level.as_str());
        line.push_str("\",\"target\":");
        output::push_str(line, target);
        line.push_str(",\"kind\":\"");
        line.push_str(kind);
        line.push('"');
    }

    /// Appends `,"spans":[…]}` and the newline, and writes the line.
    fn finish_line(&self, mut line: String, innermost: Option<&Arc<SpanRecord>>) {
        line.push_str(",\"spans\":[");
        push_span_list(&mut line, innermost);
        line.push_str("]}\n");
        self.inner.sink.write(line.as_bytes());
    }
}

/// Appends the spans from the outermost to `innermost`, comma-separated.
fn push_span_list(out: &mut String, innermost: Option<&Arc<SpanRecord>>) {
    let ancestors = || std::iter::successors(innermost, |span| span.parent.as_ref());
    let mut chain = Vec::with_capacity(ancestors().count());
    chain.extend(ancestors());
    for (i, span) in chain.iter().rev().enumerate() {
        if i > 0 {
            out.push(',');
        }
        let _ = write!(out, "{{\"id\":{},\"name\":", span.id.into_u64());
        output::push_str(out, span.name);
        out.push_str(",\"target\":");
        output::push_str(out, span.target);
        out.push_str(",\"fields\":");
        span.fields.push_object(out);
        out.push('}');
    }
}

impl Subscriber for JsonSubscriber {
    fn max_level(&self) -> LevelFilter {
        self.max_level
    }

    fn new_span(&self, span: &NewSpan<'_>) {
        let fields = SpanFields::new(span.fields);
        let record = SpanRecord {
            id: span.id,
            name: span.metadata.name(),
            target: span.metadata.target(),
            level: span.metadata.level(),
            parent: span.parent.and_then(|p| self.inner.spans.get(p)),
            fields,
        };
        self.inner.spans.insert(span.id, Arc::new(record));
    }

    fn record(&self, id: Id, fields: &[Field<'_>]) {
        if let Some(span) = self.inner.spans.get(id) {
            span.fields.record(fields);
        }
    }

    fn close(&self, id: Id) {
        let Some(span) = self.inner.spans.remove(id) else {
            return;
        };
        let mut line = String::with_capacity(256);
        Self::start_line(&mut line, span.level, span.target, "close");
        line.push_str(",\"span\":");
        output::push_str(&mut line, span.name);
        let _ = write!(line, ",\"id\":{},\"fields\":", id.into_u64());
        span.fields.push_object(&mut line);
        self.finish_line(line, span.parent.as_ref());
    }

    fn event(&self, event: &Event<'_>) {
        let parent = event.parent.and_then(|p| self.inner.spans.get(p));
        let mut line = String::with_capacity(256);
        Self::start_line(&mut line, event.metadata.level(), event.metadata.target(), "event");
        if let Some(span) = &parent {
            line.push_str(",\"span\":");
            output::push_str(&mut line, span.name);
        }
        line.push_str(",\"fields\":{");
        output::push_members(&mut line, event.fields, &mut true);
        line.push('}');
        self.finish_line(line, parent.as_ref());
    }
}

impl Drop for Inner {
    fn drop(&mut self) {
        let _ = self.sink.flush();
    }
}

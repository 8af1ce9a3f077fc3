//! A trace file that viewers draw: the Trace Event Format, which Perfetto, Chrome's trace viewer
//! (`about://tracing`) and speedscope open.
//!
//! The file is a JSON array of events, one per line, written as the program runs:
//!
//! - Each thread is a track (`tid`), named after the thread (a `thread_name` metadata event);
//!   the process is named after the program (`process_name`).
//! - Every time a span is entered on a thread, a slice opens on that thread's track (`B`) and it
//!   closes when the span is left (`E`), with the span's fields as `args` and its target as
//!   `cat`. A plain function's span is one slice; an `async` span gets one slice per poll, on the
//!   track of the thread that polled it.
//! - A span entered other than exactly once (a future polled several times, perhaps on several
//!   threads, or a span never entered) is also drawn as one async slice (`b`/`e`, with the span
//!   id as `id`) from its creation to its close, so a future that hops threads stays one slice.
//!   It is written when the span closes.
//! - Events are instant events (`i`, scope `t`) on the track of their thread, named by their
//!   `message` field (else `event`), with their fields as `args`.
//!
//! This suits both kinds of viewer: speedscope reads only `B`, `E` and `X` events and draws the
//! per-thread slices, one profile per thread; Perfetto and Chrome's viewer draw those too, and
//! the async slices and the instants besides.
//!
//! On each track the slices nest and the timestamps (microseconds since the writer was made,
//! with nanosecond decimals) strictly increase. When guards are dropped out of order, the slices
//! above the span that is left are closed and opened again, so nesting holds.
//!
//! The closing `]` is written when the writer is dropped. A program that ends without that (a
//! global subscriber is never dropped, and a panic may end the program) still leaves a file that
//! the viewers open, since the format allows the bracket to be missing; what was buffered is
//! written on [`flush`](TraceSubscriber::flush), when a [`FlushGuard`] is dropped, and when a
//! panicking thread leaves its outermost span.

use crate::filter::Filter;
use crate::json_text;
use crate::level::LevelFilter;
use crate::output::{self, Output, Sink};
use crate::record::SpanData;
use crate::subscriber::{Event, NewSpan, Subscriber, Timings};
use std::cell::RefCell;
use std::fmt::Write as _;
use std::fs::File;
use std::io::{self, BufWriter, Write};
use std::path::Path;
use std::sync::{Arc, Once, Weak};
use std::time::Instant;

/// Writes the Trace Event Format: slices per thread, async slices and instant events.
///
/// The writer is a handle: clones share the output, so one clone can be installed as the
/// subscriber and another kept to [`flush`](TraceSubscriber::flush) or to read
/// [`dropped`](TraceSubscriber::dropped). Each record is written whole with one `write_all`; a
/// writer that fails loses the record and the loss is counted, and nothing panics in a span or
/// event callback.
///
/// ```
/// use std::io::Write;
/// use std::sync::{Arc, Mutex};
/// use wendle::trace::TraceSubscriber;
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
/// subscriber::with_default(TraceSubscriber::new(buffer.clone()), || {
///     let s = span!(target: "app", Level::INFO, "load", file = "a.txt");
///     let _g = s.enter();
///     event!(target: "app", Level::INFO, message = "opened");
/// });
/// let text = String::from_utf8(buffer.0.lock().unwrap().clone()).unwrap();
/// let phases: Vec<&str> = text.lines().filter_map(|l| Some(&l[l.find(r#""ph":"#)? + 6..][..1])).collect();
/// assert_eq!(phases, ["M", "M", "B", "i", "E"]);
/// assert!(text.contains(r#""name":"load","cat":"app","args":{"file":"a.txt"}"#));
/// assert!(text.ends_with("]\n"));
/// ```
#[derive(Clone)]
#[must_use = "an output does nothing until it is installed"]
pub struct TraceSubscriber {
    filter: Filter,
    shared: Arc<Shared>,
}

/// The earlier name of [`TraceSubscriber`].
#[doc(hidden)]
pub type TraceWriter = TraceSubscriber;

struct Shared {
    start: Instant,
    pid: u32,
    sink: Sink,
    /// Whether the array's opening and the process's name were written.
    header: Once,
}

/// What the writer keeps of a live span, in the span's extensions.
struct TraceSpan {
    /// Nanoseconds since the writer's start, and the thread, at creation.
    created: u64,
    created_tid: u64,
    enters: u32,
}

/// One thread's track for one writer: where its slices stand.
struct Track {
    writer: Weak<Shared>,
    tid: u64,
    last_ts: u64,
    open: Vec<Arc<SpanData>>,
}

thread_local! {
    static TRACKS: RefCell<Vec<Track>> = const { RefCell::new(Vec::new()) };
}

impl std::fmt::Debug for TraceSubscriber {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.debug_struct("TraceSubscriber")
            .field("filter", &self.filter)
            .field("sink", &self.shared.sink)
            .finish_non_exhaustive()
    }
}

/// Writes to stdout, at every level.
impl Default for TraceSubscriber {
    fn default() -> Self {
        TraceSubscriber {
            filter: Filter::new(LevelFilter::TRACE),
            shared: Arc::new(Shared::new(Sink::shared(io::stdout()))),
        }
    }
}

impl Shared {
    fn new(sink: Sink) -> Shared {
        Shared { start: Instant::now(), pid: std::process::id(), sink, header: Once::new() }
    }

    /// Writes a record, after the array's opening and the process's name if they were not
    /// written yet.
    fn write(&self, line: &[u8]) {
        self.write_header();
        self.sink.write_line(line);
    }

    fn write_header(&self) {
        self.header.call_once(|| {
            let program = std::env::args().next().unwrap_or_default();
            let program = program.rsplit(['/', '\\']).next().unwrap_or("");
            let mut line = String::from("[");
            push_metadata(&mut line, self.pid, 0, "process_name", program);
            self.sink.write_line(line.as_bytes());
        });
    }
}

impl TraceSubscriber {
    /// Writes to `writer`, at every level. The array's opening and the process's name are
    /// written at once.
    ///
    /// ```
    /// let trace = wendle::trace::TraceSubscriber::new(std::io::sink());
    /// assert_eq!(trace.dropped(), 0);
    /// ```
    pub fn new<W: Write + Send + 'static>(writer: W) -> Self {
        let trace = TraceSubscriber::default().with_sink(Sink::new(writer));
        trace.shared.write_header();
        trace
    }

    /// Creates (or truncates) the file at `path` and writes to it through a buffer.
    ///
    /// ```
    /// use wendle::trace::TraceSubscriber;
    ///
    /// assert!(TraceSubscriber::create("/nonexistent-dir/trace.json").is_err());
    /// let path = std::env::temp_dir().join(format!("wendle-doc-{}.json", std::process::id()));
    /// drop(TraceSubscriber::create(&path).unwrap());
    /// let text = std::fs::read_to_string(&path).unwrap();
    /// assert!(text.starts_with("[{") && text.ends_with("]\n"));
    /// # std::fs::remove_file(&path).unwrap();
    /// ```
    pub fn create(path: impl AsRef<Path>) -> io::Result<Self> {
        let file = File::create(path)?;
        Ok(TraceSubscriber::new(BufWriter::with_capacity(1 << 16, file)))
    }

    /// Sets the levels by target (clones share the output, each has its own filter).
    ///
    /// ```
    /// use wendle::trace::TraceSubscriber;
    /// let trace = TraceSubscriber::new(std::io::sink()).with_filter("info,app::db=trace".parse().unwrap());
    /// # let _ = trace;
    /// ```
    pub fn with_filter(mut self, filter: Filter) -> Self {
        self.filter = filter;
        self
    }

    /// Sets one level for every target.
    pub fn with_max_level(self, filter: LevelFilter) -> Self {
        self.with_filter(Filter::new(filter))
    }

    /// Writes to `sink`, as a new trace (the handles cloned before keep the old one).
    pub fn with_sink(mut self, sink: Sink) -> Self {
        self.shared = Arc::new(Shared::new(sink));
        self
    }

    /// Where the output writes.
    pub fn sink(&self) -> &Sink {
        &self.shared.sink
    }

    /// Writes out what is buffered.
    ///
    /// ```
    /// wendle::trace::TraceSubscriber::new(Vec::new()).flush().unwrap();
    /// ```
    pub fn flush(&self) -> io::Result<()> {
        self.shared.sink.flush()
    }

    /// A guard that flushes the output when dropped, also while a panic unwinds: keep it in
    /// `main` when the writer is installed with [`set_global`](crate::subscriber::set_global),
    /// which never drops its subscriber.
    ///
    /// ```
    /// let trace = wendle::trace::TraceSubscriber::new(std::io::sink());
    /// let _flush = trace.flush_guard();
    /// ```
    pub fn flush_guard(&self) -> FlushGuard {
        FlushGuard { shared: self.shared.clone() }
    }

    /// How many records the writer failed to take (it returned an error or panicked).
    ///
    /// ```
    /// use std::io;
    /// use wendle::{span, subscriber, trace::TraceSubscriber, Level};
    ///
    /// struct Broken;
    /// impl io::Write for Broken {
    ///     fn write(&mut self, _: &[u8]) -> io::Result<usize> { Err(io::ErrorKind::BrokenPipe.into()) }
    ///     fn flush(&mut self) -> io::Result<()> { Ok(()) }
    /// }
    ///
    /// let trace = TraceSubscriber::new(Broken);
    /// subscriber::with_default(trace.clone(), || {
    ///     span!(target: "app", Level::INFO, "s").in_scope(|| {});
    /// });
    /// // The header; the thread's name with the slice's begin; the slice's end.
    /// assert_eq!(trace.dropped(), 3);
    /// ```
    pub fn dropped(&self) -> u64 {
        self.shared.sink.dropped()
    }

    fn now(&self) -> u64 {
        self.shared.start.elapsed().as_nanos() as u64
    }

    /// Runs `f` on the calling thread's track for this writer, made (and its thread named in
    /// `line`) on first use, with a timestamp later than any before on the track. Gives `None`
    /// when the thread's tracks are out of reach (during the thread's teardown): the record is
    /// then left out.
    fn on_track<R>(&self, line: &mut String, f: impl FnOnce(&mut Track, u64, &mut String) -> R) -> Option<R> {
        let now = self.now();
        TRACKS
            .try_with(|tracks| {
                let mut tracks = tracks.try_borrow_mut().ok()?;
                let mine = Arc::as_ptr(&self.shared);
                let at = match tracks.iter().position(|t| std::ptr::eq(t.writer.as_ptr(), mine)) {
                    Some(at) => at,
                    None => {
                        tracks.retain(|t| t.writer.strong_count() > 0);
                        let tid = output::thread_number();
                        let thread = std::thread::current();
                        let name = thread.name().map_or_else(|| format!("thread {tid}"), str::to_owned);
                        push_metadata(line, self.shared.pid, tid, "thread_name", &name);
                        tracks.push(Track { writer: Arc::downgrade(&self.shared), tid, last_ts: 0, open: Vec::new() });
                        tracks.len() - 1
                    }
                };
                let track = &mut tracks[at];
                let ts = now.max(track.last_ts + 1);
                track.last_ts = ts;
                Some(f(track, ts, line))
            })
            .ok()
            .flatten()
    }

    /// Appends a `B` or `E` record of `span` on `tid`.
    fn push_slice_edge(&self, line: &mut String, phase: char, tid: u64, ts: u64, span: &SpanData) {
        push_head(line, phase, self.shared.pid, tid, ts);
        line.push_str(",\"name\":");
        json_text::push_str(line, span.metadata().name());
        line.push_str(",\"cat\":");
        json_text::push_str(line, span.metadata().target());
        line.push_str(",\"args\":");
        span.with_fields(|fields| json_text::push_owned_object(line, fields));
        line.push_str("}\n");
    }

    /// The key of this writer's slot in a span's extensions.
    fn key(&self) -> usize {
        Arc::as_ptr(&self.shared) as usize
    }
}

/// Appends `,{"ph":…,"pid":…,"tid":…,"ts":…` (the record's start; `ts` in nanoseconds is
/// written in microseconds).
fn push_head(line: &mut String, phase: char, pid: u32, tid: u64, ts: u64) {
    let _ = write!(line, ",{{\"ph\":\"{phase}\",\"pid\":{pid},\"tid\":{tid},\"ts\":{}.{:03}", ts / 1000, ts % 1000);
}

/// Appends a metadata record naming a process or a thread. The first record of the file has
/// no leading comma; `line` is then `[`.
fn push_metadata(line: &mut String, pid: u32, tid: u64, kind: &str, name: &str) {
    if line != "[" {
        line.push(',');
    }
    let _ = write!(line, "{{\"ph\":\"M\",\"pid\":{pid},\"tid\":{tid},\"name\":\"{kind}\",\"args\":{{\"name\":");
    json_text::push_str(line, name);
    line.push_str("}}\n");
}

impl Output for TraceSubscriber {
    fn with_filter(self, filter: Filter) -> Self {
        TraceSubscriber::with_filter(self, filter)
    }
    fn with_sink(self, sink: Sink) -> Self {
        TraceSubscriber::with_sink(self, sink)
    }
    fn sink(&self) -> &Sink {
        &self.shared.sink
    }
}

impl Subscriber for TraceSubscriber {
    fn max_level(&self) -> LevelFilter {
        self.filter.max_level()
    }

    fn max_level_for(&self, target: &str) -> LevelFilter {
        self.filter.level_for(target)
    }

    fn new_span(&self, span: &NewSpan<'_>) {
        let state = TraceSpan { created: self.now(), created_tid: output::thread_number(), enters: 0 };
        span.span.extensions().insert(self.key(), state);
    }

    fn on_enter(&self, span: &SpanData) {
        if span.extensions().with(self.key(), |t: &mut TraceSpan| t.enters += 1).is_none() {
            return;
        }
        let Some(span) = SpanData::find(span.id()) else { return };
        let mut line = String::with_capacity(160);
        let written = self.on_track(&mut line, |track, ts, line| {
            self.push_slice_edge(line, 'B', track.tid, ts, &span);
            track.open.push(span.clone());
        });
        if written.is_some() {
            self.shared.write(line.as_bytes());
        }
    }

    fn on_exit(&self, span: &SpanData) {
        let id = span.id();
        let mut line = String::with_capacity(160);
        let outermost_left = self.on_track(&mut line, |track, ts, line| {
            let Some(at) = track.open.iter().rposition(|s| s.id() == id) else {
                return false;
            };
            // Close the slices above this one, this one, then open the others again.
            let above: Vec<_> = track.open.drain(at + 1..).collect();
            let left = track.open.pop().expect("the position found above");
            let mut ts = ts;
            for span in above.iter().rev().chain([&left]) {
                self.push_slice_edge(line, 'E', track.tid, ts, span);
                ts += 1;
            }
            for span in above {
                self.push_slice_edge(line, 'B', track.tid, ts, &span);
                ts += 1;
                track.open.push(span);
            }
            track.last_ts = ts - 1;
            track.open.is_empty()
        });
        if !line.is_empty() {
            self.shared.write(line.as_bytes());
        }
        if outermost_left == Some(true) && std::thread::panicking() {
            let _ = self.shared.sink.flush();
        }
    }

    fn on_close(&self, span: &SpanData, _: Option<Timings>) {
        let Some(state) = span.extensions().remove::<TraceSpan>(self.key()) else {
            return;
        };
        if state.enters == 1 {
            return;
        }
        let pid = self.shared.pid;
        let mut line = String::with_capacity(256);
        for (phase, ts) in [('b', state.created), ('e', self.now().max(state.created + 1))] {
            push_head(&mut line, phase, pid, state.created_tid, ts);
            line.push_str(",\"name\":");
            json_text::push_str(&mut line, span.metadata().name());
            line.push_str(",\"cat\":");
            json_text::push_str(&mut line, span.metadata().target());
            let _ = write!(line, ",\"id\":\"{:#x}\"", span.id().into_u64());
            if phase == 'b' {
                line.push_str(",\"args\":");
                span.with_fields(|fields| json_text::push_owned_object(&mut line, fields));
            }
            line.push_str("}\n");
        }
        self.shared.write(line.as_bytes());
    }

    fn event(&self, event: &Event<'_>) {
        // The fields first, outside every lock and borrow: their `Debug` may panic.
        let (args, name) = output::guarded(&self.shared.sink, || {
            let mut args = String::with_capacity(64);
            args.push('{');
            json_text::push_members(&mut args, event.fields, &mut true);
            args.push('}');
            let message = event.fields.iter().find(|f| f.name() == "message" && !f.value().is_empty());
            let mut name = String::with_capacity(64);
            match message {
                Some(field) => json_text::push_display(&mut name, field.value()),
                None => json_text::push_str(&mut name, event.metadata.name()),
            }
            (args, name)
        });
        let mut line = String::with_capacity(160);
        let written = self.on_track(&mut line, |track, ts, line| {
            push_head(line, 'i', self.shared.pid, track.tid, ts);
            line.push_str(",\"s\":\"t\",\"name\":");
            line.push_str(&name);
            line.push_str(",\"cat\":");
            json_text::push_str(line, event.metadata.target());
            line.push_str(",\"args\":");
            line.push_str(&args);
            line.push_str("}\n");
        });
        if written.is_some() {
            self.shared.write(line.as_bytes());
        }
    }
}

/// Flushes a [`TraceSubscriber`]'s output when dropped; made by [`TraceSubscriber::flush_guard`].
///
/// ```
/// let trace = wendle::trace::TraceSubscriber::new(Vec::new());
/// drop(trace.flush_guard());
/// ```
#[must_use = "the output is flushed when the guard is dropped"]
pub struct FlushGuard {
    shared: Arc<Shared>,
}

impl Drop for FlushGuard {
    fn drop(&mut self) {
        let _ = self.shared.sink.flush();
    }
}

impl std::fmt::Debug for FlushGuard {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.write_str("FlushGuard")
    }
}

impl Drop for Shared {
    fn drop(&mut self) {
        if self.header.is_completed() {
            self.sink.write_line(b"]\n");
            let _ = self.sink.flush();
        }
    }
}

//! The default subscriber: readable, indented lines on stderr.
//!
//! Each span prints a line when it is first entered (`-> name fields`) and one when it closes
//! (`<- name`, with the fields recorded in between), each event prints its fields, and everything
//! is indented by how many of the spans it shows are entered on the thread, so the output reads as
//! a tree:
//!
//! ```text
//!  INFO -> handle_request id=7  app::server
//! DEBUG    -> load_user name=ann  app::db
//! DEBUG       return=User { id: 3 }  app::db
//! DEBUG    <- load_user found=true  app::db
//!  WARN    slow=true  app::server
//!  INFO <- handle_request  app::server
//! ```
//!
//! A closing line also tells how long the span was entered and how long it waited
//! (`busy=1.20ms idle=35.0µs`), unless [`FmtSubscriber::with_span_times`] turns that off. Builder
//! options add a timestamp ([`Timestamps`]), the thread's id, the path of spans each line is in
//! ([`FmtSubscriber::with_span_path`]: `request{id=7}:load_user: `), and leave out targets.
//! Thread names are shown from the moment a second thread writes, so that the lines of
//! concurrent requests can be told apart ([`FmtSubscriber::with_thread_names`] decides instead).
//!
//! Levels are coloured, names bold and targets dim when the output is a terminal and the
//! `NO_COLOR` environment variable is not set.
//!
//! Each line is formatted on its own first, in a buffer of the calling thread, and then written
//! with one `write_all`, so lines from different threads never interleave. What the formatter
//! keeps per span lives in a store split by span id, so threads do not wait on each other. A
//! writer that fails, or panics, loses that line: the formatter counts it
//! ([`FmtSubscriber::dropped`]) and goes on.

use crate::field::{Field, OwnedValue, Value};
use crate::filter::Filter;
use crate::level::{Level, LevelFilter};
use crate::output::{self, Output, Sink};
use crate::record::SpanData;
use crate::scratch::{owned_text, with_buffer};
use crate::span;
use crate::subscriber::{self, Event, NewSpan, SetGlobalError, Subscriber, Timings};
use crate::time;
use std::fmt::Write as _;
use std::io::{self, IsTerminal, Write};
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::{Arc, OnceLock};
use std::time::{Instant, SystemTime};

/// Installs a [`FmtSubscriber`] on stderr as the global subscriber, filtered by the directives
/// of the `WENDLE_LEVEL` environment variable (see [`filter`](crate::filter): `debug`,
/// `warn,my_app::db=trace`, ...), `info` when it is unset. Each directive that does not read is
/// reported on stderr once; the others apply.
///
/// # Panics
///
/// When a global subscriber was set before; [`try_init`] reports that instead.
///
/// ```
/// wendle::fmt::init();
/// assert!(wendle::level_enabled!(wendle::Level::INFO) || std::env::var("WENDLE_LEVEL").is_ok());
/// ```
pub fn init() {
    try_init().expect("wendle::fmt::init: a global subscriber was already set");
}

/// Like [`init`], reporting a global subscriber set before as an error.
///
/// ```
/// assert!(wendle::fmt::try_init().is_ok());
/// assert!(wendle::fmt::try_init().is_err());
/// ```
pub fn try_init() -> Result<(), SetGlobalError> {
    let (filter, errors) = Filter::parse(&std::env::var("WENDLE_LEVEL").unwrap_or_default());
    subscriber::set_global(FmtSubscriber::new().with_filter(filter))?;
    for error in errors {
        eprintln!("wendle: WENDLE_LEVEL: ignoring {error}");
    }
    Ok(())
}

/// What starts each line.
///
/// ```
/// use wendle::fmt::{FmtSubscriber, Timestamps};
/// let fmt = FmtSubscriber::new().with_timestamps(Timestamps::Utc);
/// # drop(fmt);
/// ```
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]
pub enum Timestamps {
    /// No timestamp (the default).
    #[default]
    None,
    /// The wall-clock time in UTC, RFC 3339 to the microsecond: `2024-05-01T09:30:00.123456Z`.
    Utc,
    /// Seconds since the formatter was made, to the microsecond: `   1.234567s`.
    Elapsed,
}

/// What the formatter keeps of a span it opened, in the span's extensions.
struct FmtSpan {
    /// The nesting depth the span was first entered at.
    depth: usize,
    /// Fields recorded after the opening line, shown on the closing line.
    late_fields: String,
}

/// Writes spans and events as indented lines.
///
/// ```
/// use std::io::Write;
/// use std::sync::{Arc, Mutex};
/// use wendle::fmt::FmtSubscriber;
/// use wendle::{event, span, subscriber, Level, LevelFilter};
///
/// #[derive(Clone, Default)]
/// struct Buffer(Arc<Mutex<Vec<u8>>>);
/// impl Write for Buffer {
///     fn write(&mut self, b: &[u8]) -> std::io::Result<usize> { self.0.lock().unwrap().write(b) }
///     fn flush(&mut self) -> std::io::Result<()> { Ok(()) }
/// }
///
/// let buffer = Buffer::default();
/// let fmt = FmtSubscriber::new()
///     .with_max_level(LevelFilter::DEBUG)
///     .with_writer(buffer.clone())
///     .with_span_times(false);
/// subscriber::with_default(fmt, || {
///     let s = span!(target: "app", Level::INFO, "add", a = 1u32, b = 2u32);
///     let _g = s.enter();
///     event!(target: "app", Level::DEBUG, return = ?3);
/// });
/// let text = String::from_utf8(buffer.0.lock().unwrap().clone()).unwrap();
/// assert_eq!(text, " INFO -> add a=1 b=2  app\nDEBUG    return=3  app\n INFO <- add  app\n");
/// ```
#[derive(Clone)]
#[must_use = "an output does nothing until it is installed"]
pub struct FmtSubscriber {
    filter: Filter,
    sink: Sink,
    /// Colours: `None` decides by the sink (stderr on a terminal, `NO_COLOR` unset).
    ansi: Option<bool>,
    span_times: bool,
    timestamps: Timestamps,
    /// `None`: thread names once a second thread writes.
    thread_names: Option<bool>,
    thread_ids: bool,
    targets: bool,
    span_path: bool,
    start: Instant,
    shared: Arc<FmtShared>,
}

/// What the clones of one formatter share: which threads wrote; its address keys the
/// formatter's slot in each span's extensions.
#[derive(Default)]
struct FmtShared {
    /// The number of the first thread that wrote a line, then `u64::MAX` once another did.
    writers: AtomicU64,
}

impl Default for FmtSubscriber {
    fn default() -> Self {
        FmtSubscriber::new()
    }
}

impl std::fmt::Debug for FmtSubscriber {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.debug_struct("FmtSubscriber")
            .field("filter", &self.filter)
            .field("sink", &self.sink)
            .field("ansi", &self.ansi)
            .field("span_times", &self.span_times)
            .field("timestamps", &self.timestamps)
            .field("thread_names", &self.thread_names)
            .field("thread_ids", &self.thread_ids)
            .field("targets", &self.targets)
            .field("span_path", &self.span_path)
            .finish_non_exhaustive()
    }
}

impl FmtSubscriber {
    /// Writes to stderr, at `INFO` and more severe, with span times, in colour when stderr is a
    /// terminal and `NO_COLOR` is not set, with thread names once more than one thread writes.
    pub fn new() -> Self {
        FmtSubscriber {
            filter: Filter::default(),
            sink: Sink::stderr(),
            ansi: None,
            span_times: true,
            timestamps: Timestamps::None,
            thread_names: None,
            thread_ids: false,
            targets: true,
            span_path: false,
            start: Instant::now(),
            shared: Arc::default(),
        }
    }

    /// Sets one level for every target.
    pub fn with_max_level(self, filter: LevelFilter) -> Self {
        self.with_filter(Filter::new(filter))
    }

    /// Sets the levels by target.
    ///
    /// ```
    /// use wendle::fmt::FmtSubscriber;
    /// let fmt = FmtSubscriber::new().with_filter("warn,my_app=debug".parse().unwrap());
    /// # drop(fmt);
    /// ```
    pub fn with_filter(mut self, filter: Filter) -> Self {
        self.filter = filter;
        self
    }

    /// Writes to `writer` instead of stderr, without colours unless [`with_ansi`](Self::with_ansi)
    /// says otherwise. The writer is used by one thread at a time, a line per `write_all`.
    pub fn with_writer<W: Write + Send + 'static>(self, writer: W) -> Self {
        self.with_sink(Sink::new(writer))
    }

    /// Writes to `sink` ([`Sink::shared`] for writers that threads share without a lock, such
    /// as `io::stdout()`).
    ///
    /// ```
    /// use wendle::{fmt::FmtSubscriber, output::Sink};
    /// let fmt = FmtSubscriber::new().with_sink(Sink::shared(std::io::stdout()));
    /// # drop(fmt);
    /// ```
    pub fn with_sink(mut self, sink: Sink) -> Self {
        self.sink = sink;
        self
    }

    /// Where the formatter writes: read [`Sink::dropped`] from it, any time.
    pub fn sink(&self) -> &Sink {
        &self.sink
    }

    /// How many lines were lost: the writer failed or panicked, or a field value's formatting
    /// panicked.
    pub fn dropped(&self) -> u64 {
        self.sink.dropped()
    }

    /// Whether each line starts, after the level, with the path of spans it is in, outermost
    /// first, with their fields: `request{id=7}:load_user{name=ann}: `. Off by default (the
    /// indentation tells the nesting on one thread).
    ///
    /// ```
    /// use wendle::fmt::FmtSubscriber;
    /// let fmt = FmtSubscriber::new().with_span_path(true);
    /// # drop(fmt);
    /// ```
    pub fn with_span_path(mut self, on: bool) -> Self {
        self.span_path = on;
        self
    }

    /// Turns colours on or off, whatever the writer.
    ///
    /// ```
    /// use std::io::Write;
    /// use std::sync::{Arc, Mutex};
    /// use wendle::{fmt::FmtSubscriber, info, subscriber};
    ///
    /// #[derive(Clone, Default)]
    /// struct Buffer(Arc<Mutex<Vec<u8>>>);
    /// impl Write for Buffer {
    ///     fn write(&mut self, b: &[u8]) -> std::io::Result<usize> { self.0.lock().unwrap().write(b) }
    ///     fn flush(&mut self) -> std::io::Result<()> { Ok(()) }
    /// }
    ///
    /// let buffer = Buffer::default();
    /// let fmt = FmtSubscriber::new().with_writer(buffer.clone()).with_ansi(true).with_targets(false);
    /// subscriber::with_default(fmt, || info!("in colour"));
    /// assert_eq!(String::from_utf8(buffer.0.lock().unwrap().clone()).unwrap(), "\x1b[32m INFO\x1b[0m in colour\n");
    /// ```
    pub fn with_ansi(mut self, ansi: bool) -> Self {
        self.ansi = Some(ansi);
        self
    }

    /// Whether closing lines tell the span's busy and idle time (on by default).
    pub fn with_span_times(mut self, on: bool) -> Self {
        self.span_times = on;
        self
    }

    /// What timestamp starts each line.
    pub fn with_timestamps(mut self, timestamps: Timestamps) -> Self {
        self.timestamps = timestamps;
        self
    }

    /// Whether each line tells the name of the thread that wrote it (`<unnamed>` for a thread
    /// without one). By default names are shown from the first line that a second thread
    /// writes on, so that the lines of concurrent work can be told apart.
    ///
    /// ```
    /// use std::io::Write;
    /// use std::sync::{Arc, Mutex};
    /// use wendle::{fmt::FmtSubscriber, info, subscriber};
    ///
    /// #[derive(Clone, Default)]
    /// struct Buffer(Arc<Mutex<Vec<u8>>>);
    /// impl Write for Buffer {
    ///     fn write(&mut self, b: &[u8]) -> std::io::Result<usize> { self.0.lock().unwrap().write(b) }
    ///     fn flush(&mut self) -> std::io::Result<()> { Ok(()) }
    /// }
    ///
    /// let buffer = Buffer::default();
    /// let fmt = FmtSubscriber::new().with_writer(buffer.clone()).with_thread_names(true).with_targets(false);
    /// let worker = std::thread::Builder::new().name("worker".into());
    /// worker.spawn(move || subscriber::with_default(fmt, || info!("one thread only"))).unwrap().join().unwrap();
    /// assert_eq!(String::from_utf8(buffer.0.lock().unwrap().clone()).unwrap(), " INFO worker one thread only\n");
    /// ```
    pub fn with_thread_names(mut self, on: bool) -> Self {
        self.thread_names = Some(on);
        self
    }

    /// Whether each line tells the id of the thread that wrote it.
    pub fn with_thread_ids(mut self, on: bool) -> Self {
        self.thread_ids = on;
        self
    }

    /// Whether each line ends with the target (on by default).
    pub fn with_targets(mut self, on: bool) -> Self {
        self.targets = on;
        self
    }

    fn colours(&self) -> bool {
        self.ansi.unwrap_or_else(|| self.sink.is_stderr() && stderr_wants_colours())
    }

    fn paint(&self, out: &mut String, code: &str, text: &str) {
        if self.colours() {
            let _ = write!(out, "\x1b[{code}m{text}\x1b[0m");
        } else {
            out.push_str(text);
        }
    }

    /// Whether this line names its thread: always, never, or once a second thread wrote.
    fn names_thread(&self) -> bool {
        if let Some(on) = self.thread_names {
            return on;
        }
        // A plain load first: once a second thread has written, every line reads the same
        // value and the cache line stays shared; a compare-exchange on each line would take it
        // exclusively from every thread in turn.
        let writers = &self.shared.writers;
        let first = match writers.load(Ordering::Relaxed) {
            u64::MAX => return true,
            0 => {
                let me = output::thread_number();
                match writers.compare_exchange(0, me, Ordering::Relaxed, Ordering::Relaxed) {
                    Ok(_) => return false,
                    Err(first) => first,
                }
            }
            first => first,
        };
        if first == output::thread_number() {
            return false;
        }
        writers.store(u64::MAX, Ordering::Relaxed);
        true
    }

    /// Timestamp, level, thread, indentation, span path: what comes before a line's text.
    fn start_line(&self, out: &mut String, level: Level, depth: usize, path_from: Option<&SpanData>) {
        match self.timestamps {
            Timestamps::None => {}
            Timestamps::Utc => {
                time::write_rfc3339(out, SystemTime::now());
                out.push(' ');
            }
            Timestamps::Elapsed => {
                let _ = write!(out, "{:>11.6}s ", self.start.elapsed().as_secs_f64());
            }
        }
        let code = match level {
            Level::TRACE => "35",
            Level::DEBUG => "34",
            Level::INFO => "32",
            Level::WARN => "33",
            _ => "31",
        };
        let mut name = [0u8; 5];
        let name = format_level(&mut name, level);
        self.paint(out, code, name);
        out.push(' ');
        let names = self.names_thread();
        if names || self.thread_ids {
            let thread = std::thread::current();
            if names {
                out.push_str(thread.name().unwrap_or("<unnamed>"));
                out.push(' ');
            }
            if self.thread_ids {
                let _ = write!(out, "{:?} ", thread.id());
            }
        }
        for _ in 0..depth {
            out.push_str("   ");
        }
        if self.span_path {
            self.push_span_path(out, path_from);
        }
    }

    /// `outer{a=1}:inner: `: the spans this formatter took, from the outermost to `innermost`.
    fn push_span_path(&self, out: &mut String, innermost: Option<&SpanData>) {
        let mut chain = Vec::new();
        chain.extend(innermost.into_iter().flat_map(SpanData::scope).filter(|s| self.took(s)));
        for span in chain.iter().rev() {
            self.paint(out, "1", span.metadata().name());
            let start = out.len();
            out.push('{');
            span.with_fields(|fields| write_owned_fields(out, fields));
            if out.len() == start + 1 {
                out.truncate(start);
            } else {
                out.remove(start + 1);
                out.push('}');
            }
            out.push(':');
        }
        if !chain.is_empty() {
            out.push(' ');
        }
    }

    /// Whether this formatter took `span`: in a stack, the spans around one it took may be
    /// spans its filter left out.
    fn took(&self, span: &SpanData) -> bool {
        self.filter.allows(span.metadata().target(), span.metadata().level())
    }

    /// The indentation of a line written now on the calling thread: one step under the innermost
    /// entered span this formatter opened. Spans it left out (another part of a stack took them)
    /// and spans of other subscribers do not count.
    fn depth(&self) -> usize {
        span::innermost_entered(|s| s.extensions().with(self.key(), |mine: &mut FmtSpan| mine.depth + 1)).unwrap_or(0)
    }

    /// The key of this formatter's slot in a span's extensions.
    fn key(&self) -> usize {
        Arc::as_ptr(&self.shared) as usize
    }

    /// Formats one line in the calling thread's scratch buffer and writes it. A panic while
    /// the line is made loses the line, counted, and goes on to the caller.
    fn line(
        &self,
        level: Level,
        depth: usize,
        path_from: Option<&SpanData>,
        target: &str,
        text: impl FnOnce(&mut String),
    ) {
        output::guarded(&self.sink, || {
            with_buffer(|line| {
                self.start_line(line, level, depth, path_from);
                text(line);
                if self.targets {
                    line.push_str("  ");
                    self.paint(line, "2", target);
                }
                line.push('\n');
                self.sink.write_line(line.as_bytes());
            })
        });
    }

    fn closing_line(&self, span: &SpanData, timings: Option<Timings>) {
        let Some(mine) = span.extensions().remove::<FmtSpan>(self.key()) else { return };
        let metadata = span.metadata();
        self.line(metadata.level(), mine.depth, span.parent().map(|p| &**p), metadata.target(), |line| {
            line.push_str("<- ");
            self.paint(line, "1", metadata.name());
            line.push_str(&mine.late_fields);
            if let Some(t) = timings.filter(|_| self.span_times) {
                line.push_str(" busy=");
                time::write_duration(line, t.busy);
                line.push_str(" idle=");
                time::write_duration(line, t.idle);
            }
        });
    }
}

/// Whether stderr is a terminal and `NO_COLOR` is unset; asked once.
fn stderr_wants_colours() -> bool {
    static ON: OnceLock<bool> = OnceLock::new();
    *ON.get_or_init(|| io::stderr().is_terminal() && std::env::var_os("NO_COLOR").map_or(true, |v| v.is_empty()))
}

/// The level's name right-aligned in five characters, without going through `format!`.
fn format_level(buf: &mut [u8; 5], level: Level) -> &str {
    let name = level.as_str().as_bytes();
    buf.fill(b' ');
    buf[5 - name.len()..].copy_from_slice(name);
    std::str::from_utf8(buf).unwrap_or("")
}

fn write_value(out: &mut String, value: Value<'_>) {
    let _ = write!(out, "{value}");
}

fn write_owned_fields(out: &mut String, fields: &[(&'static str, OwnedValue)]) {
    for (name, value) in fields.iter().filter(|(_, v)| !v.is_empty()) {
        let _ = write!(out, " {name}={value}");
    }
}

fn write_fields(out: &mut String, fields: &[Field<'_>]) {
    for field in fields.iter().filter(|f| !f.value().is_empty()) {
        let _ = write!(out, " {}=", field.name());
        write_value(out, field.value());
    }
}

impl Output for FmtSubscriber {
    fn with_filter(self, filter: Filter) -> Self {
        FmtSubscriber::with_filter(self, filter)
    }
    fn with_sink(self, sink: Sink) -> Self {
        FmtSubscriber::with_sink(self, sink)
    }
    fn sink(&self) -> &Sink {
        &self.sink
    }
}

impl Subscriber for FmtSubscriber {
    fn max_level(&self) -> LevelFilter {
        self.filter.max_level()
    }

    fn max_level_for(&self, target: &str) -> LevelFilter {
        self.filter.level_for(target)
    }

    fn wants_timings(&self) -> bool {
        self.span_times
    }

    // The span's record holds its name and fields; the opening line is written when it is
    // first entered.
    fn new_span(&self, _: &NewSpan<'_>) {}

    fn on_record(&self, span: &SpanData, fields: &[Field<'_>]) {
        // Only fields recorded after the opening line are kept, for the closing one. Formatted
        // before the extensions are touched: a value whose formatting panics leaves them as
        // they were.
        if span.extensions().with(self.key(), |_: &mut FmtSpan| ()).is_none() {
            return;
        }
        let text = owned_text(|out| write_fields(out, fields));
        span.extensions().with(self.key(), |mine: &mut FmtSpan| mine.late_fields.push_str(&text));
    }

    fn on_enter(&self, span: &SpanData) {
        // Only the first enter opens the span.
        let depth = self.depth();
        if !span.extensions().insert_new(self.key(), FmtSpan { depth, late_fields: String::new() }) {
            return;
        }
        let metadata = span.metadata();
        self.line(metadata.level(), depth, span.parent().map(|p| &**p), metadata.target(), |line| {
            line.push_str("-> ");
            self.paint(line, "1", metadata.name());
            span.with_fields(|fields| write_owned_fields(line, fields));
        });
    }

    fn on_close(&self, span: &SpanData, timings: Option<Timings>) {
        self.closing_line(span, timings);
    }

    fn event(&self, event: &Event<'_>) {
        let mut message = None;
        self.line(event.metadata.level(), self.depth(), event.span, event.metadata.target(), |line| {
            let start = line.len();
            for field in event.fields.iter().filter(|f| !f.value().is_empty()) {
                if field.name() == "message" && message.is_none() {
                    message = Some(field.value());
                } else {
                    let _ = write!(line, " {}=", field.name());
                    write_value(line, field.value());
                }
            }
            match message {
                Some(m) => {
                    let rest = line.split_off(start);
                    write_value(line, m);
                    line.push_str(&rest);
                }
                None => {
                    if line[start..].starts_with(' ') {
                        line.remove(start);
                    }
                }
            }
        });
    }
}

//! The default subscriber: readable, indented lines on stderr.
//!
//! Each span prints a line when it is first entered (`-> name fields`) and one when it closes
//! (`<- name`, with the fields recorded in between), each event prints its fields, and everything is indented by how many spans are
//! entered on the thread, so the output reads as a tree:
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
//! options add a timestamp ([`Timestamps`]), the thread's name or id, and leave out targets.
//!
//! Levels are coloured, names bold and targets dim when the output is a terminal and the
//! `NO_COLOR` environment variable is not set.
//!
//! Each line is formatted on its own first, in a buffer of the calling thread, and then written
//! with one `write_all`, so lines from different threads never interleave. What the formatter
//! keeps per span lives in a store split by span id, so threads do not wait on each other. A
//! writer that fails, or panics, loses that line: the formatter counts it
//! ([`FmtSubscriber::dropped_lines`]) and goes on.

use crate::field::{Field, Value};
use crate::filter::Filter;
use crate::level::{Level, LevelFilter};
use crate::metadata::Id;
use crate::scratch::{owned_text, with_buffer};
use crate::span;
use crate::store::SpanStore;
use crate::subscriber::{self, Event, NewSpan, SetGlobalError, Subscriber, Timings};
use crate::time;
use std::fmt::Write as _;
use std::io::{self, IsTerminal, Write};
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::sync::atomic::{AtomicU64, Ordering};
use std::sync::{Arc, Mutex};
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

/// A count of the lines a formatter could not write, shared with it: read it any time, also
/// after the formatter was installed.
///
/// ```
/// use std::io;
/// use wendle::fmt::FmtSubscriber;
/// use wendle::{event, subscriber, Level};
///
/// struct Broken;
/// impl io::Write for Broken {
///     fn write(&mut self, _: &[u8]) -> io::Result<usize> { Err(io::ErrorKind::BrokenPipe.into()) }
///     fn flush(&mut self) -> io::Result<()> { Ok(()) }
/// }
///
/// let fmt = FmtSubscriber::new().with_writer(Broken);
/// let dropped = fmt.dropped_lines();
/// subscriber::with_default(fmt, || event!(target: "app", Level::WARN, lost = true));
/// assert_eq!(dropped.get(), 1);
/// ```
#[derive(Clone, Debug, Default)]
pub struct DroppedLines(Arc<AtomicU64>);

impl DroppedLines {
    /// How many lines were lost so far.
    pub fn get(&self) -> u64 {
        self.0.load(Ordering::Relaxed)
    }
}

/// Where lines go: one call per whole line.
trait LineWriter: Send + Sync {
    fn write_line(&self, line: &[u8]) -> io::Result<()>;
}

/// A writer used through `&mut`: one line at a time, under its lock.
struct Locked<W>(Mutex<W>);

impl<W: Write + Send> LineWriter for Locked<W> {
    fn write_line(&self, line: &[u8]) -> io::Result<()> {
        self.0.lock().unwrap_or_else(|poisoned| poisoned.into_inner()).write_all(line)
    }
}

/// A writer that threads share through `&W` and whose `write_all` keeps a line whole.
struct Shared<W>(W);

impl<W: Send + Sync> LineWriter for Shared<W>
where
    for<'a> &'a W: Write,
{
    fn write_line(&self, line: &[u8]) -> io::Result<()> {
        (&self.0).write_all(line)
    }
}

struct SpanInfo {
    name: &'static str,
    target: &'static str,
    level: Level,
    fields: String,
    /// Fields recorded after the span was first entered, shown when it closes.
    late_fields: String,
    /// Set when the span is first entered: the nesting depth it was entered at.
    depth: Option<usize>,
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
pub struct FmtSubscriber {
    filter: Filter,
    ansi: bool,
    span_times: bool,
    timestamps: Timestamps,
    thread_names: bool,
    thread_ids: bool,
    targets: bool,
    start: Instant,
    out: Box<dyn LineWriter>,
    dropped: DroppedLines,
    spans: SpanStore<SpanInfo>,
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
            .field("ansi", &self.ansi)
            .field("span_times", &self.span_times)
            .field("timestamps", &self.timestamps)
            .field("thread_names", &self.thread_names)
            .field("thread_ids", &self.thread_ids)
            .field("targets", &self.targets)
            .finish_non_exhaustive()
    }
}

impl FmtSubscriber {
    /// Writes to stderr, at `INFO` and more severe, with span times, in colour when stderr is a
    /// terminal and `NO_COLOR` is not set.
    pub fn new() -> Self {
        let ansi = io::stderr().is_terminal() && std::env::var_os("NO_COLOR").map_or(true, |v| v.is_empty());
        FmtSubscriber {
            filter: Filter::default(),
            ansi,
            span_times: true,
            timestamps: Timestamps::None,
            thread_names: false,
            thread_ids: false,
            targets: true,
            start: Instant::now(),
            out: Box::new(Shared(io::stderr())),
            dropped: DroppedLines::default(),
            spans: SpanStore::default(),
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

    /// Writes to `writer` instead of stderr, without colours. The writer is used by one thread
    /// at a time, a line per `write_all`.
    pub fn with_writer<W: Write + Send + 'static>(mut self, writer: W) -> Self {
        self.out = Box::new(Locked(Mutex::new(writer)));
        self.ansi = false;
        self
    }

    /// Writes to `writer`, shared by every thread through `&W` with no lock of the formatter's:
    /// for writers whose `write_all` on a shared handle keeps a line whole, such as
    /// `io::stderr()` (the default), `io::stdout()` and `io::sink()`. No colours.
    ///
    /// ```
    /// use wendle::fmt::FmtSubscriber;
    /// let fmt = FmtSubscriber::new().with_shared_writer(std::io::stdout());
    /// # drop(fmt);
    /// ```
    pub fn with_shared_writer<W>(mut self, writer: W) -> Self
    where
        W: Send + Sync + 'static,
        for<'a> &'a W: Write,
    {
        self.out = Box::new(Shared(writer));
        self.ansi = false;
        self
    }

    /// Turns colours on or off.
    pub fn with_ansi(mut self, ansi: bool) -> Self {
        self.ansi = ansi;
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
    /// without one).
    pub fn with_thread_names(mut self, on: bool) -> Self {
        self.thread_names = on;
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

    /// The count of lines lost to a writer that failed.
    pub fn dropped_lines(&self) -> DroppedLines {
        self.dropped.clone()
    }

    fn paint(&self, out: &mut String, code: &str, text: &str) {
        if self.ansi {
            let _ = write!(out, "\x1b[{code}m{text}\x1b[0m");
        } else {
            out.push_str(text);
        }
    }

    /// Timestamp, level, thread, indentation: what comes before a line's text.
    fn start_line(&self, out: &mut String, level: Level, depth: usize) {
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
        if self.thread_names || self.thread_ids {
            let thread = std::thread::current();
            if self.thread_names {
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
    }

    /// Formats one line in the calling thread's scratch buffer and writes it.
    fn line(&self, level: Level, depth: usize, target: &str, text: impl FnOnce(&mut String)) {
        with_buffer(|line| {
            self.start_line(line, level, depth);
            text(line);
            if self.targets {
                line.push_str("  ");
                self.paint(line, "2", target);
            }
            line.push('\n');
            self.write(line.as_bytes());
        });
    }

    fn write(&self, line: &[u8]) {
        // A writer that panics loses its line like one that fails; the span callback goes on.
        let written = catch_unwind(AssertUnwindSafe(|| self.out.write_line(line)));
        if !matches!(written, Ok(Ok(()))) {
            self.dropped.0.fetch_add(1, Ordering::Relaxed);
        }
    }

    fn closing_line(&self, id: Id, timings: Option<Timings>) {
        let Some(info) = self.spans.remove(id) else { return };
        let Some(depth) = info.depth else { return };
        self.line(info.level, depth, info.target, |line| {
            line.push_str("<- ");
            self.paint(line, "1", info.name);
            line.push_str(&info.late_fields);
            if let Some(t) = timings.filter(|_| self.span_times) {
                line.push_str(" busy=");
                time::write_duration(line, t.busy);
                line.push_str(" idle=");
                time::write_duration(line, t.idle);
            }
        });
    }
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

fn write_fields(out: &mut String, fields: &[Field<'_>]) {
    for field in fields.iter().filter(|f| !f.value().is_empty()) {
        let _ = write!(out, " {}=", field.name());
        write_value(out, field.value());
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

    fn new_span(&self, span: &NewSpan<'_>) {
        let fields = owned_text(|out| write_fields(out, span.fields));
        let info = SpanInfo {
            name: span.metadata.name(),
            target: span.metadata.target(),
            level: span.metadata.level(),
            fields,
            late_fields: String::new(),
            depth: None,
        };
        self.spans.insert(span.id, info);
    }

    fn record(&self, id: Id, fields: &[Field<'_>]) {
        // Formatted before the store is touched: a value whose formatting panics leaves it as it was.
        let text = owned_text(|out| write_fields(out, fields));
        self.spans.with(id, |info| {
            let out = if info.depth.is_some() { &mut info.late_fields } else { &mut info.fields };
            out.push_str(&text);
        });
    }

    fn enter(&self, id: Id) {
        let depth = span::depth();
        with_buffer(|line| {
            let first = self.spans.with(id, |info| {
                if info.depth.is_some() {
                    return None;
                }
                info.depth = Some(depth);
                self.start_line(line, info.level, depth);
                line.push_str("-> ");
                self.paint(line, "1", info.name);
                line.push_str(&info.fields);
                Some(info.target)
            });
            if let Some(Some(target)) = first {
                if self.targets {
                    line.push_str("  ");
                    self.paint(line, "2", target);
                }
                line.push('\n');
                self.write(line.as_bytes());
            }
        });
    }

    fn close(&self, id: Id) {
        self.closing_line(id, None);
    }

    fn timed_close(&self, id: Id, timings: Timings) {
        self.closing_line(id, Some(timings));
    }

    fn event(&self, event: &Event<'_>) {
        let mut message = None;
        self.line(event.metadata.level(), span::depth(), event.metadata.target(), |line| {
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

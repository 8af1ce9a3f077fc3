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
//! Levels are coloured, names bold and targets dim when the output is a terminal and the
//! `NO_COLOR` environment variable is not set.

use crate::field::{Field, Value};
use crate::level::{Level, LevelFilter};
use crate::metadata::Id;
use crate::span;
use crate::subscriber::{self, Event, NewSpan, SetGlobalError, Subscriber};
use std::collections::HashMap;
use std::fmt::Write as _;
use std::io::{self, IsTerminal, Write};
use std::sync::{Mutex, MutexGuard};
use std::time::{Duration, Instant};

/// Installs a [`FmtSubscriber`] on stderr as the global subscriber, with the level filter read
/// from the `WENDLE_LEVEL` environment variable (`trace`, `debug`, `info`, `warn`, `error`,
/// `off`), `INFO` when it is unset or unreadable.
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
    let level = std::env::var("WENDLE_LEVEL").ok().and_then(|v| v.parse().ok()).unwrap_or(LevelFilter::INFO);
    subscriber::set_global(FmtSubscriber::new().with_max_level(level))
}

struct SpanInfo {
    name: &'static str,
    target: &'static str,
    level: Level,
    fields: String,
    /// Fields recorded after the span was first entered, shown when it closes.
    late_fields: String,
    /// Set when the span is first entered: the nesting depth it was entered at and when.
    entered: Option<(usize, Instant)>,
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
/// let fmt = FmtSubscriber::new().with_max_level(LevelFilter::DEBUG).with_writer(buffer.clone());
/// subscriber::with_default(fmt, || {
///     let s = span!(target: "app", Level::INFO, "add", a = 1u32, b = 2u32);
///     let _g = s.enter();
///     event!(target: "app", Level::DEBUG, return = ?3);
/// });
/// let text = String::from_utf8(buffer.0.lock().unwrap().clone()).unwrap();
/// assert_eq!(text, " INFO -> add a=1 b=2  app\nDEBUG    return=3  app\n INFO <- add  app\n");
/// ```
pub struct FmtSubscriber {
    max_level: LevelFilter,
    ansi: bool,
    span_times: bool,
    out: Mutex<Box<dyn Write + Send>>,
    spans: Mutex<HashMap<Id, SpanInfo>>,
}

impl Default for FmtSubscriber {
    fn default() -> Self {
        FmtSubscriber::new()
    }
}

impl std::fmt::Debug for FmtSubscriber {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.debug_struct("FmtSubscriber")
            .field("max_level", &self.max_level)
            .field("ansi", &self.ansi)
            .field("span_times", &self.span_times)
            .finish_non_exhaustive()
    }
}

impl FmtSubscriber {
    /// Writes to stderr, at `INFO` and more severe, in colour when stderr is a terminal.
    pub fn new() -> Self {
        let ansi = io::stderr().is_terminal() && std::env::var_os("NO_COLOR").is_none_or(|v| v.is_empty());
        FmtSubscriber {
            max_level: LevelFilter::INFO,
            ansi,
            span_times: false,
            out: Mutex::new(Box::new(io::stderr())),
            spans: Mutex::new(HashMap::new()),
        }
    }

    /// Sets the level filter.
    pub fn with_max_level(mut self, filter: LevelFilter) -> Self {
        self.max_level = filter;
        self
    }

    /// Writes to `writer` instead of stderr, without colours.
    pub fn with_writer<W: Write + Send + 'static>(mut self, writer: W) -> Self {
        self.out = Mutex::new(Box::new(writer));
        self.ansi = false;
        self
    }

    /// Turns colours on or off.
    pub fn with_ansi(mut self, ansi: bool) -> Self {
        self.ansi = ansi;
        self
    }

    /// Adds to each closing line the time since the span was first entered.
    pub fn with_span_times(mut self, on: bool) -> Self {
        self.span_times = on;
        self
    }

    fn spans(&self) -> MutexGuard<'_, HashMap<Id, SpanInfo>> {
        self.spans.lock().unwrap_or_else(|p| p.into_inner())
    }

    fn paint(&self, out: &mut String, code: &str, text: &str) {
        if self.ansi {
            let _ = write!(out, "\x1b[{code}m{text}\x1b[0m");
        } else {
            out.push_str(text);
        }
    }

    fn level_prefix(&self, out: &mut String, level: Level) {
        let code = match level {
            Level::TRACE => "35",
            Level::DEBUG => "34",
            Level::INFO => "32",
            Level::WARN => "33",
            _ => "31",
        };
        self.paint(out, code, &format!("{:>5}", level.as_str()));
        out.push(' ');
    }

    fn finish_line(&self, mut line: String, target: &str) {
        line.push_str("  ");
        self.paint(&mut line, "2", target);
        line.push('\n');
        let mut out = self.out.lock().unwrap_or_else(|p| p.into_inner());
        let _ = out.write_all(line.as_bytes());
    }
}

fn indent(out: &mut String, depth: usize) {
    for _ in 0..depth {
        out.push_str("   ");
    }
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

fn format_duration(d: Duration) -> String {
    let us = d.as_micros();
    if us < 1_000 {
        format!("{us}µs")
    } else if us < 1_000_000 {
        format!("{:.2}ms", d.as_secs_f64() * 1e3)
    } else {
        format!("{:.2}s", d.as_secs_f64())
    }
}

impl Subscriber for FmtSubscriber {
    fn max_level(&self) -> LevelFilter {
        self.max_level
    }

    fn new_span(&self, span: &NewSpan<'_>) {
        let mut fields = String::new();
        write_fields(&mut fields, span.fields);
        let info = SpanInfo {
            name: span.metadata.name(),
            target: span.metadata.target(),
            level: span.metadata.level(),
            fields,
            late_fields: String::new(),
            entered: None,
        };
        self.spans().insert(span.id, info);
    }

    fn record(&self, id: Id, fields: &[Field<'_>]) {
        if let Some(info) = self.spans().get_mut(&id) {
            let out = if info.entered.is_some() { &mut info.late_fields } else { &mut info.fields };
            write_fields(out, fields);
        }
    }

    fn enter(&self, id: Id) {
        let depth = span::depth();
        let mut line = String::new();
        let target = {
            let mut spans = self.spans();
            let Some(info) = spans.get_mut(&id) else { return };
            if info.entered.is_some() {
                return;
            }
            info.entered = Some((depth, Instant::now()));
            self.level_prefix(&mut line, info.level);
            indent(&mut line, depth);
            line.push_str("-> ");
            self.paint(&mut line, "1", info.name);
            line.push_str(&info.fields);
            info.target
        };
        self.finish_line(line, target);
    }

    fn close(&self, id: Id) {
        let Some(info) = self.spans().remove(&id) else { return };
        let Some((depth, since)) = info.entered else { return };
        let mut line = String::new();
        self.level_prefix(&mut line, info.level);
        indent(&mut line, depth);
        line.push_str("<- ");
        self.paint(&mut line, "1", info.name);
        line.push_str(&info.late_fields);
        if self.span_times {
            let _ = write!(line, " {}", format_duration(since.elapsed()));
        }
        self.finish_line(line, info.target);
    }

    fn event(&self, event: &Event<'_>) {
        let mut line = String::new();
        self.level_prefix(&mut line, event.metadata.level());
        indent(&mut line, span::depth());
        let mut rest = String::new();
        let mut message = None;
        for field in event.fields.iter().filter(|f| !f.value().is_empty()) {
            if field.name() == "message" && message.is_none() {
                message = Some(field.value());
            } else {
                let _ = write!(rest, " {}=", field.name());
                write_value(&mut rest, field.value());
            }
        }
        match message {
            Some(m) => {
                write_value(&mut line, m);
                line.push_str(&rest);
            }
            None => line.push_str(rest.trim_start()),
        }
        self.finish_line(line, event.metadata.target());
    }
}

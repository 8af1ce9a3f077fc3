//! The `log` facade, both ways (the cargo feature `log`, on by default).
//!
//! - **Into wendle**: [`init`] installs a `log` logger that turns every record into a wendle
//!   event inside the current span: its target and level, the message as the field `message`,
//!   and `log.module_path`, `log.file` and `log.line` as fields, filtered by the installed
//!   subscriber's filter. It keeps `log`'s maximum level at the most verbose level a wendle
//!   subscriber wants, so that a `log::debug!` that nothing wants stays one check.
//! - **Out of wendle**: while no wendle subscriber is installed, spans (when entered and left)
//!   and events go to the `log` logger the program installed (`env_logger`, ...) as records
//!   with the span's or event's target and level: `-> name fields` on enter, `<- name` on exit,
//!   and an event's message followed by its fields. Only the levels `log::max_level()` lets
//!   through take that path; the others cost one more load on the disabled path, while no global
//!   subscriber is installed.
//!
//! Records that wendle sends to `log` are never fed back in.
//!
//! ```
//! wendle::log::init().unwrap();
//! assert!(wendle::log::init().is_err(), "the first logger stays");
//! let cap = wendle::collector::capture(|| log::warn!(target: "lib", "disk {}% full", 91));
//! let event = &cap.events()[0];
//! assert_eq!((event.target, event.level), ("lib", wendle::Level::WARN));
//! assert_eq!(event.field("message").unwrap().to_string(), "disk 91% full");
//! ```

use crate::field::{AsValue, Field, Value};
use crate::level::{Level, LevelFilter};
use crate::metadata::Metadata;
use crate::output::lock;
use crate::record::SpanData;
use crate::span::Parent;
use crate::subscriber::dispatch::{self, Installed};
use crate::subscriber::{Event, NewSpan, Subscriber};
use std::cell::Cell;
use std::collections::HashSet;
use std::fmt::{self, Write as _};
use std::sync::atomic::{AtomicBool, Ordering};
use std::sync::{Mutex, OnceLock};

/// The error of [`init`]: `log` already had a logger (this bridge or another), which stays.
///
/// ```
/// let _ = wendle::log::init();
/// let err = wendle::log::init().unwrap_err();
/// assert_eq!(err.to_string(), "a `log` logger was already set; it stays in place");
/// ```
#[derive(Clone, Debug, PartialEq, Eq)]
pub struct SetLoggerError(());

impl fmt::Display for SetLoggerError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("a `log` logger was already set; it stays in place")
    }
}

impl std::error::Error for SetLoggerError {}

static BRIDGE: Bridge = Bridge;
static BRIDGE_INSTALLED: AtomicBool = AtomicBool::new(false);

/// Sends the records of the `log` facade into wendle, as events in the current span; see the
/// [module](self). Only the first logger of a process is kept: a second call, or a call after
/// another logger was set, is an error and changes nothing.
///
/// ```
/// use wendle::{collector::Collector, info_span, subscriber, LevelFilter};
///
/// let collector = Collector::new().with_max_level(LevelFilter::DEBUG);
/// subscriber::set_global(collector.clone()).unwrap();
/// wendle::log::init().unwrap();
/// assert_eq!(log::max_level(), log::LevelFilter::Debug, "what the subscriber wants, no more");
///
/// info_span!("request", id = 7).in_scope(|| log::debug!(target: "lib::cache", "miss for {}", "key"));
/// log::trace!("below the filter");
/// let cap = collector.snapshot();
/// let [event] = cap.events() else { panic!("{:?}", cap.events()) };
/// assert_eq!(cap.event_span(event).unwrap().name, "request");
/// assert_eq!((event.target, event.field("message").unwrap().to_string()), ("lib::cache", "miss for key".into()));
/// ```
pub fn init() -> Result<(), SetLoggerError> {
    ::log::set_logger(&BRIDGE).map_err(|_| SetLoggerError(()))?;
    BRIDGE_INSTALLED.store(true, Ordering::Relaxed);
    dispatch::republish_hint();
    Ok(())
}

/// Called when the least severe level any wendle subscriber wants changed: `log` then lets
/// through exactly that, while the bridge is its logger.
pub(crate) fn wendle_levels_changed(most_verbose: LevelFilter) {
    if BRIDGE_INSTALLED.load(Ordering::Relaxed) {
        ::log::set_max_level(to_log_filter(most_verbose));
    }
}

fn to_log_filter(filter: LevelFilter) -> ::log::LevelFilter {
    match filter.min_level() {
        None => ::log::LevelFilter::Off,
        Some(level) => to_log(level).to_level_filter(),
    }
}

fn to_log(level: Level) -> ::log::Level {
    match level {
        Level::TRACE => ::log::Level::Trace,
        Level::DEBUG => ::log::Level::Debug,
        Level::INFO => ::log::Level::Info,
        Level::WARN => ::log::Level::Warn,
        _ => ::log::Level::Error,
    }
}

fn from_log(level: ::log::Level) -> Level {
    match level {
        ::log::Level::Trace => Level::TRACE,
        ::log::Level::Debug => Level::DEBUG,
        ::log::Level::Info => Level::INFO,
        ::log::Level::Warn => Level::WARN,
        ::log::Level::Error => Level::ERROR,
    }
}

thread_local! {
    /// Set while this thread hands a record of wendle's to `log`.
    static SENDING: Cell<bool> = const { Cell::new(false) };
}

/// `log` targets are borrowed for one call, metadata lasts: each distinct target is kept once.
/// Past `MAX_TARGETS` of them (targets are module paths in practice), the rest are `log`.
fn intern(target: &str) -> &'static str {
    thread_local! {
        /// The target this thread interned last: a thread logs with one target many times.
        static LAST: Cell<&'static str> = const { Cell::new("") };
    }
    let last = LAST.try_with(Cell::get).unwrap_or("");
    if !last.is_empty() && last == target {
        return last;
    }
    let kept = intern_shared(target);
    let _ = LAST.try_with(|l| l.set(kept));
    kept
}

fn intern_shared(target: &str) -> &'static str {
    const MAX_TARGETS: usize = 4096;
    static TARGETS: OnceLock<Mutex<HashSet<&'static str>>> = OnceLock::new();
    let mut targets = lock(TARGETS.get_or_init(Mutex::default));
    if let Some(known) = targets.get(target) {
        return known;
    }
    if targets.len() >= MAX_TARGETS {
        return "log";
    }
    let kept: &'static str = Box::leak(target.to_owned().into_boxed_str());
    targets.insert(kept);
    kept
}

struct Bridge;

impl ::log::Log for Bridge {
    fn enabled(&self, metadata: &::log::Metadata<'_>) -> bool {
        let level = from_log(metadata.level());
        dispatch::level_enabled(level)
            && dispatch::current().is_some_and(|d| d.allows(metadata.target(), level))
            && !SENDING.with(Cell::get)
    }

    fn log(&self, record: &::log::Record<'_>) {
        if !self.enabled(record.metadata()) {
            return;
        }
        let target =
            record.module_path_static().filter(|m| *m == record.target()).unwrap_or_else(|| intern(record.target()));
        let metadata = Metadata::new("event", target, from_log(record.level()));
        let line = record.line().map(u64::from);
        let fields = [
            Field::new("message", Value::Display(record.args())),
            Field::new("log.module_path", record.module_path().map_or(Value::Empty, Value::Str)),
            Field::new("log.file", record.file().map_or(Value::Empty, Value::Str)),
            Field::new("log.line", line.as_ref().map_or(Value::Empty, AsValue::as_value)),
        ];
        crate::macro_support::dispatch_event(&metadata, Parent::Current, &fields);
    }

    fn flush(&self) {}
}

/// Whether spans and events of `level` may go to `log`: what `if_log_enabled!` asks, one load.
#[inline(always)]
pub(crate) fn out_enabled(level: Level) -> bool {
    5 - level.rank() as usize <= ::log::max_level() as usize
}

/// Whether the `log` logger wants a record of `target` and `level`, for a thread without a
/// wendle subscriber.
pub(crate) fn out_allows(target: &str, level: Level) -> bool {
    out_enabled(level)
        && !SENDING.with(Cell::get)
        && ::log::logger().enabled(&::log::Metadata::builder().level(to_log(level)).target(target).build())
}

/// The subscriber that stands in while no wendle subscriber is installed.
pub(crate) fn fallback() -> &'static Installed {
    static FALLBACK: OnceLock<Installed> = OnceLock::new();
    FALLBACK.get_or_init(|| Installed::new(Box::new(LogOut)))
}

/// Sends spans and events to the `log` logger; what it says of a span comes from the span's
/// record.
struct LogOut;

fn send(metadata: &Metadata, args: fmt::Arguments<'_>) {
    /// Clears `SENDING` when dropped, also when the logger panics: else the thread's later
    /// spans and events would never reach `log` again.
    struct Sending;
    impl Drop for Sending {
        fn drop(&mut self) {
            let _ = SENDING.try_with(|s| s.set(false));
        }
    }
    let _ = SENDING.try_with(|s| s.set(true));
    let _sending = Sending;
    ::log::logger()
        .log(&::log::Record::builder().args(args).level(to_log(metadata.level())).target(metadata.target()).build());
}

fn push_fields(out: &mut String, fields: &[Field<'_>]) {
    for field in fields.iter().filter(|f| !f.value().is_empty() && f.name() != "message") {
        let _ = write!(out, " {}={}", field.name(), field.value());
    }
}

impl Subscriber for LogOut {
    fn max_level(&self) -> LevelFilter {
        LevelFilter::TRACE
    }

    fn max_level_for(&self, target: &str) -> LevelFilter {
        Level::ALL.into_iter().find(|&l| out_allows(target, l)).map_or(LevelFilter::OFF, LevelFilter::from)
    }

    fn new_span(&self, _: &NewSpan<'_>) {}

    fn on_enter(&self, span: &SpanData) {
        let mut fields = String::new();
        span.with_fields(|all| {
            for (name, value) in all.iter().filter(|(_, v)| !v.is_empty()) {
                let _ = write!(fields, " {name}={value}");
            }
        });
        send(span.metadata(), format_args!("-> {}{fields}", span.metadata().name()));
    }

    fn on_exit(&self, span: &SpanData) {
        send(span.metadata(), format_args!("<- {}", span.metadata().name()));
    }

    fn event(&self, event: &Event<'_>) {
        let mut text = String::new();
        if let Some(message) = event.fields.iter().find(|f| f.name() == "message") {
            let _ = write!(text, "{}", message.value());
        }
        push_fields(&mut text, event.fields);
        send(event.metadata, format_args!("{}", text.trim_start()));
    }
}

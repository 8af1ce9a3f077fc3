//! A subscriber that records everything, for tests.
//!
//! [`capture`] runs a closure with a fresh [`Collector`] as the thread's subscriber and gives
//! back a [`Capture`]: every span (id, name, target, level, fields, parent, causes, how often it
//! was entered and left, whether it closed), every event (level, target, fields, the span it
//! happened in) and the order in which all of it happened. Because the collector is installed
//! for the calling thread only, tests running in parallel never see each other's spans.
//!
//! ```
//! use wendle::collector::{self, OwnedValue};
//! use wendle::{event, span, Level};
//!
//! let cap = collector::capture(|| {
//!     let s = span!(target: "shop", Level::INFO, "checkout", items = 2u8);
//!     let _g = s.enter();
//!     event!(target: "shop", Level::WARN, low_stock = true);
//! });
//! let checkout = cap.span("checkout");
//! assert_eq!(checkout.field("items"), Some(&OwnedValue::U64(2)));
//! assert_eq!((checkout.enters, checkout.exits, checkout.closed), (1, 1, true));
//! assert_eq!(cap.events_in(checkout).len(), 1);
//! assert_eq!(
//!     cap.tree(),
//!     "checkout [INFO shop] items=2\n  event [WARN shop] low_stock=true\n"
//! );
//! ```

use crate::field::Field;
use crate::filter::Filter;
use crate::level::{Level, LevelFilter};
use crate::metadata::Id;
use crate::subscriber::{self, Event, NewSpan, Subscriber, Timings};
use core::fmt;
use std::collections::HashMap;
use std::fmt::Write as _;
use std::sync::{Arc, Mutex, MutexGuard};
use std::time::Duration;

pub use crate::field::OwnedValue;

/// A list of recorded fields, in the order they were written.
pub type Fields = Vec<(&'static str, OwnedValue)>;

fn find<'f>(fields: &'f Fields, name: &str) -> Option<&'f OwnedValue> {
    fields.iter().find(|(n, _)| *n == name).map(|(_, v)| v)
}

fn write_fields(out: &mut String, fields: &Fields) {
    for (name, value) in fields {
        if !value.is_empty() {
            let _ = write!(out, " {name}={value}");
        }
    }
}

/// Everything recorded about one span.
#[derive(Clone, Debug, PartialEq)]
#[non_exhaustive]
pub struct SpanRecord {
    /// The span's id.
    pub id: Id,
    /// The span's name.
    pub name: &'static str,
    /// The span's target.
    pub target: &'static str,
    /// The span's level.
    pub level: Level,
    /// Its fields in the order declared; a later [`Span::record`](crate::Span::record) replaces
    /// the value of a declared field and appends an undeclared one.
    pub fields: Fields,
    /// The parent span; `None` for a root.
    pub parent: Option<Id>,
    /// The spans it follows from, in the order linked.
    pub follows_from: Vec<Id>,
    /// How many times it was entered.
    pub enters: usize,
    /// How many times it was left.
    pub exits: usize,
    /// Whether its last handle was dropped.
    pub closed: bool,
    /// How long it was entered, known once it closed.
    pub busy: Duration,
    /// How long it existed without being entered, known once it closed: an `async fn`'s waiting.
    pub idle: Duration,
    seq: usize,
}

impl SpanRecord {
    /// The value of the field `name`, `None` when there is no such field.
    ///
    /// ```
    /// use wendle::{collector, span, Level};
    /// let cap = collector::capture(|| span!(target: "t", Level::INFO, "s", a = 1u8));
    /// assert_eq!(cap.span("s").field("a").unwrap().to_string(), "1");
    /// assert_eq!(cap.span("s").field("b"), None);
    /// ```
    pub fn field(&self, name: &str) -> Option<&OwnedValue> {
        find(&self.fields, name)
    }

    /// The names of its fields, in order.
    ///
    /// ```
    /// use wendle::{collector, field::Empty, span, Level};
    /// let cap = collector::capture(|| span!(target: "t", Level::INFO, "s", b = 1u8, a = Empty));
    /// assert_eq!(cap.span("s").field_names(), ["b", "a"]);
    /// ```
    pub fn field_names(&self) -> Vec<&'static str> {
        self.fields.iter().map(|(n, _)| *n).collect()
    }

    /// The fields that have a value, as `name=value` separated by spaces.
    ///
    /// ```
    /// use wendle::{collector, field::Empty, span, Level};
    /// let cap = collector::capture(|| span!(target: "t", Level::INFO, "s", a = 1u8, b = Empty, c = "x"));
    /// assert_eq!(cap.span("s").fields_text(), "a=1 c=x");
    /// ```
    pub fn fields_text(&self) -> String {
        let mut out = String::new();
        write_fields(&mut out, &self.fields);
        out.trim_start().to_owned()
    }

    /// Whether it has no parent.
    pub fn is_root(&self) -> bool {
        self.parent.is_none()
    }
}

/// Everything recorded about one event.
#[derive(Clone, Debug, PartialEq)]
#[non_exhaustive]
pub struct EventRecord {
    /// The event's target.
    pub target: &'static str,
    /// The event's level.
    pub level: Level,
    /// Its fields with a value, in the order written.
    pub fields: Fields,
    /// The span it happened in; `None` outside every span.
    pub span: Option<Id>,
    seq: usize,
}

impl EventRecord {
    /// The value of the field `name`.
    ///
    /// ```
    /// use wendle::{collector, event, Level};
    /// let cap = collector::capture(|| event!(target: "t", Level::INFO, code = 7i32));
    /// assert_eq!(cap.events()[0].field("code"), Some(&collector::OwnedValue::I64(7)));
    /// ```
    pub fn field(&self, name: &str) -> Option<&OwnedValue> {
        find(&self.fields, name)
    }

    /// The fields as `name=value` separated by spaces.
    pub fn fields_text(&self) -> String {
        let mut out = String::new();
        write_fields(&mut out, &self.fields);
        out.trim_start().to_owned()
    }
}

/// One notification, in the order the collector received them.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum Activity {
    /// A span was created.
    New(Id),
    /// A span was entered.
    Enter(Id),
    /// A span was left.
    Exit(Id),
    /// A span's last handle was dropped.
    Close(Id),
    /// Fields were recorded on a span.
    Record(Id),
    /// A span was linked to a cause: `FollowsFrom(span, cause)`.
    FollowsFrom(Id, Id),
    /// The event at this index of [`Capture::events`] happened.
    Event(usize),
}

#[derive(Default)]
struct State {
    spans: Vec<SpanRecord>,
    by_id: HashMap<Id, usize>,
    events: Vec<EventRecord>,
    log: Vec<Activity>,
}

impl State {
    fn span_mut(&mut self, id: Id) -> Option<&mut SpanRecord> {
        let at = *self.by_id.get(&id)?;
        self.spans.get_mut(at)
    }
}

/// The recording subscriber. Clones share what they record.
///
/// ```
/// use wendle::collector::Collector;
/// use wendle::{span, subscriber, Level, LevelFilter};
///
/// let collector = Collector::new().with_max_level(LevelFilter::INFO);
/// subscriber::with_default(collector.clone(), || {
///     let _a = span!(target: "t", Level::INFO, "kept");
///     let _b = span!(target: "t", Level::DEBUG, "dropped");
/// });
/// let cap = collector.snapshot();
/// assert_eq!(cap.spans().len(), 1);
/// assert!(cap.find_span("dropped").is_none());
/// ```
#[derive(Clone)]
pub struct Collector {
    state: Arc<Mutex<State>>,
    filter: Filter,
}

impl Default for Collector {
    fn default() -> Self {
        Collector::new()
    }
}

impl Collector {
    /// A collector that records every level.
    pub fn new() -> Self {
        Collector { state: Arc::default(), filter: Filter::new(LevelFilter::TRACE) }
    }

    /// The same collector, recording only what passes `filter`.
    pub fn with_max_level(self, filter: LevelFilter) -> Self {
        self.with_filter(Filter::new(filter))
    }

    /// The same collector, recording only what passes `filter`, by target.
    ///
    /// ```
    /// use wendle::collector::Collector;
    /// use wendle::{span, subscriber, Level};
    ///
    /// let collector = Collector::new().with_filter("warn,app::db=trace".parse().unwrap());
    /// subscriber::with_default(collector.clone(), || {
    ///     let _a = span!(target: "app::db::pool", Level::TRACE, "kept");
    ///     let _b = span!(target: "app::http", Level::INFO, "dropped");
    /// });
    /// assert_eq!(collector.snapshot().spans().len(), 1);
    /// ```
    pub fn with_filter(mut self, filter: Filter) -> Self {
        self.filter = filter;
        self
    }

    /// A copy of everything recorded so far.
    pub fn snapshot(&self) -> Capture {
        let state = self.lock();
        Capture { spans: state.spans.clone(), events: state.events.clone(), log: state.log.clone() }
    }

    /// Forgets everything recorded so far.
    ///
    /// ```
    /// let c = wendle::collector::Collector::new();
    /// wendle::subscriber::with_default(c.clone(), || wendle::event!(wendle::Level::INFO, a = 1));
    /// c.clear();
    /// assert!(c.snapshot().events().is_empty());
    /// ```
    pub fn clear(&self) {
        *self.lock() = State::default();
    }

    fn lock(&self) -> MutexGuard<'_, State> {
        crate::output::lock(&self.state)
    }
}

impl fmt::Debug for Collector {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Collector").field("filter", &self.filter).finish_non_exhaustive()
    }
}

fn owned_fields(fields: &[Field<'_>], keep_empty: bool) -> Fields {
    fields
        .iter()
        .filter(|f| keep_empty || !f.value().is_empty())
        .map(|f| (f.name(), OwnedValue::from(f.value())))
        .collect()
}

impl Subscriber for Collector {
    fn max_level(&self) -> LevelFilter {
        self.filter.max_level()
    }

    fn max_level_for(&self, target: &str) -> LevelFilter {
        self.filter.level_for(target)
    }

    fn wants_timings(&self) -> bool {
        true
    }

    fn new_span(&self, span: &NewSpan<'_>) {
        // Values are formatted before the lock is taken: one whose formatting panics leaves the
        // state as it was.
        let fields = owned_fields(span.fields, true);
        let mut state = self.lock();
        let seq = state.log.len();
        let record = SpanRecord {
            id: span.id,
            name: span.metadata.name(),
            target: span.metadata.target(),
            level: span.metadata.level(),
            fields,
            parent: span.parent,
            follows_from: Vec::new(),
            enters: 0,
            exits: 0,
            closed: false,
            busy: Duration::ZERO,
            idle: Duration::ZERO,
            seq,
        };
        let at = state.spans.len();
        state.spans.push(record);
        state.by_id.insert(span.id, at);
        state.log.push(Activity::New(span.id));
    }

    fn record(&self, id: Id, fields: &[Field<'_>]) {
        let fields = owned_fields(fields, true);
        let mut state = self.lock();
        if let Some(span) = state.span_mut(id) {
            for (name, value) in fields {
                match span.fields.iter_mut().find(|(n, _)| *n == name) {
                    Some((_, old)) => *old = value,
                    None => span.fields.push((name, value)),
                }
            }
        }
        state.log.push(Activity::Record(id));
    }

    fn follows_from(&self, id: Id, cause: Id) {
        let mut state = self.lock();
        if let Some(span) = state.span_mut(id) {
            span.follows_from.push(cause);
        }
        state.log.push(Activity::FollowsFrom(id, cause));
    }

    fn enter(&self, id: Id) {
        let mut state = self.lock();
        if let Some(span) = state.span_mut(id) {
            span.enters += 1;
        }
        state.log.push(Activity::Enter(id));
    }

    fn exit(&self, id: Id) {
        let mut state = self.lock();
        if let Some(span) = state.span_mut(id) {
            span.exits += 1;
        }
        state.log.push(Activity::Exit(id));
    }

    fn close(&self, id: Id) {
        self.timed_close(id, Timings::default());
    }

    fn timed_close(&self, id: Id, timings: Timings) {
        let mut state = self.lock();
        if let Some(span) = state.span_mut(id) {
            span.closed = true;
            span.busy = timings.busy;
            span.idle = timings.idle;
        }
        state.log.push(Activity::Close(id));
    }

    fn event(&self, event: &Event<'_>) {
        let fields = owned_fields(event.fields, false);
        let mut state = self.lock();
        let seq = state.log.len();
        let index = state.events.len();
        state.events.push(EventRecord {
            target: event.metadata.target(),
            level: event.metadata.level(),
            fields,
            span: event.parent,
            seq,
        });
        state.log.push(Activity::Event(index));
    }
}

/// Runs `f` with a fresh [`Collector`] as the calling thread's subscriber and gives what it
/// recorded. The result of `f` is dropped before the capture is taken, so spans it returns are
/// closed; use [`capture_with`] to keep it.
///
/// ```
/// use wendle::{collector, span, Level};
/// let cap = collector::capture(|| span!(target: "t", Level::INFO, "returned"));
/// assert!(cap.span("returned").closed);
/// ```
pub fn capture<R>(f: impl FnOnce() -> R) -> Capture {
    let collector = Collector::new();
    subscriber::with_default(collector.clone(), || drop(f()));
    collector.snapshot()
}

/// Like [`capture`], also giving the result of `f`.
///
/// ```
/// use wendle::{collector, span, Level};
/// let (span, cap) = collector::capture_with(|| span!(target: "t", Level::INFO, "kept"));
/// assert_eq!(span.id(), Some(cap.span("kept").id));
/// assert!(!cap.span("kept").closed);
/// ```
pub fn capture_with<R>(f: impl FnOnce() -> R) -> (R, Capture) {
    let collector = Collector::new();
    let result = subscriber::with_default(collector.clone(), f);
    (result, collector.snapshot())
}

/// What a [`Collector`] recorded, with queries for tests.
#[derive(Clone, Debug, PartialEq)]
pub struct Capture {
    spans: Vec<SpanRecord>,
    events: Vec<EventRecord>,
    log: Vec<Activity>,
}

impl Capture {
    /// Every span, in the order created.
    pub fn spans(&self) -> &[SpanRecord] {
        &self.spans
    }

    /// Every event, in the order they happened.
    pub fn events(&self) -> &[EventRecord] {
        &self.events
    }

    /// Every notification, in the order received.
    ///
    /// ```
    /// use wendle::collector::{self, Activity};
    /// use wendle::{span, Level};
    ///
    /// let cap = collector::capture(|| span!(target: "t", Level::INFO, "s").in_scope(|| ()));
    /// let id = cap.span("s").id;
    /// assert_eq!(cap.log(), [Activity::New(id), Activity::Enter(id), Activity::Exit(id), Activity::Close(id)]);
    /// ```
    pub fn log(&self) -> &[Activity] {
        &self.log
    }

    /// The one span named `name`.
    ///
    /// # Panics
    ///
    /// When no span or more than one span has that name; the message lists the spans recorded.
    pub fn span(&self, name: &str) -> &SpanRecord {
        let mut found = self.spans.iter().filter(|s| s.name == name);
        match (found.next(), found.next()) {
            (Some(span), None) => span,
            (None, _) => panic!("no span named `{name}`; recorded:\n{}", self.tree()),
            (Some(_), Some(_)) => panic!("more than one span named `{name}`; recorded:\n{}", self.tree()),
        }
    }

    /// The first span named `name`.
    pub fn find_span(&self, name: &str) -> Option<&SpanRecord> {
        self.spans.iter().find(|s| s.name == name)
    }

    /// Every span named `name`, in the order created.
    ///
    /// ```
    /// use wendle::{collector, span, Level};
    /// let cap = collector::capture(|| {
    ///     for i in 0..3u8 {
    ///         span!(target: "t", Level::INFO, "step", i);
    ///     }
    /// });
    /// let steps = cap.spans_named("step");
    /// assert_eq!(steps.iter().map(|s| s.fields_text()).collect::<Vec<_>>(), ["i=0", "i=1", "i=2"]);
    /// ```
    pub fn spans_named(&self, name: &str) -> Vec<&SpanRecord> {
        self.spans.iter().filter(|s| s.name == name).collect()
    }

    /// The span with this id.
    pub fn get(&self, id: Id) -> Option<&SpanRecord> {
        self.spans.iter().find(|s| s.id == id)
    }

    /// The parent of `span`, when it has one that was recorded.
    pub fn parent_of(&self, span: &SpanRecord) -> Option<&SpanRecord> {
        span.parent.and_then(|id| self.get(id))
    }

    /// The spans whose parent is `span`, in the order created.
    pub fn children_of(&self, span: &SpanRecord) -> Vec<&SpanRecord> {
        self.spans.iter().filter(|s| s.parent == Some(span.id)).collect()
    }

    /// The events that happened in `span` itself (not in its children), in order.
    pub fn events_in(&self, span: &SpanRecord) -> Vec<&EventRecord> {
        self.events.iter().filter(|e| e.span == Some(span.id)).collect()
    }

    /// The fields of each event in `span` itself, as [`EventRecord::fields_text`] writes them.
    pub fn event_texts_in(&self, span: &SpanRecord) -> Vec<String> {
        self.events_in(span).iter().map(|e| e.fields_text()).collect()
    }

    /// The span `event` happened in.
    pub fn event_span(&self, event: &EventRecord) -> Option<&SpanRecord> {
        event.span.and_then(|id| self.get(id))
    }

    /// The events that happened outside every span, in order.
    pub fn root_events(&self) -> Vec<&EventRecord> {
        self.events.iter().filter(|e| e.span.is_none()).collect()
    }

    /// The recorded spans and events as an indented tree, one line each: root spans and events
    /// in the order they happened, and under each span its children and events, two spaces
    /// deeper. A span reads `name [LEVEL target] fields`, an event `event [LEVEL target] fields`;
    /// fields without a value are left out.
    pub fn tree(&self) -> String {
        let mut out = String::new();
        self.write_level(&mut out, None, 0);
        out
    }

    fn write_level(&self, out: &mut String, parent: Option<Id>, depth: usize) {
        // A span whose parent was never recorded (filtered out, or created under another
        // subscriber) is shown as a root.
        let is_under = |p: Option<Id>| match parent {
            Some(_) => p == parent,
            None => p.is_none_or(|id| self.get(id).is_none()),
        };
        let mut items: Vec<(usize, Result<&SpanRecord, &EventRecord>)> = self
            .spans
            .iter()
            .filter(|s| is_under(s.parent))
            .map(|s| (s.seq, Ok(s)))
            .chain(self.events.iter().filter(|e| is_under(e.span)).map(|e| (e.seq, Err(e))))
            .collect();
        items.sort_by_key(|(seq, _)| *seq);
        for (_, item) in items {
            let indent = "  ".repeat(depth);
            match item {
                Ok(span) => {
                    let _ = write!(out, "{indent}{} [{} {}]", span.name, span.level, span.target);
                    write_fields(out, &span.fields);
                    out.push('\n');
                    self.write_level(out, Some(span.id), depth + 1);
                }
                Err(event) => {
                    let _ = write!(out, "{indent}event [{} {}]", event.level, event.target);
                    write_fields(out, &event.fields);
                    out.push('\n');
                }
            }
        }
    }
}

//! Subscribers: where spans and events go.
//!
//! A [`Subscriber`] receives every span and event that passes its level filter. One subscriber
//! can be installed for the whole process with [`set_global`], once; a thread can put another in
//! front of it for a while with [`with_default`] or [`set_default`], which is how tests capture
//! what they produce without seeing each other's spans. When no subscriber is installed, or the
//! installed one filters a level out, spans of that level are disabled and cost next to nothing.
//!
//! A span reports to the subscriber that was current on the thread that created it, for its whole
//! life, even when it is entered on another thread.

use crate::field::Field;
use crate::level::LevelFilter;
use crate::metadata::{Id, Metadata};
use crate::record::SpanData;
use core::fmt;
use dispatch::Installed;
use std::marker::PhantomData;
use std::sync::Arc;
use std::time::Duration;

pub(crate) mod dispatch;
mod stack;

pub use stack::{stack, Stack};

// The subscribers and the span handle are shared between threads; this fails to compile if
// one of them stops being `Send + Sync`.
const _: () = {
    const fn send_sync<T: Send + Sync>() {}
    send_sync::<crate::fmt::FmtSubscriber>();
    send_sync::<crate::json::JsonSubscriber>();
    send_sync::<crate::trace::TraceSubscriber>();
    send_sync::<crate::collector::Collector>();
    send_sync::<Stack>();
    send_sync::<crate::output::Sink>();
    send_sync::<crate::Span>();
    send_sync::<crate::Id>();
    send_sync::<crate::Metadata>();
};

/// Receives spans and events.
///
/// Only [`max_level`](Subscriber::max_level), [`new_span`](Subscriber::new_span) and
/// [`event`](Subscriber::event) must be written; the other notifications do nothing by default.
/// Every method takes `&self` and may be called from several threads at once.
///
/// ```
/// use std::sync::atomic::{AtomicUsize, Ordering};
/// use std::sync::Arc;
/// use wendle::subscriber::{self, Event, NewSpan, Subscriber};
/// use wendle::{event, span, Level, LevelFilter};
///
/// #[derive(Default)]
/// struct Counter { spans: AtomicUsize, events: AtomicUsize }
///
/// struct Counting(Arc<Counter>);
/// impl Subscriber for Counting {
///     fn max_level(&self) -> LevelFilter { LevelFilter::INFO }
///     fn new_span(&self, _: &NewSpan<'_>) { self.0.spans.fetch_add(1, Ordering::Relaxed); }
///     fn event(&self, _: &Event<'_>) { self.0.events.fetch_add(1, Ordering::Relaxed); }
/// }
///
/// let counter = Arc::new(Counter::default());
/// subscriber::with_default(Counting(counter.clone()), || {
///     let _s = span!(target: "app", Level::INFO, "kept");
///     let _d = span!(target: "app", Level::DEBUG, "filtered out");
///     event!(target: "app", Level::WARN, code = 7);
/// });
/// assert_eq!(counter.spans.load(Ordering::Relaxed), 1);
/// assert_eq!(counter.events.load(Ordering::Relaxed), 1);
/// ```
pub trait Subscriber: Send + Sync + 'static {
    /// The least severe level this subscriber wants. It is read once, when the subscriber is
    /// installed, and decides whether [`level_enabled!`](crate::level_enabled) is true.
    fn max_level(&self) -> LevelFilter;

    /// A finer filter, asked for each span or event whose level passes
    /// [`max_level`](Subscriber::max_level): `false` disables that span or drops that event.
    fn enabled(&self, metadata: &Metadata) -> bool {
        let _ = metadata;
        true
    }

    /// A span was created.
    fn new_span(&self, span: &NewSpan<'_>);

    /// Fields were recorded on the span `id` after its creation, by
    /// [`Span::record`](crate::Span::record).
    fn record(&self, id: Id, fields: &[Field<'_>]) {
        let _ = (id, fields);
    }

    /// The span `id` was linked to the span `cause` by
    /// [`Span::follows_from`](crate::Span::follows_from).
    fn follows_from(&self, id: Id, cause: Id) {
        let _ = (id, cause);
    }

    /// The span `id` was entered on the calling thread.
    fn enter(&self, id: Id) {
        let _ = id;
    }

    /// The span `id` was left on the calling thread.
    fn exit(&self, id: Id) {
        let _ = id;
    }

    /// The last handle of the span `id` was dropped; it will not be entered again.
    fn close(&self, id: Id) {
        let _ = id;
    }

    /// The least severe level wanted for spans and events of `target`. Asked at most once per
    /// callsite of the global subscriber (the answer is cached), so it should depend on the
    /// target alone; it narrows [`max_level`](Subscriber::max_level), never widens it.
    /// [`Filter`](crate::filter::Filter) answers it for `target=level` directives.
    fn max_level_for(&self, target: &str) -> LevelFilter {
        let _ = target;
        self.max_level()
    }

    /// Whether spans should measure how long they were entered and how long they waited, for
    /// [`timed_close`](Subscriber::timed_close). Read once, when the subscriber is installed.
    fn wants_timings(&self) -> bool {
        false
    }

    /// The span `id` closed, with its [`Timings`]; called instead of
    /// [`close`](Subscriber::close) when [`wants_timings`](Subscriber::wants_timings) is true.
    /// By default it calls `close`.
    ///
    /// ```
    /// use std::sync::{Arc, Mutex};
    /// use std::time::Duration;
    /// use wendle::subscriber::{self, Event, NewSpan, Subscriber, Timings};
    /// use wendle::{span, Id, Level, LevelFilter};
    ///
    /// struct Busy(Arc<Mutex<Vec<Duration>>>);
    /// impl Subscriber for Busy {
    ///     fn max_level(&self) -> LevelFilter { LevelFilter::TRACE }
    ///     fn new_span(&self, _: &NewSpan<'_>) {}
    ///     fn event(&self, _: &Event<'_>) {}
    ///     fn wants_timings(&self) -> bool { true }
    ///     fn timed_close(&self, _: Id, timings: Timings) { self.0.lock().unwrap().push(timings.busy); }
    /// }
    ///
    /// let seen = Arc::new(Mutex::new(Vec::new()));
    /// subscriber::with_default(Busy(seen.clone()), || {
    ///     span!(target: "app", Level::INFO, "nap").in_scope(|| std::thread::sleep(Duration::from_millis(2)));
    /// });
    /// assert!(seen.lock().unwrap()[0] >= Duration::from_millis(2));
    /// ```
    fn timed_close(&self, id: Id, timings: Timings) {
        let _ = timings;
        self.close(id)
    }

    /// An event happened.
    fn event(&self, event: &Event<'_>);

    /// [`enter`](Subscriber::enter), with the span's shared record: what the runtime calls.
    /// An output that reads the record overrides this one; by default it calls `enter`.
    fn on_enter(&self, span: &SpanData) {
        self.enter(span.id())
    }

    /// [`exit`](Subscriber::exit), with the span's shared record; by default it calls `exit`.
    fn on_exit(&self, span: &SpanData) {
        self.exit(span.id())
    }

    /// [`record`](Subscriber::record), with the span's shared record, which already holds the
    /// new values; by default it calls `record`.
    fn on_record(&self, span: &SpanData, fields: &[Field<'_>]) {
        self.record(span.id(), fields)
    }

    /// The span closed, with its shared record, and its [`Timings`] when
    /// [`wants_timings`](Subscriber::wants_timings) is true; by default it calls
    /// [`timed_close`](Subscriber::timed_close) or [`close`](Subscriber::close).
    fn on_close(&self, span: &SpanData, timings: Option<Timings>) {
        match timings {
            Some(timings) => self.timed_close(span.id(), timings),
            None => self.close(span.id()),
        }
    }
}

/// A span as it is created: what [`Subscriber::new_span`] receives.
#[derive(Clone, Copy, Debug)]
#[non_exhaustive]
pub struct NewSpan<'a> {
    /// The span's id, unique in the process.
    pub id: Id,
    /// Name, target and level.
    pub metadata: &'a Metadata,
    /// The parent span: the one given with `parent:`, else the thread's current span; `None`
    /// for a root span.
    pub parent: Option<Id>,
    /// The fields in the order written; a field declared with
    /// [`Empty`](crate::field::Empty) has the value [`Value::Empty`](crate::field::Value::Empty).
    pub fields: &'a [Field<'a>],
    /// The span's shared record, which every output reads: its parent's record, its fields
    /// owned, and a slot per output for what the output keeps of its own.
    pub span: &'a SpanData,
}

/// An event: what [`Subscriber::event`] receives.
#[derive(Clone, Copy, Debug)]
#[non_exhaustive]
pub struct Event<'a> {
    /// Target and level; the name is `"event"`.
    pub metadata: &'a Metadata,
    /// The span the event happened in: the one given with `parent:`, else the thread's
    /// current span; `None` outside every span.
    pub parent: Option<Id>,
    /// The fields in the order written.
    pub fields: &'a [Field<'a>],
    /// The record of the span the event happened in, while that span lives.
    pub span: Option<&'a SpanData>,
}

/// How a closed span spent its life: entered (`busy`) or existing but not entered on any thread
/// (`idle`). An `async fn` that waits shows its waiting as idle. While a span is entered on
/// several threads at once, that time counts once, as busy.
///
/// ```
/// use std::time::Duration;
/// use wendle::subscriber::Timings;
///
/// let t = Timings::new(Duration::from_micros(3), Duration::from_micros(5));
/// assert_eq!(t.total(), Duration::from_micros(8));
/// ```
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]
#[non_exhaustive]
pub struct Timings {
    /// Time spent entered.
    pub busy: Duration,
    /// Time spent between creation and close while not entered.
    pub idle: Duration,
}

impl Timings {
    /// Timings of `busy` and `idle` time.
    pub const fn new(busy: Duration, idle: Duration) -> Self {
        Timings { busy, idle }
    }

    /// `busy + idle`: from creation to close.
    pub fn total(&self) -> Duration {
        self.busy + self.idle
    }
}

/// A shared subscriber is a subscriber: one value installed on several threads with
/// [`with_default`], or kept by the caller to read back what it gathered.
///
/// ```
/// use std::sync::Arc;
/// use wendle::collector::Collector;
/// use wendle::{span, subscriber, Level};
///
/// let shared = Arc::new(Collector::new());
/// let threads: Vec<_> = (0..2)
///     .map(|_| {
///         let shared = shared.clone();
///         std::thread::spawn(move || subscriber::with_default(shared, || span!(target: "t", Level::INFO, "s")))
///     })
///     .collect();
/// threads.into_iter().for_each(|t| drop(t.join().unwrap()));
/// assert_eq!(shared.snapshot().spans().len(), 2);
/// ```
impl<S: Subscriber + ?Sized> Subscriber for Arc<S> {
    fn max_level(&self) -> LevelFilter {
        (**self).max_level()
    }
    fn enabled(&self, metadata: &Metadata) -> bool {
        (**self).enabled(metadata)
    }
    fn new_span(&self, span: &NewSpan<'_>) {
        (**self).new_span(span)
    }
    fn record(&self, id: Id, fields: &[Field<'_>]) {
        (**self).record(id, fields)
    }
    fn follows_from(&self, id: Id, cause: Id) {
        (**self).follows_from(id, cause)
    }
    fn enter(&self, id: Id) {
        (**self).enter(id)
    }
    fn exit(&self, id: Id) {
        (**self).exit(id)
    }
    fn close(&self, id: Id) {
        (**self).close(id)
    }
    fn max_level_for(&self, target: &str) -> LevelFilter {
        (**self).max_level_for(target)
    }
    fn wants_timings(&self) -> bool {
        (**self).wants_timings()
    }
    fn timed_close(&self, id: Id, timings: Timings) {
        (**self).timed_close(id, timings)
    }
    fn event(&self, event: &Event<'_>) {
        (**self).event(event)
    }
    fn on_enter(&self, span: &SpanData) {
        (**self).on_enter(span)
    }
    fn on_exit(&self, span: &SpanData) {
        (**self).on_exit(span)
    }
    fn on_record(&self, span: &SpanData, fields: &[Field<'_>]) {
        (**self).on_record(span, fields)
    }
    fn on_close(&self, span: &SpanData, timings: Option<Timings>) {
        (**self).on_close(span, timings)
    }
}

/// The error of [`set_global`]: a global subscriber was installed before.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct SetGlobalError(());

impl fmt::Display for SetGlobalError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("a global subscriber was already set")
    }
}

impl std::error::Error for SetGlobalError {}

/// Installs `subscriber` for the whole process. Only the first call succeeds.
///
/// ```
/// use wendle::{collector::Collector, subscriber, span, Level};
///
/// let collector = Collector::new();
/// subscriber::set_global(collector.clone()).unwrap();
/// assert!(subscriber::set_global(Collector::new()).is_err());
///
/// std::thread::spawn(|| {
///     let _s = span!(target: "app", Level::INFO, "on another thread");
/// })
/// .join()
/// .unwrap();
/// assert_eq!(collector.snapshot().span("on another thread").level, Level::INFO);
/// ```
pub fn set_global<S: Subscriber>(subscriber: S) -> Result<(), SetGlobalError> {
    dispatch::set_global(Installed::new(Box::new(subscriber))).map_err(|()| SetGlobalError(()))
}

/// Runs `f` with `subscriber` as the calling thread's subscriber, in front of the global one,
/// and restores the previous state afterwards (also when `f` panics).
///
/// ```
/// use wendle::{collector::Collector, subscriber, level_enabled, Level};
///
/// assert!(!level_enabled!(Level::ERROR));
/// let on = subscriber::with_default(Collector::new(), || level_enabled!(Level::TRACE));
/// assert!(on);
/// assert!(!level_enabled!(Level::ERROR));
/// ```
pub fn with_default<S: Subscriber, R>(subscriber: S, f: impl FnOnce() -> R) -> R {
    let _guard = set_default(subscriber);
    f()
}

/// Makes `subscriber` the calling thread's subscriber until the returned guard is dropped.
///
/// ```
/// use wendle::{collector::Collector, subscriber, span, Level};
///
/// let collector = Collector::new();
/// {
///     let _guard = subscriber::set_default(collector.clone());
///     let _s = span!(target: "app", Level::INFO, "inside");
/// }
/// let _t = span!(target: "app", Level::INFO, "outside");
/// assert_eq!(collector.snapshot().spans().len(), 1);
/// ```
#[must_use = "the subscriber is removed when the guard is dropped"]
pub fn set_default<S: Subscriber>(subscriber: S) -> DefaultGuard {
    let previous = dispatch::push_scoped(Installed::new(Box::new(subscriber)));
    DefaultGuard { previous: Some(previous), _not_send: PhantomData }
}

/// Whether a subscriber is current on the calling thread (its own or the global one).
///
/// ```
/// assert!(!wendle::subscriber::has_subscriber());
/// wendle::subscriber::with_default(wendle::collector::Collector::new(), || {
///     assert!(wendle::subscriber::has_subscriber());
/// });
/// ```
pub fn has_subscriber() -> bool {
    dispatch::current().is_some()
}

/// Keeps a subscriber installed by [`set_default`]; dropping it restores the previous one.
///
/// ```
/// let guard = wendle::subscriber::set_default(wendle::collector::Collector::new());
/// drop(guard);
/// assert!(!wendle::subscriber::has_subscriber());
/// ```
pub struct DefaultGuard {
    previous: Option<Option<Arc<Installed>>>,
    _not_send: PhantomData<*mut ()>,
}

impl Drop for DefaultGuard {
    fn drop(&mut self) {
        if let Some(previous) = self.previous.take() {
            dispatch::pop_scoped(previous);
        }
    }
}

impl fmt::Debug for DefaultGuard {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("DefaultGuard")
    }
}

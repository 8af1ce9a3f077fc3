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
use dispatch::Dispatch;
use core::fmt;
use std::marker::PhantomData;
use std::sync::Arc;

pub(crate) mod dispatch;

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

    /// An event happened.
    fn event(&self, event: &Event<'_>);
}

/// A span as it is created: what [`Subscriber::new_span`] receives.
#[derive(Debug)]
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
}

/// An event: what [`Subscriber::event`] receives.
#[derive(Debug)]
pub struct Event<'a> {
    /// Target and level; the name is `"event"`.
    pub metadata: &'a Metadata,
    /// The span the event happened in: the one given with `parent:`, else the thread's
    /// current span; `None` outside every span.
    pub parent: Option<Id>,
    /// The fields in the order written.
    pub fields: &'a [Field<'a>],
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
    dispatch::set_global(Dispatch::new(Arc::new(subscriber))).map_err(|()| SetGlobalError(()))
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
    let previous = dispatch::push_scoped(Dispatch::new(Arc::new(subscriber)));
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
    previous: Option<Option<Dispatch>>,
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

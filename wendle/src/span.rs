//! Spans: named periods of a program's work, with fields, a parent and causes.
//!
//! A [`Span`] is a cheap handle (one pointer, `None` when disabled). The span it names lives as
//! long as its last handle and reports to the subscriber that was current when it was created.
//! Entering a span pushes it on the calling thread's stack of current spans; the returned guard
//! pops it. New spans without an explicit parent take the innermost current span of their
//! subscriber as parent, and events are recorded in the innermost current span.

use crate::field::{AsValue, Field};
use crate::live;
use crate::loan::Lender;
pub use crate::metadata::{Id, Metadata};
#[cfg(feature = "otlp")]
use crate::propagation::SpanContext;
pub use crate::record::{Extensions, SpanData};
use crate::subscriber::dispatch::{self, Dispatch, Installed};
use crate::subscriber::{NewSpan, Timings};
use core::fmt;
use std::cell::RefCell;
use std::marker::PhantomData;
use std::mem::{ManuallyDrop, MaybeUninit};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::{Arc, Mutex, MutexGuard};
use std::time::Instant;

/// Something that names a span, or no span: a [`Span`] (no span when disabled), an [`Id`], an
/// `Option` of either, and references to any of these.
///
/// It is what `parent:` in [`span!`](macro@crate::span) and [`Span::follows_from`] accept, so
/// `for cause in «expr» { span.follows_from(cause); }` works for arrays, vectors, slices and
/// `Option`s of spans, ids and optional ids.
///
/// ```
/// use wendle::span::AsSpanId;
/// use wendle::{collector, span, Level};
///
/// collector::capture(|| {
///     let s = span!(target: "app", Level::INFO, "s");
///     let id = s.id();
///     assert_eq!(s.span_id(), id);
///     assert_eq!((&&s).span_id(), id);
///     assert_eq!(Some(&s).span_id(), id);
///     assert_eq!(id.unwrap().span_id(), id);
///     assert_eq!(None::<wendle::Id>.span_id(), None);
/// });
/// ```
pub trait AsSpanId {
    /// The id of the span named, `None` for no span.
    fn span_id(&self) -> Option<Id>;

    /// The trace context of the span named, for a child to continue its trace: a local span's,
    /// or a remote parent's.
    #[doc(hidden)]
    #[cfg(feature = "otlp")]
    fn __span_context(&self) -> Option<&SpanContext> {
        None
    }
}

impl AsSpanId for Span {
    #[inline]
    fn span_id(&self) -> Option<Id> {
        self.id()
    }

    #[cfg(feature = "otlp")]
    fn __span_context(&self) -> Option<&SpanContext> {
        self.context()
    }
}

impl AsSpanId for Id {
    #[inline]
    fn span_id(&self) -> Option<Id> {
        Some(*self)
    }
}

impl<T: AsSpanId> AsSpanId for Option<T> {
    #[inline]
    fn span_id(&self) -> Option<Id> {
        self.as_ref().and_then(AsSpanId::span_id)
    }

    #[cfg(feature = "otlp")]
    fn __span_context(&self) -> Option<&SpanContext> {
        self.as_ref().and_then(AsSpanId::__span_context)
    }
}

impl<T: AsSpanId + ?Sized> AsSpanId for &T {
    #[inline]
    fn span_id(&self) -> Option<Id> {
        (**self).span_id()
    }

    #[cfg(feature = "otlp")]
    fn __span_context(&self) -> Option<&SpanContext> {
        (**self).__span_context()
    }
}

impl<T: AsSpanId + ?Sized> AsSpanId for &mut T {
    #[inline]
    fn span_id(&self) -> Option<Id> {
        (**self).span_id()
    }

    #[cfg(feature = "otlp")]
    fn __span_context(&self) -> Option<&SpanContext> {
        (**self).__span_context()
    }
}

/// Where a new span or event finds its parent.
#[doc(hidden)]
#[derive(Clone, Debug)]
pub enum Parent {
    /// The innermost current span of the thread.
    Current,
    /// The span given, or none: a root.
    Explicit(Option<Id>),
    /// The span given (none for a remote parent) with the trace context it continues.
    #[cfg(feature = "otlp")]
    Traced(Option<Id>, SpanContext),
}

/// What the handles of one span share, kept in its record.
pub(crate) struct Owner {
    /// How many [`Span`] handles name the span; the last one to go closes it.
    handles: AtomicUsize,
    /// Where the span is registered for [`SpanData::find`].
    registration: live::Registration,
    dispatch: Dispatch,
    /// Present when the subscriber wants [`Timings`]. A lock per span, taken on enter and exit.
    clock: Option<Mutex<Clock>>,
}

#[cfg(test)]
impl Owner {
    /// The owner of a record made outside a span, for tests of the record alone.
    pub(crate) fn detached() -> Owner {
        let installed = crate::subscriber::dispatch::Installed::new(Box::new(crate::collector::Collector::new()));
        Owner {
            handles: AtomicUsize::new(0),
            registration: live::Registration::default(),
            dispatch: Dispatch::Scoped(Arc::new(installed)),
            clock: None,
        }
    }
}

/// Busy and idle time so far, and since when the span is in its present state.
struct Clock {
    /// How many guards have the span entered, on every thread together.
    entered: usize,
    since: Instant,
    timings: Timings,
}

fn clock(data: &SpanData) -> Option<MutexGuard<'_, Clock>> {
    data.owner.clock.as_ref().map(crate::output::lock)
}

fn subscriber(data: &SpanData) -> &dyn crate::subscriber::Subscriber {
    &*data.owner.dispatch.subscriber
}

/// Tells the subscriber that the span of `data` closed: its last handle went.
fn close(data: &SpanData) {
    // First, so that a subscriber that panics while closing leaves no record behind.
    live::unregister(data.id(), data.owner.registration);
    match clock(data) {
        Some(mut clock) => {
            let now = Instant::now();
            let since = std::mem::replace(&mut clock.since, now);
            clock.timings.idle += now.saturating_duration_since(since);
            let timings = clock.timings;
            drop(clock);
            subscriber(data).on_close(data, Some(timings));
        }
        None => subscriber(data).on_close(data, None),
    }
}

/// Unregisters a span whose creation did not finish (its subscriber's `new_span` panicked):
/// no handle was made, so nothing closes it.
struct Unfinished(Id, live::Registration);

impl Drop for Unfinished {
    fn drop(&mut self) {
        live::unregister(self.0, self.1);
    }
}

/// A handle to a span, or a disabled span.
///
/// Made by [`span!`](macro@crate::span). Cloning gives another handle to the same span; the span
/// closes when its last handle is dropped. A disabled span (no subscriber, or its level filtered
/// out) holds nothing and every method on it does nothing.
///
/// ```
/// use wendle::{collector, event, span, Level};
///
/// let cap = collector::capture(|| {
///     let outer = span!(target: "app", Level::INFO, "outer", user = "ann");
///     let _guard = outer.enter();
///     let inner = span!(target: "app", Level::DEBUG, "inner");
///     inner.in_scope(|| event!(target: "app", Level::INFO, step = 1));
/// });
/// let outer = cap.span("outer");
/// let inner = cap.span("inner");
/// assert_eq!(inner.parent, Some(outer.id));
/// assert_eq!(cap.events()[0].span, Some(inner.id));
/// ```
#[derive(Clone, Default)]
pub struct Span {
    inner: Option<Handle>,
}

/// One counted handle of a live span. `Span` holds it in an `Option`, so that dropping a
/// disabled span is the test of that option alone, and dropping an enabled one is one call:
/// the record's reference is let go of out of line, with the handle.
struct Handle(ManuallyDrop<Arc<SpanData>>);

impl Handle {
    fn new(data: Arc<SpanData>) -> Handle {
        Handle(ManuallyDrop::new(data))
    }
}

impl Clone for Handle {
    fn clone(&self) -> Handle {
        self.owner.handles.fetch_add(1, Ordering::Relaxed);
        Handle::new(Arc::clone(self))
    }
}

impl Drop for Handle {
    fn drop(&mut self) {
        // SAFETY: the record's reference is taken once, here, and the handle is not used after.
        let data = unsafe { ManuallyDrop::take(&mut self.0) };
        release(&data);
    }
}

impl std::ops::Deref for Handle {
    type Target = Arc<SpanData>;

    fn deref(&self) -> &Arc<SpanData> {
        &self.0
    }
}

/// Lets go of one handle of the span of `data`, closing it when that was the last.
fn release(data: &SpanData) {
    if data.owner.handles.fetch_sub(1, Ordering::Release) == 1 {
        std::sync::atomic::fence(Ordering::Acquire);
        close(data);
    }
}

/// A new handle of the span of `data`, unless it closed.
fn new_handle(data: &Arc<SpanData>) -> Span {
    let handles = &data.owner.handles;
    let mut n = handles.load(Ordering::Relaxed);
    while n != 0 {
        match handles.compare_exchange_weak(n, n + 1, Ordering::Relaxed, Ordering::Relaxed) {
            Ok(_) => return Span { inner: Some(Handle::new(data.clone())) },
            Err(now) => n = now,
        }
    }
    Span::none()
}

impl Span {
    /// A disabled span.
    ///
    /// ```
    /// assert!(wendle::Span::none().is_disabled());
    /// ```
    #[inline]
    pub const fn none() -> Span {
        Span { inner: None }
    }

    /// The innermost span entered on the calling thread, or a disabled span.
    ///
    /// ```
    /// use wendle::{collector, span, Level, Span};
    ///
    /// collector::capture(|| {
    ///     assert!(Span::current().is_disabled());
    ///     let s = span!(target: "app", Level::INFO, "work");
    ///     s.in_scope(|| assert_eq!(Span::current().id(), s.id()));
    /// });
    /// ```
    pub fn current() -> Span {
        STACK.try_with(|stack| stack.spans.borrow().last().map(new_handle)).ok().flatten().unwrap_or_default()
    }

    /// Creates a span from its metadata, parent and fields; what the expansion of
    /// [`span!`](macro@crate::span) calls once the level is enabled.
    #[doc(hidden)]
    pub fn __new(metadata: &Metadata, parent: Parent, fields: &[Field<'_>]) -> Span {
        let Some(dispatch) = dispatch::current_or_log() else {
            return Span::none();
        };
        if !dispatch.allows(metadata.target(), metadata.level()) || !dispatch.subscriber.enabled(metadata) {
            return Span::none();
        }
        #[cfg(feature = "otlp")]
        let mut remote = None;
        let (parent, parent_data) = match parent {
            Parent::Current => match current_for(&dispatch) {
                Some(data) => (Some(data.id()), Some(data)),
                None => (None, None),
            },
            Parent::Explicit(id) => (id, id.and_then(SpanData::find)),
            // A local span's own record carries its context while it lives; a remote parent's
            // is the one given.
            #[cfg(feature = "otlp")]
            Parent::Traced(id, context) => {
                let data = id.and_then(SpanData::find);
                if data.is_none() {
                    remote = Some(context);
                }
                (id, data)
            }
        };
        let id = live::next_id();
        // Where it will be registered is known first, so that the record is made whole.
        let registration = live::place(id);
        let clock = dispatch
            .timings
            .then(|| Mutex::new(Clock { entered: 0, since: Instant::now(), timings: Timings::default() }));
        // The record is made in its allocation (made first and moved there, it was copied
        // twice), through the new allocation's pointer: `Arc::get_mut` would compare-exchange.
        let record = Arc::into_raw(Arc::new(MaybeUninit::<SpanData>::uninit())).cast::<SpanData>().cast_mut();
        // SAFETY: `record` is the only pointer to a new allocation of a `SpanData`'s layout
        // (`MaybeUninit<T>` has the layout of `T`); it is written before it is read.
        let data = unsafe {
            record.write(SpanData::new(
                id,
                *metadata,
                parent_data,
                Owner { handles: AtomicUsize::new(1), registration, dispatch, clock },
                #[cfg(feature = "otlp")]
                remote.as_ref(),
            ));
            Arc::from_raw(record)
        };
        // SAFETY: nothing else refers to the record until it is registered below, and `data`
        // is not used while `unique` is.
        unsafe { &mut *record }.fill(fields);
        live::register(id, registration, Arc::as_ptr(&data));
        let unfinished = Unfinished(id, registration);
        subscriber(&data).new_span(&NewSpan { id, metadata, parent, fields, span: &data });
        std::mem::forget(unfinished);
        Span { inner: Some(Handle::new(data)) }
    }

    /// The span's trace context (its trace, its span id in the trace), `None` when disabled.
    ///
    /// ```
    /// use wendle::{collector, span, Level};
    /// collector::capture(|| {
    ///     let root = span!(target: "app", Level::INFO, "root");
    ///     let child = span!(target: "app", parent: root.id(), Level::INFO, "child");
    ///     assert_eq!(child.context().unwrap().trace_id(), root.context().unwrap().trace_id());
    /// });
    /// ```
    #[cfg(feature = "otlp")]
    pub fn context(&self) -> Option<&SpanContext> {
        self.inner.as_ref().map(|s| s.context())
    }

    /// Whether the span is disabled: no subscriber took it.
    ///
    /// ```
    /// use wendle::{span, Level};
    /// assert!(span!(target: "app", Level::INFO, "nobody listens").is_disabled());
    /// ```
    #[inline]
    pub fn is_disabled(&self) -> bool {
        self.inner.is_none()
    }

    /// The span's id, `None` when disabled.
    #[inline]
    pub fn id(&self) -> Option<Id> {
        self.inner.as_ref().map(|s| s.id())
    }

    /// The span's name, target and level, `None` when disabled.
    ///
    /// ```
    /// use wendle::{collector, span, Level};
    /// collector::capture(|| {
    ///     let s = span!(target: "db", Level::WARN, "query");
    ///     assert_eq!(s.metadata().unwrap().name(), "query");
    /// });
    /// ```
    pub fn metadata(&self) -> Option<&Metadata> {
        self.inner.as_ref().map(|s| s.metadata())
    }

    /// Enters the span on the calling thread until the returned guard is dropped.
    ///
    /// ```
    /// use wendle::{collector, span, Level};
    ///
    /// let cap = collector::capture(|| {
    ///     let s = span!(target: "app", Level::INFO, "step");
    ///     let guard = s.enter();
    ///     drop(guard);
    ///     let _again = s.enter();
    /// });
    /// assert_eq!(cap.span("step").enters, 2);
    /// assert_eq!(cap.span("step").exits, 2);
    /// ```
    #[inline]
    pub fn enter(&self) -> Entered<'_> {
        if let Some(shared) = &self.inner {
            enter(shared);
        }
        Entered { span: self, _not_send: PhantomData }
    }

    /// Enters the span and keeps it entered until the returned guard, which owns the span, is
    /// dropped.
    ///
    /// ```
    /// use wendle::{collector, span, Level, Span};
    ///
    /// collector::capture(|| {
    ///     let guard = span!(target: "app", Level::INFO, "owned").entered();
    ///     assert_eq!(Span::current().metadata().unwrap().name(), "owned");
    ///     let span: Span = guard.exit();
    ///     assert!(Span::current().is_disabled());
    ///     drop(span);
    /// });
    /// ```
    pub fn entered(self) -> EnteredSpan {
        if let Some(shared) = &self.inner {
            enter(shared);
        }
        EnteredSpan { span: self, _not_send: PhantomData }
    }

    /// Runs `f` inside the span.
    ///
    /// ```
    /// use wendle::{collector, span, Level};
    /// collector::capture(|| {
    ///     let n = span!(target: "app", Level::INFO, "calc").in_scope(|| 2 + 2);
    ///     assert_eq!(n, 4);
    /// });
    /// ```
    pub fn in_scope<R>(&self, f: impl FnOnce() -> R) -> R {
        let _guard = self.enter();
        f()
    }

    /// Records `value` for the field `name`, typically one declared with
    /// [`Empty`](crate::field::Empty).
    ///
    /// ```
    /// use wendle::{collector, field, span, Level};
    ///
    /// let cap = collector::capture(|| {
    ///     let s = span!(target: "app", Level::INFO, "req", status = field::Empty);
    ///     s.record("status", 404u16);
    /// });
    /// assert_eq!(cap.span("req").field("status"), Some(&collector::OwnedValue::U64(404)));
    /// ```
    pub fn record<V: AsValue>(&self, name: &'static str, value: V) -> &Self {
        if let Some(shared) = &self.inner {
            let fields = [Field::new(name, value.as_value())];
            shared.record(&fields);
            subscriber(shared).on_record(shared, &fields);
        }
        self
    }

    /// Marks `cause` as a cause of this span: a span it follows from without being its child.
    /// `cause` may be a span, an id or an `Option` of these, or a reference to any of them;
    /// nothing happens when either span is disabled.
    ///
    /// ```
    /// use wendle::{collector, span, Level};
    ///
    /// let cap = collector::capture(|| {
    ///     let a = span!(target: "app", Level::INFO, "a");
    ///     let b = span!(target: "app", Level::INFO, "b");
    ///     let c = span!(target: "app", Level::INFO, "c");
    ///     for cause in [&a, &b] {
    ///         c.follows_from(cause);
    ///     }
    ///     c.follows_from(None::<wendle::Id>);
    /// });
    /// assert_eq!(cap.span("c").follows_from, vec![cap.span("a").id, cap.span("b").id]);
    /// ```
    pub fn follows_from<C: AsSpanId>(&self, cause: C) -> &Self {
        if let (Some(shared), Some(cause)) = (&self.inner, cause.span_id()) {
            subscriber(shared).follows_from(shared.id(), cause);
        }
        self
    }
}

impl fmt::Debug for Span {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match &self.inner {
            Some(s) => f
                .debug_struct("Span")
                .field("id", &s.id())
                .field("name", &s.metadata().name())
                .field("target", &s.metadata().target())
                .field("level", &s.metadata().level())
                .finish(),
            None => f.write_str("Span(disabled)"),
        }
    }
}

/// The guard of [`Span::enter`]: the span stays entered until it is dropped.
#[must_use = "the span is left as soon as the guard is dropped"]
pub struct Entered<'a> {
    span: &'a Span,
    _not_send: PhantomData<*mut ()>,
}

impl Drop for Entered<'_> {
    #[inline]
    fn drop(&mut self) {
        if let Some(shared) = &self.span.inner {
            exit(shared);
        }
    }
}

impl fmt::Debug for Entered<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("Entered").field(self.span).finish()
    }
}

/// The guard of [`Span::entered`], owning its span.
#[must_use = "the span is left as soon as the guard is dropped"]
pub struct EnteredSpan {
    span: Span,
    _not_send: PhantomData<*mut ()>,
}

impl EnteredSpan {
    /// Leaves the span and gives it back.
    pub fn exit(mut self) -> Span {
        let span = std::mem::take(&mut self.span);
        if let Some(shared) = &span.inner {
            exit(shared);
        }
        span
    }

    /// The span.
    pub fn span(&self) -> &Span {
        &self.span
    }
}

impl Drop for EnteredSpan {
    fn drop(&mut self) {
        if let Some(shared) = &self.span.inner {
            exit(shared);
        }
    }
}

impl fmt::Debug for EnteredSpan {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("EnteredSpan").field(&self.span).finish()
    }
}

/// The spans entered on a thread, and what keeps the records lent to events alive.
///
/// An event in the current span borrows its record from `spans` instead of counting a
/// reference. While any is lent, a span left on this thread (by a subscriber's own code, say)
/// is kept by `loans` until the last loan ends: no lent record is freed under its event.
struct Stack {
    /// Innermost last.
    spans: RefCell<Vec<Arc<SpanData>>>,
    loans: Lender<Arc<SpanData>>,
}

thread_local! {
    static STACK: Stack = const { Stack { spans: RefCell::new(Vec::new()), loans: Lender::new() } };
}

fn enter(shared: &Arc<SpanData>) {
    if let Some(mut clock) = clock(shared) {
        clock.entered += 1;
        if clock.entered == 1 {
            let now = Instant::now();
            let since = std::mem::replace(&mut clock.since, now);
            clock.timings.idle += now.saturating_duration_since(since);
        }
    }
    subscriber(shared).on_enter(shared);
    let _ = STACK.try_with(|stack| stack.spans.borrow_mut().push(shared.clone()));
}

fn exit(shared: &Arc<SpanData>) {
    // Guards are normally dropped innermost first, but one that was moved or kept longer leaves
    // its own span and no other.
    let removed = STACK
        .try_with(|stack| {
            let mut spans = stack.spans.borrow_mut();
            let at = spans.iter().rposition(|s| Arc::ptr_eq(s, shared))?;
            let removed = if at + 1 == spans.len() { spans.pop() } else { Some(spans.remove(at)) };
            drop(spans);
            removed.and_then(|removed| stack.loans.let_go(removed))
        })
        .ok()
        .flatten();
    subscriber(shared).on_exit(shared);
    if let Some(mut clock) = clock(shared) {
        clock.entered = clock.entered.saturating_sub(1);
        if clock.entered == 0 {
            let now = Instant::now();
            let since = std::mem::replace(&mut clock.since, now);
            clock.timings.busy += now.saturating_duration_since(since);
        }
    }
    drop(removed);
}

/// Runs `f` with the record of the innermost current span of the calling thread that reports
/// to `dispatch`, borrowed: what an event in the current span is given, without counting a
/// reference.
#[inline]
pub(crate) fn with_current_for<R>(dispatch: &Installed, f: impl FnOnce(Option<&SpanData>) -> R) -> R {
    let mut f = Some(f);
    let done = STACK.try_with(|stack| {
        let mine = |s: &&Arc<SpanData>| std::ptr::eq::<Installed>(&*s.owner.dispatch, dispatch);
        let found = stack.spans.borrow().iter().rev().find(mine).map(Arc::as_ptr);
        let f = f.take().expect("called once");
        let Some(found) = found else { return f(None) };
        let _loan = stack.loans.lend();
        // SAFETY: the record is in the stack, which holds a reference to it, and while the loan
        // lasts no reference the stack lets go of is dropped.
        f(Some(unsafe { &*found }))
    });
    match done {
        Ok(r) => r,
        Err(_) => f.take().expect("not called")(None),
    }
}

/// The innermost current span of the calling thread that reports to `dispatch`.
/// The record of the innermost current span of the calling thread that reports to `dispatch`:
/// the parent of a new span or event made there.
pub(crate) fn current_for(dispatch: &Dispatch) -> Option<Arc<SpanData>> {
    STACK
        .try_with(|stack| stack.spans.borrow().iter().rev().find(|s| s.owner.dispatch.same(dispatch)).cloned())
        .ok()
        .flatten()
}

/// What `f` gives for the innermost span entered on the calling thread for which it gives
/// anything.
pub(crate) fn innermost_entered<R>(mut f: impl FnMut(&SpanData) -> Option<R>) -> Option<R> {
    STACK.try_with(|stack| stack.spans.borrow().iter().rev().find_map(|s| f(s))).ok().flatten()
}

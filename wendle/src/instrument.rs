//! Instrumented futures: a future that runs inside a span.
//!
//! [`Instrumented`] enters its span around every poll of the inner future and leaves it when
//! the poll returns, so several instrumented futures interleaved on one thread each see their own
//! span as the current one, and never another's.

use crate::span::Span;
use core::fmt;
use core::future::Future;
use core::pin::Pin;
use core::task::{Context, Poll};

/// Attaches a span to a future.
///
/// Implemented for every type; the generated code calls it fully qualified, as
/// `::wendle::Instrument::instrument(future, span)`.
///
/// ```
/// use wendle::{collector, event, span, testing, Instrument, Level};
///
/// let cap = collector::capture(|| {
///     let span = span!(target: "app", Level::INFO, "fetch", id = 3u32);
///     let fut = async { event!(target: "app", Level::INFO, done = true); 5 };
///     assert_eq!(testing::block_on(Instrument::instrument(fut, span)), 5);
/// });
/// assert_eq!(cap.events()[0].span, Some(cap.span("fetch").id));
/// ```
pub trait Instrument: Sized {
    /// A future that enters `span` every time it is polled, with the output of `self`.
    fn instrument(self, span: Span) -> Instrumented<Self> {
        Instrumented { inner: self, span }
    }

    /// Instruments `self` with the thread's current span.
    ///
    /// ```
    /// use wendle::{collector, event, span, testing, Instrument, Level};
    ///
    /// let cap = collector::capture(|| {
    ///     let fut = span!(target: "app", Level::INFO, "caller")
    ///         .in_scope(|| async { event!(target: "app", Level::INFO, x = 1) }.in_current_span());
    ///     testing::block_on(fut);
    /// });
    /// assert_eq!(cap.events()[0].span, Some(cap.span("caller").id));
    /// ```
    fn in_current_span(self) -> Instrumented<Self> {
        self.instrument(Span::current())
    }
}

impl<T: Sized> Instrument for T {}

/// A future running inside a span; made by [`Instrument::instrument`].
pub struct Instrumented<F> {
    // Pinned structurally: never moved out while `self` is pinned.
    inner: F,
    span: Span,
}

impl<F> Instrumented<F> {
    /// The span the future runs in.
    ///
    /// ```
    /// use wendle::{Instrument, Span};
    /// let fut = async {}.instrument(Span::none());
    /// assert!(fut.span().is_disabled());
    /// ```
    pub fn span(&self) -> &Span {
        &self.span
    }

    /// The inner future.
    pub fn inner(&self) -> &F {
        &self.inner
    }
}

impl<F: Future> Future for Instrumented<F> {
    type Output = F::Output;

    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<F::Output> {
        // SAFETY: `inner` is never moved out of a pinned `Instrumented`: it is reached only
        // through this pinned projection, `Instrumented` has no `Drop` of its own, and it is
        // `Unpin` only when `F` is. `span` is not pinned.
        let this = unsafe { self.get_unchecked_mut() };
        let _guard = this.span.enter();
        let inner = unsafe { Pin::new_unchecked(&mut this.inner) };
        inner.poll(cx)
    }
}

impl<F> fmt::Debug for Instrumented<F> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Instrumented").field("span", &self.span).finish_non_exhaustive()
    }
}

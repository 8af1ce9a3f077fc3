//! Spans, events and subscribers for Rust programs, and the runtime that
//! [`#[wendle::instrument]`](macro@instrument) writes against.
//!
//! A **span** is a named period of work with a level, a target and fields; spans nest (a new
//! span's parent is the span current on its thread, unless one is given) and may follow from
//! other spans. An **event** is a moment, with fields, inside the current span. Both go to a
//! **subscriber**: [`fmt::FmtSubscriber`] prints them as an indented tree on stderr,
//! [`collector::Collector`] records them for tests. With no subscriber, or with a level that the
//! subscriber filters out, spans are disabled and cost next to nothing.
//!
//! ```
//! use wendle::{event, span, Level};
//!
//! fn add(a: u32, b: u32) -> u32 {
//!     let span = span!(target: module_path!(), Level::DEBUG, "add", a = a, b = b);
//!     let _guard = span.enter();
//!     let x = a + b;
//!     event!(target: module_path!(), Level::DEBUG, return = ?x);
//!     x
//! }
//!
//! // Without a subscriber nothing is recorded.
//! assert_eq!(add(1, 2), 3);
//!
//! // In a test, capture what happened.
//! let cap = wendle::collector::capture(|| add(1, 2));
//! let span = cap.span("add");
//! assert_eq!(span.fields_text(), "a=1 b=2");
//! assert_eq!(cap.events_in(span)[0].field("return").unwrap().to_string(), "3");
//! ```
//!
//! In a program, install the default output once at start-up with [`fmt::init`] (its level
//! comes from the `WENDLE_LEVEL` environment variable) or any subscriber with
//! [`subscriber::set_global`].
//!
//! The items are:
//! - the macros [`span!`], [`event!`] (fields, then an optional message), the level shorthands
//!   [`trace!`](macro@trace) to [`error!`] and [`trace_span!`] to [`error_span!`], [`level_enabled!`] and
//!   [`if_log_enabled!`];
//! - [`Level`] and [`LevelFilter`];
//! - [`Span`] with its guards, [`Id`], [`Metadata`], [`SpanData`](span::SpanData) (the one record
//!   of a live span that every output reads), and [`Instrument`] for futures;
//! - [`field`]: the values fields record, [`field::debug`], [`field::display`], [`field::Empty`];
//! - [`subscriber`]: the [`Subscriber`](subscriber::Subscriber) trait, how to install one, and
//!   [`stack`](subscriber::stack) to install several outputs at once, each with its own filter;
//! - [`output`]: what the outputs share, the [`Sink`](output::Sink) they write to and their
//!   [`Output`](output::Output) shape;
//! - [`fmt`]: the default subscriber; [`collector`]: the recording one;
//! - [`json`]: JSON lines for log pipelines; [`trace`](mod@trace): a trace file that trace viewers draw;
//! - [`log`](mod@log) (the default cargo feature `log`): the `log` facade both ways;
//! - with the `otlp` feature, `otlp`: an exporter to OpenTelemetry collectors over OTLP/HTTP, and
//!   `propagation`: trace ids and W3C trace context (`traceparent`) across processes;
//! - [`testing`]: a small executor for `async` tests.

#![warn(missing_docs)]
#![deny(unsafe_op_in_unsafe_fn)]

mod instrument;
mod json_text;
mod level;
mod live;
mod loan;
mod macro_support;
mod macros;
mod metadata;
mod record;
mod scratch;
mod store;
mod time;

pub mod collector;
pub mod field;
pub mod filter;
pub mod fmt;
pub mod json;
#[cfg(feature = "log")]
pub mod log;
#[cfg(feature = "otlp")]
pub mod otlp;
pub mod output;
#[cfg(feature = "otlp")]
pub mod propagation;
pub mod span;
pub mod subscriber;
pub mod testing;
pub mod trace;

pub use instrument::{Instrument, Instrumented};
pub use level::{Level, LevelFilter, ParseLevelError};
pub use metadata::{Id, Metadata};
pub use span::{Entered, EnteredSpan, Span};

/// Instruments a function: every call creates and enters a span named after the function,
/// with its parameters as fields, for as long as the body runs; an `async fn` (or a function
/// returning a boxed `async` block, as `async-trait` writes them) runs its future inside the span.
///
/// ```
/// use wendle::{collector, instrument};
///
/// #[instrument]
/// fn work(n: u32, label: &str) -> u32 {
///     n * 2
/// }
///
/// let cap = collector::capture(|| assert_eq!(work(2, "a"), 4));
/// let span = cap.span("work");
/// assert_eq!(span.fields_text(), "n=2 label=a");
/// assert_eq!(span.level, wendle::Level::INFO);
/// ```
///
/// Parameters whose written type is a primitive, `str`, `String`, a `NonZero*` integer or
/// `Wrapping<T>` (also behind references) are recorded as values; all others through their
/// `Debug` form. Every argument below may be combined with the others, separated by commas.
///
/// # `name` and `target`
///
/// `name = "..."` (or just a string literal) names the span; `target = "..."` sets its target,
/// `module_path!()` by default. Either may also be an identifier naming a `&'static str` constant.
///
/// ```
/// # use wendle::{collector, instrument};
/// const NET: &str = "net";
///
/// #[instrument("connect", target = NET)]
/// fn open(port: u16) {}
///
/// let cap = collector::capture(|| open(80));
/// assert_eq!(cap.span("connect").target, "net");
/// ```
///
/// # `level`
///
/// `"trace"`, `"debug"`, `"info"` (the default), `"warn"` or `"error"` in any letter case, a
/// number from 1 (trace) to 5 (error), or a path to a [`Level`] constant.
///
/// ```
/// # use wendle::{collector, instrument, Level};
/// const VERBOSE: Level = Level::TRACE;
///
/// #[instrument(level = "debug")]
/// fn a() {}
/// #[instrument(level = 4)]
/// fn b() {}
/// #[instrument(level = VERBOSE)]
/// fn c() {}
///
/// let cap = collector::capture(|| { a(); b(); c(); });
/// assert_eq!(cap.span("a").level, Level::DEBUG);
/// assert_eq!(cap.span("b").level, Level::WARN);
/// assert_eq!(cap.span("c").level, Level::TRACE);
/// ```
///
/// # `parent` and `follows_from`
///
/// `parent = expr` gives the span's parent explicitly (`None` makes a root span) instead of the
/// span current on the thread; `follows_from = expr` links the span to the spans it follows from
/// (anything that iterates over spans or span ids: an array, a `Vec`, an `Option`).
///
/// ```
/// # use wendle::{collector, instrument, Span};
/// #[instrument(parent = None, follows_from = [cause.id()])]
/// fn detached(cause: &Span) {}
///
/// let cap = collector::capture(|| {
///     let cause = wendle::span!(target: "doc", wendle::Level::INFO, "cause");
///     let _entered = cause.enter();
///     detached(&cause);
/// });
/// let span = cap.span("detached");
/// assert!(span.is_root());
/// assert_eq!(span.follows_from, [cap.span("cause").id]);
/// ```
///
/// # `skip` and `skip_all`
///
/// `skip(a, b)` leaves those parameters out of the fields (`self` included); `skip_all` leaves
/// them all out. Naming a parameter that does not exist is a compile error.
///
/// ```
/// # use wendle::{collector, instrument};
/// #[instrument(skip(password))]
/// fn login(user: &str, password: &str) {}
///
/// let cap = collector::capture(|| login("ada", "secret"));
/// assert_eq!(cap.span("login").fields_text(), "user=ada");
/// ```
///
/// # `fields`
///
/// Extra fields: `name = value`, with `%` to record the value's `Display` form and `?` for its
/// `Debug` form (`a = %v`, `a = ?v`, or the shorthands `%a`, `?a` for a variable `a`), dotted names
/// (`user.id = 1`), names computed by a constant expression in braces (`{ KEY } = 1`), and a bare
/// name that declares a field without a value, to be recorded later. A field with the name of a
/// parameter takes that parameter's place.
///
/// ```
/// # use wendle::{collector, instrument};
/// #[instrument(fields(user.id = id, kind = %kind, len = list.len(), later))]
/// fn handle(id: u64, kind: &dyn std::fmt::Display, list: Vec<u8>) {}
///
/// let cap = collector::capture(|| handle(7, &"admin", vec![1, 2]));
/// assert_eq!(cap.span("handle").field("user.id").unwrap().to_string(), "7");
/// assert_eq!(cap.span("handle").field("kind").unwrap().to_string(), "admin");
/// assert_eq!(cap.span("handle").field("len").unwrap().to_string(), "2");
/// ```
///
/// # `err` and `ret`
///
/// `err` records an event with the error when the function returns `Err` (its `Display` form,
/// at level `error`); `ret` records the returned value (its `Debug` form, at the span's level).
/// Each takes options in parentheses: `Debug` or `Display` for the form, `level = ...` for the
/// event's level.
///
/// ```
/// # use wendle::{collector, instrument, Level};
/// #[instrument(err(level = "warn"), ret(Display))]
/// fn parse(s: &str) -> Result<u8, std::num::ParseIntError> {
///     s.parse()
/// }
///
/// let cap = collector::capture(|| { let _ = parse("7"); let _ = parse("x"); });
/// let spans = cap.spans_named("parse");
/// let ok = cap.events_in(spans[0])[0];
/// assert_eq!(ok.field("return").unwrap().to_string(), "7");
/// let err = cap.events_in(spans[1])[0];
/// assert_eq!(err.level, Level::WARN);
/// assert_eq!(err.field("error").unwrap().to_string(), "invalid digit found in string");
/// ```
///
/// # Async functions
///
/// ```
/// # use wendle::{collector, instrument};
/// #[instrument(ret)]
/// async fn fetch(id: u32) -> u32 {
///     id + 1
/// }
///
/// let cap = collector::capture(|| assert_eq!(wendle::testing::block_on(fetch(1)), 2));
/// assert_eq!(cap.events_in(cap.span("fetch"))[0].field("return").unwrap().to_string(), "2");
/// ```
///
/// # `impl` blocks and traits
///
/// On an `impl` block, a trait implementation or a trait definition, every method with a body is
/// instrumented as if the attribute were written on it, with `Self` in field values standing for
/// the block's type. Arguments that name parameters (`skip(x)`, `fields(y = x)`) apply to the
/// methods that have them. A method with an `instrument` attribute of its own keeps it, and a
/// `const fn` or a method without a body is left as it is.
///
/// ```
/// # use wendle::{collector, instrument};
/// struct Account {
///     balance: u64,
/// }
///
/// #[instrument(skip(self), fields(amount = by), ret)]
/// impl Account {
///     fn deposit(&mut self, by: u64) -> u64 {
///         self.balance += by;
///         self.balance
///     }
///
///     fn balance(&self) -> u64 {
///         self.balance
///     }
///
///     #[instrument(name = "close_account", skip_all)]
///     fn close(self) {}
/// }
///
/// let cap = collector::capture(|| {
///     let mut a = Account { balance: 1 };
///     assert_eq!(a.deposit(2), 3);
///     assert_eq!(a.balance(), 3);
///     a.close();
/// });
/// assert_eq!(cap.span("deposit").fields_text(), "by=2 amount=2");
/// assert_eq!(cap.span("balance").fields_text(), "");
/// assert!(cap.events_in(cap.span("close_account")).is_empty());
/// ```
///
/// Input the argument grammar does not recognise is reported as a (deprecation) warning at its
/// tokens, and the function is instrumented as if it were not there.
pub use wendle_attributes::instrument;

// What the macros expand to; not part of the public interface.
/// `::wendle::field::debug(&x)` as the attribute's span fields write it, and the debug and
/// display wrappers of its events, taken by the macros with their argument's tokens, and so
/// their spans, unchanged.
#[doc(hidden)]
pub mod __value {
    pub use crate::macro_support::elements::{ByRef, ByValue};
    pub use crate::macro_support::{debug_value as debug, display_value as display};
}
#[doc(hidden)]
pub use core::option::Option::Some as __Some;
#[doc(hidden)]
pub use field::{debug as __debug, display as __display};
#[doc(hidden)]
pub use macro_support::{
    at as __at, call_once as __call_once, causes as __causes, debug_value as __debug_value,
    display_value as __display_value, enabled as __enabled, event as __event, event_at as __event_at,
    event_in as __event_in, event_list as __event_list, fake_return as __fake_return, hint as __hint,
    literal_span_at as __literal_span_at, log_enabled as __log_enabled, on as __on, parent as __parent,
    root_span_at as __root_span_at, span as __span, span_at as __span_at, span_in as __span_in,
    span_list as __span_list, span_of_values as __span_of_values, CURRENT as __CURRENT, NONE as __NONE, ROOT as __ROOT,
};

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
//! - the macros [`span!`], [`event!`], [`level_enabled!`] and [`if_log_enabled!`];
//! - [`Level`] and [`LevelFilter`];
//! - [`Span`] with its guards, [`Id`], [`Metadata`], and [`Instrument`] for futures;
//! - [`field`]: the values fields record, [`field::debug`], [`field::display`], [`field::Empty`];
//! - [`subscriber`]: the [`Subscriber`](subscriber::Subscriber) trait and how to install one;
//! - [`fmt`]: the default subscriber; [`collector`]: the recording one;
//! - [`testing`]: a small executor for `async` tests.

#![warn(missing_docs)]
#![deny(unsafe_op_in_unsafe_fn)]

mod dispatch;
mod instrument;
mod level;
mod macro_support;
mod macros;

pub mod collector;
pub mod field;
pub mod fmt;
pub mod span;
pub mod subscriber;
pub mod testing;

pub use instrument::{Instrument, Instrumented};
pub use level::{Level, LevelFilter, ParseLevelError};
pub use span::{Entered, EnteredSpan, Id, Metadata, Span};

/// Instruments a function: every call creates and enters a span named after the function,
/// with its arguments as fields; `async fn`s run their body inside the span.
///
/// `#[wendle::instrument(level = "debug", skip(password), fields(user.id = id), err, ret)]`:
/// the arguments choose the span's name, target, level, parent and causes, the arguments left
/// out, extra fields, and events for the returned error and value.
///
/// ```
/// #[wendle::instrument]
/// fn work(n: u32) -> u32 {
///     n * 2
/// }
///
/// assert_eq!(work(2), 4);
/// ```
pub use wendle_attributes::instrument;

// What the macros expand to; not part of the public interface.
#[doc(hidden)]
pub use macro_support::{
    enabled as __enabled, event as __event, event_list as __event_list, log_enabled as __log_enabled,
    parent as __parent, span as __span, span_list as __span_list, CURRENT as __CURRENT, NONE as __NONE,
    ROOT as __ROOT,
};
#[doc(hidden)]
pub use field::{debug as __debug, display as __display};

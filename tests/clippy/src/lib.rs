//! Every argument of `#[instrument]`, in the sync and async shapes, on functions and methods.
//! Clippy, with its default lints and with `pedantic` and `nursery`, reports nothing here but
//! the deprecation warnings for the unrecognised input.

use std::fmt;
use wendle::{instrument, Id, Level, Span};

/// An error with `Display` and `Debug` forms.
#[derive(Debug)]
pub struct Refused;

impl fmt::Display for Refused {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("refused")
    }
}

/// A level named by a path.
pub const VERBOSE: Level = Level::TRACE;

/// An argument the grammar does not know: a warning, and the function still compiles.
#[instrument(bogus)]
#[must_use]
pub fn unrecognised(n: u8) -> u8 {
    n
}

/// Unrecognised input between known arguments, and a path.
#[instrument(level = "debug", foo = 1, ret, a::b)]
#[must_use]
pub fn unrecognised_among_others(n: u8) -> u8 {
    n
}

/// Name, target, level and fields in every form.
#[instrument("named", target = "checks", level = VERBOSE, skip(secret), fields(shown = %n, dbg = ?n, sum = n + 1, empty))]
#[must_use]
pub fn every_field(n: u32, secret: &str) -> u32 {
    n + u32::try_from(secret.len()).unwrap_or(0)
}

/// A root span with causes from an `Option`.
#[instrument(parent = None, follows_from = cause, skip_all)]
pub fn root_after(cause: Option<Id>) {}

/// A parent and an array of causes.
#[instrument(parent = parent, follows_from = [a.id(), b.id()], skip(parent, a, b))]
#[must_use]
pub fn child_after(parent: &Span, a: &Span, b: &Span, n: u8) -> u8 {
    n
}

/// Both events, with options.
///
/// # Errors
///
/// When `n` is zero.
#[instrument(err(Debug, level = "warn"), ret(Display, level = 2))]
pub fn both_events(n: u8) -> Result<u8, Refused> {
    if n == 0 {
        return Err(Refused);
    }
    Ok(n)
}

/// The error event alone.
///
/// # Errors
///
/// When `n` is zero.
#[instrument(err)]
pub fn error_event(n: u8) -> Result<(), Refused> {
    if n == 0 {
        Err(Refused)
    } else {
        Ok(())
    }
}

/// The return-value event alone, returning a borrow taken through `&mut`.
#[instrument(skip_all, ret)]
pub fn return_event(buf: &mut Vec<u8>) -> &[u8] {
    buf.push(1);
    buf
}

/// The async shapes.
pub mod asynchronous {
    use super::{instrument, Id, Refused};

    /// No events.
    #[instrument(follows_from = cause)]
    pub async fn plain(cause: Option<Id>, n: u8) -> u8 {
        n
    }

    /// Both events.
    ///
    /// # Errors
    ///
    /// When `n` is zero.
    #[instrument(err, ret)]
    pub async fn both(n: u8) -> Result<u8, Refused> {
        if n == 0 {
            Err(Refused)
        } else {
            Ok(n)
        }
    }

    /// An unrecognised argument in an async function.
    #[instrument(bogus, ret)]
    pub async fn unrecognised(n: u8) -> u8 {
        n
    }
}

/// Methods with a receiver.
#[derive(Debug, Default)]
pub struct Reader {
    buf: Vec<u8>,
}

impl Reader {
    /// A borrow through `&mut self`, under both events.
    ///
    /// # Errors
    ///
    /// When the buffer is empty.
    #[instrument(skip_all, err, ret)]
    pub fn fill_buf(&mut self) -> Result<&[u8], Refused> {
        if self.buf.is_empty() {
            return Err(Refused);
        }
        Ok(&self.buf)
    }

    /// The receiver recorded.
    #[instrument(level = "info")]
    #[must_use]
    pub fn len(&self) -> usize {
        self.buf.len()
    }

    /// Whether the buffer is empty.
    #[must_use]
    pub const fn is_empty(&self) -> bool {
        self.buf.is_empty()
    }
}

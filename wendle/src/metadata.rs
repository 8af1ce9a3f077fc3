//! What identifies a span and what describes it: [`Id`] and [`Metadata`].
//!
//! Both are plain values that every other module passes around; this module depends on nothing
//! but [`Level`].

use crate::level::Level;
use core::fmt;
use std::cell::Cell;
use std::num::NonZeroU64;
use std::sync::atomic::{AtomicU64, Ordering};

/// How many low bits of an id number a span within its thread's block of ids: ids whose
/// numbers agree above these bits were made on one thread.
pub(crate) const ID_BLOCK_BITS: u32 = 10;

/// A span's identity, unique within the process.
///
/// ```
/// use wendle::{collector, span, Level};
///
/// collector::capture(|| {
///     let a = span!(target: "app", Level::INFO, "a");
///     let b = span!(target: "app", Level::INFO, "b");
///     assert_ne!(a.id(), b.id());
///     assert!(a.id().unwrap().into_u64() > 0);
/// });
/// ```
#[derive(Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct Id(NonZeroU64);

impl Id {
    /// A fresh id. Each thread takes ids from a block of `1 << ID_BLOCK_BITS` that it reserved
    /// for itself, so threads making spans at once do not share a counter.
    pub(crate) fn next() -> Id {
        const BLOCK: u64 = 1 << ID_BLOCK_BITS;
        static NEXT_BLOCK: AtomicU64 = AtomicU64::new(BLOCK);
        thread_local! {
            static RANGE: Cell<(u64, u64)> = const { Cell::new((0, 0)) };
        }
        let n = RANGE
            .try_with(|range| {
                let (mut next, mut end) = range.get();
                if next == end {
                    next = NEXT_BLOCK.fetch_add(BLOCK, Ordering::Relaxed);
                    end = next + BLOCK;
                }
                range.set((next + 1, end));
                next
            })
            // A thread being torn down takes a whole block for one id.
            .unwrap_or_else(|_| NEXT_BLOCK.fetch_add(BLOCK, Ordering::Relaxed));
        Id(NonZeroU64::new(n).expect("span id counter wrapped"))
    }

    /// The id as a number (never 0).
    pub fn into_u64(self) -> u64 {
        self.0.get()
    }
}

impl fmt::Debug for Id {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "Id({})", self.0)
    }
}

/// What a span or an event is: name, target and level.
///
/// ```
/// use wendle::{Level, Metadata};
///
/// let m = Metadata::new("connect", "net::tcp", Level::DEBUG);
/// assert_eq!((m.name(), m.target(), m.level()), ("connect", "net::tcp", Level::DEBUG));
/// ```
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct Metadata {
    name: &'static str,
    target: &'static str,
    level: Level,
}

impl Metadata {
    /// Metadata with the given name, target and level.
    #[inline]
    pub const fn new(name: &'static str, target: &'static str, level: Level) -> Self {
        Metadata { name, target, level }
    }

    /// The span's name; `"event"` for an event.
    pub fn name(&self) -> &'static str {
        self.name
    }

    /// The target: by default the module path of the code that made the span or event.
    pub fn target(&self) -> &'static str {
        self.target
    }

    /// The level.
    pub fn level(&self) -> Level {
        self.level
    }
}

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

/// How many low bits of an id made in a thread's table of live spans number it in that table;
/// the bits above hold the table's number plus one.
pub(crate) const ID_SEQ_BITS: u32 = 40;

/// How many tables of live spans ids can name; ids above them come from blocks.
pub(crate) const ID_TABLES: usize = 4096;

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
    /// A fresh id for a span made outside a table of live spans (see [`Id::in_table`]): each
    /// thread takes such ids from a block of `1 << ID_BLOCK_BITS` that it reserved for itself,
    /// so threads making spans at once do not share a counter. The blocks start above every
    /// id a table can make.
    pub(crate) fn next() -> Id {
        const BLOCK: u64 = 1 << ID_BLOCK_BITS;
        static NEXT_BLOCK: AtomicU64 = AtomicU64::new(((ID_TABLES as u64) + 1) << ID_SEQ_BITS);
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

    /// The id of the span numbered `seq` (from 1, below `1 << ID_SEQ_BITS`) in the table of
    /// live spans `table` (below `ID_TABLES`).
    pub(crate) fn in_table(table: usize, seq: u64) -> Id {
        debug_assert!(table < ID_TABLES && seq > 0 && seq < 1 << ID_SEQ_BITS);
        Id(NonZeroU64::new(((table as u64) + 1) << ID_SEQ_BITS | seq).expect("the table's number is above 0"))
    }

    /// The table and the number in it of an id that [`Id::in_table`] made.
    pub(crate) fn table_and_seq(self) -> Option<(usize, u64)> {
        let table = (self.0.get() >> ID_SEQ_BITS) as usize;
        (1..=ID_TABLES).contains(&table).then(|| (table - 1, self.0.get() & ((1 << ID_SEQ_BITS) - 1)))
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

//! The live spans by id, which [`SpanData::find`] reads.
//!
//! Each thread registers the spans it makes in a table of its own, without a lock: a span's id
//! names the table (its high bits) and its slot there (its number in the table, modulo
//! `SLOTS`), so making a span is one store, and closing it one store and one load. Looking a
//! span up, which is rare, is announced in `FINDERS` and done under `FIND_LOCK`; a span that
//! closes while a lookup may run waits for that lock before its record can be freed, so a
//! lookup never reads a freed record:
//!
//! - closing: `slot = null` (sequentially consistent), then if `FINDERS > 0`, lock and unlock;
//! - lookup: `FINDERS += 1`, lock, read the slot and count a reference, unlock, `FINDERS -= 1`.
//!
//! Either the lookup reads the slot after it was cleared, or the closing sees the lookup and
//! waits until it counted its reference. Only the table's thread fills slots.
//!
//! A span whose slot is still taken (by a span made `SLOTS` spans before and still live), and
//! the spans of a thread that found no table (more than `ID_TABLES` threads at once, or one
//! being torn down), go to a [`SpanStore`] under its lock. A thread's table goes back to a pool
//! when the thread ends, for the next thread; its live spans stay in it until they close.

use crate::metadata::{Id, ID_SEQ_BITS, ID_TABLES};
use crate::output::lock;
use crate::record::SpanData;
use crate::store::SpanStore;
use std::ptr::null_mut;
use std::sync::atomic::{AtomicPtr, AtomicU64, AtomicUsize, Ordering};
use std::sync::{Arc, Mutex, OnceLock};

/// Slots per table.
const SLOTS: usize = 256;

struct Table {
    slots: [AtomicPtr<SpanData>; SLOTS],
    /// The number of the table's next span. Only the thread that holds the table reads and
    /// writes it; the pool's lock orders one holder after the other.
    next: AtomicU64,
}

/// The tables, by number; made on demand and never freed (there are at most as many as threads
/// ran at once).
static TABLES: [AtomicPtr<Table>; ID_TABLES] = [const { AtomicPtr::new(null_mut()) }; ID_TABLES];

/// Tables not held by a thread, and how many were made.
struct Pool {
    free: Vec<usize>,
    made: usize,
}

static POOL: Mutex<Pool> = Mutex::new(Pool { free: Vec::new(), made: 0 });

/// How many lookups run now.
static FINDERS: AtomicUsize = AtomicUsize::new(0);
static FIND_LOCK: Mutex<()> = Mutex::new(());

/// The table a thread holds, given back when it ends.
struct Held(Option<(usize, &'static Table)>);

impl Held {
    fn take() -> Held {
        let mut pool = lock(&POOL);
        if let Some(at) = pool.free.pop() {
            // SAFETY: tables in the pool were made below and are never freed.
            return Held(Some((at, unsafe { &*TABLES[at].load(Ordering::Acquire) })));
        }
        if pool.made == ID_TABLES {
            return Held(None);
        }
        let at = pool.made;
        pool.made += 1;
        let table: &'static Table = Box::leak(Box::new(Table {
            slots: [const { AtomicPtr::new(null_mut()) }; SLOTS],
            next: AtomicU64::new(1),
        }));
        TABLES[at].store(std::ptr::from_ref(table).cast_mut(), Ordering::Release);
        Held(Some((at, table)))
    }
}

impl Drop for Held {
    fn drop(&mut self) {
        if let Some((at, _)) = self.0 {
            lock(&POOL).free.push(at);
        }
    }
}

thread_local! {
    static HELD: Held = Held::take();
}

/// Where a span is registered: its slot, or the store (`None`).
#[derive(Clone, Copy, Default)]
pub(crate) struct Registration(Option<&'static AtomicPtr<SpanData>>);

/// A fresh id for a span made on the calling thread.
pub(crate) fn next_id() -> Id {
    let made = HELD.try_with(|held| {
        let (at, table) = held.0?;
        let seq = table.next.load(Ordering::Relaxed);
        if seq >= 1 << ID_SEQ_BITS {
            return None;
        }
        table.next.store(seq + 1, Ordering::Relaxed);
        Some(Id::in_table(at, seq))
    });
    made.ok().flatten().unwrap_or_else(Id::next)
}

/// Where the span `id`, just made on the calling thread, is registered: its slot when that is
/// free, else the store. The slot stays free until [`register`] fills it, since only the
/// calling thread fills its table's slots.
pub(crate) fn place(id: Id) -> Registration {
    let slot = id.table_and_seq().and_then(|(table, seq)| {
        let table = TABLES[table].load(Ordering::Acquire);
        // SAFETY: tables are never freed.
        (!table.is_null()).then(|| unsafe { &(*table).slots[seq as usize % SLOTS] })
    });
    Registration(slot.filter(|slot| slot.load(Ordering::Relaxed).is_null()))
}

fn store() -> &'static SpanStore<Stored> {
    static STORE: OnceLock<SpanStore<Stored>> = OnceLock::new();
    STORE.get_or_init(SpanStore::default)
}

/// The store's entry for a live span: its record, not counted as a reference.
struct Stored(*const SpanData);

// SAFETY: the pointer is only read under the store's lock, to count a reference of a
// `SpanData`, which is `Send + Sync`, while it is live.
unsafe impl Send for Stored {}

/// Makes the record `data` of the span `id` findable until [`unregister`], which must come
/// before the reference `data` points through is released.
pub(crate) fn register(id: Id, at: Registration, data: *const SpanData) {
    match at.0 {
        Some(slot) => slot.store(data.cast_mut(), Ordering::Release),
        None => store().insert(id, Stored(data)),
    }
}

pub(crate) fn unregister(id: Id, at: Registration) {
    match at.0 {
        Some(slot) => {
            slot.store(null_mut(), Ordering::SeqCst);
            if FINDERS.load(Ordering::SeqCst) != 0 {
                drop(lock(&FIND_LOCK));
            }
        }
        None => drop(store().remove(id)),
    }
}

/// Counts a reference of a record read from the registry.
///
/// # Safety
///
/// `data` is registered, and stays so until this returns.
unsafe fn counted(data: *const SpanData) -> Arc<SpanData> {
    // SAFETY: a registered record has a live reference, which its span releases only after
    // unregistering it.
    unsafe {
        Arc::increment_strong_count(data);
        Arc::from_raw(data)
    }
}

/// The record of the live span `id`.
pub(crate) fn find(id: Id) -> Option<Arc<SpanData>> {
    if let Some((table, seq)) = id.table_and_seq() {
        let table = TABLES[table].load(Ordering::Acquire);
        if !table.is_null() {
            // SAFETY: tables are never freed.
            let slot = unsafe { &(*table).slots[seq as usize % SLOTS] };
            FINDERS.fetch_add(1, Ordering::SeqCst);
            let guard = lock(&FIND_LOCK);
            let data = slot.load(Ordering::SeqCst);
            // SAFETY: while this lookup is announced and holds the lock, a record read from a
            // slot stays registered (see the module's comment).
            let found = (!data.is_null() && unsafe { (*data).id() } == id).then(|| unsafe { counted(data) });
            drop(guard);
            FINDERS.fetch_sub(1, Ordering::SeqCst);
            if found.is_some() {
                return found;
            }
        }
    }
    // SAFETY: the store's lock is held while the record is read, and entries are removed under
    // it before their record's reference is released.
    store().get_with(id, |stored| unsafe { counted(stored.0) })
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::collector::Collector;
    use crate::span::Span;
    use crate::subscriber;
    use crate::{span, Level};

    fn make(n: usize) -> Vec<Span> {
        (0..n).map(|i| span!(target: "live", Level::INFO, "s", i)).collect()
    }

    fn found(span: &Span) -> bool {
        SpanData::find(span.id().unwrap()).is_some_and(|data| Some(data.id()) == span.id())
    }

    #[test]
    fn spans_are_found_while_they_live_from_any_thread() {
        let shared = Arc::new(Collector::new());
        // More spans than a table has slots: the later ones whose slot is taken go to the store.
        let spans = std::thread::scope(|s| {
            let made: Vec<_> =
                (0..4).map(|_| s.spawn(|| subscriber::with_default(shared.clone(), || make(SLOTS + 40)))).collect();
            made.into_iter().flat_map(|t| t.join().unwrap()).collect::<Vec<_>>()
        });
        std::thread::scope(|s| {
            for chunk in spans.chunks(SLOTS / 2) {
                s.spawn(move || assert!(chunk.iter().all(found)));
            }
        });
        let ids: Vec<_> = spans.iter().map(|s| s.id().unwrap()).collect();
        drop(spans);
        assert!(ids.iter().all(|id| SpanData::find(*id).is_none()), "a closed span is not found");
    }

    #[test]
    fn a_table_taken_over_from_an_ended_thread_keeps_its_live_spans() {
        let shared = Arc::new(Collector::new());
        let on_thread = |f: fn() -> Vec<Span>| {
            let shared = shared.clone();
            std::thread::spawn(move || subscriber::with_default(shared, f)).join().unwrap()
        };
        let older = on_thread(|| make(3));
        // The next threads may take the ended thread's table: their spans go round its slots.
        let newer = on_thread(|| make(2 * SLOTS));
        let newest = on_thread(|| make(5));
        assert!(older.iter().chain(&newer).chain(&newest).all(found));
        let mut ids: Vec<_> = older.iter().chain(&newer).chain(&newest).map(|s| s.id()).collect();
        ids.sort();
        ids.dedup();
        assert_eq!(ids.len(), 3 + 2 * SLOTS + 5, "ids are unique");
    }

    #[test]
    fn lookups_racing_with_closing_spans_find_live_records_or_none() {
        let shared = Arc::new(Collector::new());
        let ids: Vec<Id> = Vec::new();
        let ids = Mutex::new(ids);
        std::thread::scope(|s| {
            for _ in 0..2 {
                s.spawn(|| {
                    subscriber::with_default(shared.clone(), || {
                        for _ in 0..200 {
                            let spans = make(16);
                            lock(&ids).extend(spans.iter().map(|s| s.id().unwrap()));
                        }
                    })
                });
            }
            for _ in 0..2 {
                s.spawn(|| {
                    for _ in 0..200 {
                        let known: Vec<Id> = lock(&ids).iter().rev().take(32).copied().collect();
                        for id in known {
                            if let Some(data) = SpanData::find(id) {
                                assert_eq!(data.id(), id);
                                assert_eq!(data.metadata().name(), "s");
                            }
                        }
                    }
                });
            }
        });
    }
}

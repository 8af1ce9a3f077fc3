//! A map from span ids to the records of live spans, split into shards so that threads
//! making spans at once do not wait on one lock: where a live span is registered when its
//! thread's table (see [`live`](crate::live)) has no free slot for it.
//!
//! A span's shard comes from its id's block (see [`Id`]): ids of a thread come from a block of
//! its own or from its table, so its spans meet in one shard, mostly apart from other threads' spans, and that
//! shard's lock is uncontended however many threads run. A span entered on another thread still
//! finds its shard by its id. Each lock is held only to insert, update or remove one entry;
//! nothing is formatted while it is held, and a lock poisoned by a panic elsewhere is recovered.
//!
//! In a shard, the latest entries are kept in a short list searched from its end: a thread's
//! spans mostly close in the reverse order they were made, so the entry wanted is at or near
//! the end, which costs less than hashing. The list moves its entries to a map when it is full,
//! so many live spans cost what a map costs.

use crate::metadata::{Id, ID_BLOCK_BITS};
use std::collections::HashMap;
use std::hash::{BuildHasherDefault, Hasher};
use std::sync::{Mutex, MutexGuard};

const SHARDS: usize = 64;

/// Ids are unique numbers already; a multiply spreads them over the table.
#[derive(Default)]
struct IdHasher(u64);

impl Hasher for IdHasher {
    fn finish(&self) -> u64 {
        self.0
    }

    fn write(&mut self, bytes: &[u8]) {
        for &b in bytes {
            self.0 = (self.0 << 8 | u64::from(b)).wrapping_mul(0x9e37_79b9_7f4a_7c15);
        }
    }

    fn write_u64(&mut self, n: u64) {
        self.0 = n.wrapping_mul(0x9e37_79b9_7f4a_7c15);
    }
}

/// How many of the latest entries of a shard are kept in its list.
const RECENT: usize = 16;

struct Shard<T> {
    recent: Vec<(Id, T)>,
    older: HashMap<Id, T, BuildHasherDefault<IdHasher>>,
}

impl<T> Default for Shard<T> {
    fn default() -> Self {
        Shard { recent: Vec::new(), older: HashMap::default() }
    }
}

impl<T> Shard<T> {
    fn insert(&mut self, id: Id, value: T) {
        if self.recent.len() == RECENT {
            self.older.extend(self.recent.drain(..));
        }
        self.recent.push((id, value));
    }

    fn get(&self, id: Id) -> Option<&T> {
        match self.recent.iter().rev().find(|(k, _)| *k == id) {
            Some((_, value)) => Some(value),
            None => self.older.get(&id),
        }
    }

    fn remove(&mut self, id: Id) -> Option<T> {
        match self.recent.iter().rposition(|(k, _)| *k == id) {
            Some(at) if at + 1 == self.recent.len() => self.recent.pop().map(|(_, value)| value),
            Some(at) => Some(self.recent.remove(at).1),
            None => self.older.remove(&id),
        }
    }
}

/// One shard on a cache line of its own.
#[repr(align(128))]
struct Padded<T>(Mutex<Shard<T>>);

pub(crate) struct SpanStore<T> {
    shards: Box<[Padded<T>]>,
}

impl<T> Default for SpanStore<T> {
    fn default() -> Self {
        SpanStore { shards: (0..SHARDS).map(|_| Padded(Mutex::new(Shard::default()))).collect() }
    }
}

impl<T> SpanStore<T> {
    fn shard(&self, id: Id) -> MutexGuard<'_, Shard<T>> {
        let at = (id.into_u64() >> ID_BLOCK_BITS) as usize % SHARDS;
        crate::output::lock(&self.shards[at].0)
    }

    pub(crate) fn insert(&self, id: Id, value: T) {
        self.shard(id).insert(id, value);
    }

    /// What `f` gives for the entry of `id`, run under the shard's lock.
    pub(crate) fn get_with<R>(&self, id: Id, f: impl FnOnce(&T) -> R) -> Option<R> {
        self.shard(id).get(id).map(f)
    }

    pub(crate) fn remove(&self, id: Id) -> Option<T> {
        self.shard(id).remove(id)
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn entries_are_found_from_any_thread() {
        let store = SpanStore::<u64>::default();
        let ids: Vec<Id> = std::thread::scope(|s| {
            let made: Vec<_> = (0..4).map(|_| s.spawn(|| (0..3000).map(|_| Id::next()).collect::<Vec<_>>())).collect();
            made.into_iter().flat_map(|t| t.join().unwrap()).collect()
        });
        for id in &ids {
            store.insert(*id, id.into_u64());
        }
        std::thread::scope(|s| {
            for chunk in ids.chunks(1000) {
                let store = &store;
                s.spawn(move || {
                    for id in chunk {
                        assert_eq!(store.get_with(*id, |v| *v), Some(id.into_u64()));
                        assert_eq!(store.remove(*id), Some(id.into_u64()));
                        assert_eq!(store.remove(*id), None);
                    }
                });
            }
        });
    }

    #[test]
    fn a_shard_finds_each_live_entry_in_the_list_or_the_map() {
        // Entries closed innermost first, oldest first, and a long-lived one among short ones.
        let ids: Vec<Id> = (0..3 * RECENT).map(|_| Id::next()).collect();
        let innermost_first: Vec<_> = ids.iter().rev().copied().collect();
        let oldest_first = ids.clone();
        let long_lived_last: Vec<_> = ids[1..].iter().chain(&ids[..1]).copied().collect();
        for order in [innermost_first, oldest_first, long_lived_last] {
            let mut shard = Shard::default();
            for id in &ids {
                shard.insert(*id, id.into_u64());
            }
            for (closed, id) in order.iter().enumerate() {
                assert_eq!(shard.remove(*id), Some(id.into_u64()));
                assert_eq!(shard.get(*id), None);
                for live in &order[closed + 1..] {
                    assert_eq!(shard.get(*live), Some(&live.into_u64()));
                }
            }
            assert!(shard.recent.is_empty() && shard.older.is_empty());
        }
    }
}

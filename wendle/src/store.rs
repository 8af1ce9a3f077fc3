//! A map from span ids to the records of live spans, split into shards so that threads
//! making spans at once do not wait on one lock.
//!
//! A span's shard comes from its id's block (see [`Id`]): every thread takes ids from a block of
//! its own, so its spans meet in one shard, mostly apart from other threads' spans, and that
//! shard's lock is uncontended however many threads run. A span entered on another thread still
//! finds its shard by its id. Each lock is held only to insert, update or remove one entry;
//! nothing is formatted while it is held, and a lock poisoned by a panic elsewhere is recovered.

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

type Shard<T> = HashMap<Id, T, BuildHasherDefault<IdHasher>>;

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

    /// A copy of the entry of `id` (for a handle such as an `Arc`, taken out of the lock).
    pub(crate) fn get(&self, id: Id) -> Option<T>
    where
        T: Clone,
    {
        self.shard(id).get(&id).cloned()
    }

    pub(crate) fn remove(&self, id: Id) -> Option<T> {
        self.shard(id).remove(&id)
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
                        assert_eq!(store.get(*id), Some(id.into_u64()));
                        assert_eq!(store.remove(*id), Some(id.into_u64()));
                        assert_eq!(store.remove(*id), None);
                    }
                });
            }
        });
    }
}

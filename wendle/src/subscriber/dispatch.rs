//! Which subscriber is current, and the level hint that keeps the disabled path cheap.
//!
//! `HINT` holds the rank of the least severe level that any installed subscriber (the global one
//! or any thread's scoped one) might want. A level below it is disabled after one relaxed load,
//! with no thread-local access; that is the whole cost of a disabled span. Levels at or above the
//! hint take the slow path, which looks up the calling thread's subscriber. The hint is
//! recomputed under `REGISTRY`'s lock whenever a subscriber is installed or removed, so it is
//! never stricter than an installed subscriber's filter.

use crate::level::{Level, LevelFilter};
use super::Subscriber;
use std::cell::RefCell;
use std::sync::atomic::{AtomicU8, AtomicUsize, Ordering};
use std::sync::{Arc, Mutex, OnceLock};

/// A shared subscriber together with its level filter, read once when it was installed.
#[derive(Clone)]
pub(crate) struct Dispatch {
    pub(crate) subscriber: Arc<dyn Subscriber>,
    pub(crate) max_level: LevelFilter,
}

impl Dispatch {
    pub(crate) fn new(subscriber: Arc<dyn Subscriber>) -> Self {
        let max_level = subscriber.max_level();
        Dispatch { subscriber, max_level }
    }

    pub(crate) fn same(&self, other: &Dispatch) -> bool {
        std::ptr::addr_eq(Arc::as_ptr(&self.subscriber), Arc::as_ptr(&other.subscriber))
    }
}

static HINT: AtomicU8 = AtomicU8::new(LevelFilter::OFF.rank());
static SCOPED_ACTIVE: AtomicUsize = AtomicUsize::new(0);
static GLOBAL: OnceLock<Dispatch> = OnceLock::new();

/// The filters of every installed subscriber, from which `HINT` is computed.
struct Registry {
    global: LevelFilter,
    /// How many scoped subscribers are installed, per filter rank.
    scoped: [usize; 6],
}

static REGISTRY: Mutex<Registry> = Mutex::new(Registry { global: LevelFilter::OFF, scoped: [0; 6] });

impl Registry {
    fn publish_hint(&self) {
        let scoped_min = self.scoped.iter().position(|&n| n > 0).unwrap_or(5) as u8;
        HINT.store(self.global.rank().min(scoped_min), Ordering::Relaxed);
    }
}

fn registry() -> std::sync::MutexGuard<'static, Registry> {
    REGISTRY.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
}

thread_local! {
    static SCOPED: RefCell<Option<Dispatch>> = const { RefCell::new(None) };
}

/// Whether a span or event of `level` may be wanted by the calling thread's subscriber.
#[inline(always)]
pub(crate) fn level_enabled(level: Level) -> bool {
    level.rank() >= HINT.load(Ordering::Relaxed) && level_enabled_slow(level)
}

#[inline(never)]
fn level_enabled_slow(level: Level) -> bool {
    if SCOPED_ACTIVE.load(Ordering::Relaxed) > 0 {
        let scoped = SCOPED
            .try_with(|s| s.borrow().as_ref().map(|d| d.max_level.allows(level)))
            .ok()
            .flatten();
        if let Some(enabled) = scoped {
            return enabled;
        }
    }
    GLOBAL.get().is_some_and(|d| d.max_level.allows(level))
}

/// The calling thread's subscriber: its scoped one, else the global one.
pub(crate) fn current() -> Option<Dispatch> {
    if SCOPED_ACTIVE.load(Ordering::Relaxed) > 0 {
        if let Ok(Some(d)) = SCOPED.try_with(|s| s.borrow().clone()) {
            return Some(d);
        }
    }
    GLOBAL.get().cloned()
}

pub(crate) fn set_global(dispatch: Dispatch) -> Result<(), ()> {
    let mut reg = registry();
    let filter = dispatch.max_level;
    GLOBAL.set(dispatch).map_err(|_| ())?;
    reg.global = filter;
    reg.publish_hint();
    Ok(())
}

/// Installs `dispatch` as the calling thread's subscriber; gives the one it replaces.
pub(crate) fn push_scoped(dispatch: Dispatch) -> Option<Dispatch> {
    let mut reg = registry();
    reg.scoped[usize::from(dispatch.max_level.rank())] += 1;
    SCOPED_ACTIVE.fetch_add(1, Ordering::Relaxed);
    reg.publish_hint();
    drop(reg);
    SCOPED.with(|s| s.borrow_mut().replace(dispatch))
}

/// Undoes one [`push_scoped`], putting `previous` back.
pub(crate) fn pop_scoped(previous: Option<Dispatch>) {
    let removed = SCOPED.try_with(|s| std::mem::replace(&mut *s.borrow_mut(), previous)).ok().flatten();
    if let Some(removed) = &removed {
        let mut reg = registry();
        reg.scoped[usize::from(removed.max_level.rank())] -= 1;
        SCOPED_ACTIVE.fetch_sub(1, Ordering::Relaxed);
        reg.publish_hint();
    }
    // The removed subscriber may run code of its own when it is dropped; do that outside the
    // lock and the thread-local borrow.
    drop(removed);
}

//! Which subscriber is current, and the checks that keep the disabled path cheap.
//!
//! `HINT` holds the rank of the least severe level that any installed subscriber (the global one
//! or any thread's scoped one) might want, for any target. A level below it is disabled after one
//! relaxed load, with no thread-local access. The hint is recomputed under `REGISTRY`'s lock
//! whenever a subscriber is installed or removed, so it is never stricter than an installed
//! subscriber's filter.
//!
//! With the `log` feature, a thread without a subscriber sends its spans and events to the
//! `log` facade: a level below the hint is disabled after one more load, of `log`'s maximum
//! level. The hint's lowest bit tells whether that can happen at all (no global subscriber is
//! installed), so that a level `log` lets through and the global subscriber does not stays
//! disabled without the slow path.
//!
//! Levels at or above the hint take the slow path: the calling thread's subscriber, and its
//! filter for the target. For the global subscriber that answer is cached per target (see
//! [`TargetSlot`]), so a span that a per-target filter turns off costs a few loads;
//! a scoped subscriber (tests, mostly) is asked on every call.
//!
//! The global subscriber is reached through a `&'static`, so creating a span never touches a
//! reference count that every thread shares.

use super::Subscriber;
use crate::level::{Level, LevelFilter};
use crate::loan::Lender;
use std::cell::RefCell;
use std::ops::Deref;
use std::sync::atomic::{AtomicU64, AtomicU8, AtomicUsize, Ordering};
use std::sync::{Arc, Mutex, OnceLock};

/// A subscriber with what was read from it once, when it was installed.
pub(crate) struct Installed {
    pub(crate) subscriber: Box<dyn Subscriber>,
    pub(crate) max_level: LevelFilter,
    /// Whether spans measure their busy and idle time for it.
    pub(crate) timings: bool,
}

impl Installed {
    pub(crate) fn new(subscriber: Box<dyn Subscriber>) -> Installed {
        let max_level = subscriber.max_level();
        let timings = subscriber.wants_timings();
        Installed { subscriber, max_level, timings }
    }

    /// Whether a span or event of `level` and `target` passes the subscriber's level filters.
    #[inline]
    pub(crate) fn allows(&self, target: &str, level: Level) -> bool {
        self.max_level.allows(level) && self.subscriber.max_level_for(target).allows(level)
    }
}

/// A handle to an installed subscriber: the global one by reference, a scoped one shared.
#[derive(Clone)]
pub(crate) enum Dispatch {
    Global(&'static Installed),
    Scoped(Arc<Installed>),
}

impl Dispatch {
    pub(crate) fn same(&self, other: &Dispatch) -> bool {
        std::ptr::eq::<Installed>(&**self, &**other)
    }
}

impl Deref for Dispatch {
    type Target = Installed;

    #[inline]
    fn deref(&self) -> &Installed {
        match self {
            Dispatch::Global(d) => d,
            Dispatch::Scoped(d) => d,
        }
    }
}

/// `(rank << 1) | LOG_OUT`, where `rank` is that of the least severe level any installed
/// subscriber might want.
static HINT: AtomicU8 = AtomicU8::new(LevelFilter::OFF.rank() << 1 | LOG_OUT);
/// The bit of `HINT` that tells that threads without a subscriber may send to the `log` facade.
const LOG_OUT: u8 = cfg!(feature = "log") as u8;
static SCOPED_ACTIVE: AtomicUsize = AtomicUsize::new(0);
static GLOBAL: OnceLock<Installed> = OnceLock::new();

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
        let hint = self.global.rank().min(scoped_min);
        let log_out = if GLOBAL.get().is_some() { 0 } else { LOG_OUT };
        HINT.store(hint << 1 | log_out, Ordering::Relaxed);
        #[cfg(feature = "log")]
        crate::log::wendle_levels_changed(LevelFilter::from_rank(hint));
    }
}

/// Publishes the hint again, for a bridge installed after the subscribers.
#[cfg(feature = "log")]
pub(crate) fn republish_hint() {
    registry().publish_hint();
}

fn registry() -> std::sync::MutexGuard<'static, Registry> {
    crate::output::lock(&REGISTRY)
}

/// A thread's scoped subscriber, and what keeps one lent to an event alive.
///
/// An event borrows the scoped subscriber instead of counting a reference. While one is lent,
/// a subscriber removed on this thread (a guard dropped by the subscriber's own code, say) is
/// kept by `loans` until the last loan ends.
struct Scoped {
    current: RefCell<Option<Arc<Installed>>>,
    loans: Lender<Arc<Installed>>,
}

thread_local! {
    static SCOPED: Scoped = const { Scoped { current: RefCell::new(None), loans: Lender::new() } };
}

/// Whether a span or event of `level` may be wanted by the calling thread's subscriber, for
/// some target.
#[inline]
pub(crate) fn level_enabled(level: Level) -> bool {
    passes_hint(level) && level_enabled_slow(level)
}

/// Whether any installed subscriber might want `level`: one load and compare.
#[inline]
pub(crate) fn passes_hint(level: Level) -> bool {
    above_hint(level, HINT.load(Ordering::Relaxed))
}

/// `level.rank() >= hint >> 1`, whatever the low bit, in one compare with a constant.
#[inline]
fn above_hint(level: Level, hint: u8) -> bool {
    (level.rank() << 1 | 1) >= hint
}

#[inline(never)]
fn level_enabled_slow(level: Level) -> bool {
    if SCOPED_ACTIVE.load(Ordering::Relaxed) > 0 {
        let scoped = SCOPED.try_with(|s| s.current.borrow().as_ref().map(|d| d.max_level.allows(level))).ok().flatten();
        if let Some(enabled) = scoped {
            return enabled;
        }
    }
    GLOBAL.get().is_some_and(|d| d.max_level.allows(level))
}

/// What the global subscriber's filter lets through per target, learnt on a target's first
/// span or event: a table of `TARGET_SLOTS` slots, shared by every callsite, so that a callsite
/// needs no `static` of its own (each one is an item the compiler checks, evaluates and emits).
///
/// A slot's `key` is the address of a target string, claimed once; its `state` holds `VALID`,
/// the target's length and one bit per level. A target is looked for in `PROBES` slots from the
/// one its address hashes to; one that finds them all taken, or a string that shares its
/// address with a longer or shorter one, asks the filter every time.
struct TargetSlot {
    key: AtomicUsize,
    state: AtomicU64,
}

const TARGET_SLOTS: usize = 1024;
const PROBES: usize = 8;
const VALID: u64 = 1 << 7;

static TARGETS: [TargetSlot; TARGET_SLOTS] =
    [const { TargetSlot { key: AtomicUsize::new(0), state: AtomicU64::new(0) } }; TARGET_SLOTS];

/// The slot where the search for the target at `key` starts: the address's high product bits.
#[inline]
fn first_slot(key: usize) -> usize {
    ((key as u64).wrapping_mul(0x9E37_79B9_7F4A_7C15) >> (64 - TARGET_SLOTS.trailing_zeros())) as usize
}

/// The levels that the global subscriber `global` lets through for `target`, one bit per level.
#[inline]
fn target_levels(global: &Installed, target: &'static str) -> u64 {
    let key = target.as_ptr() as usize;
    let slot = &TARGETS[first_slot(key)];
    if slot.key.load(Ordering::Acquire) == key {
        let state = slot.state.load(Ordering::Acquire);
        if state & VALID != 0 && state >> 8 == target.len() as u64 {
            return state;
        }
    }
    target_levels_slow(global, target)
}

#[cold]
fn target_levels_slow(global: &Installed, target: &'static str) -> u64 {
    let key = target.as_ptr() as usize;
    let len = target.len() as u64;
    let first = first_slot(key);
    let mut free = None;
    for i in 0..PROBES {
        let slot = &TARGETS[(first + i) % TARGET_SLOTS];
        match slot.key.load(Ordering::Acquire) {
            k if k == key => {
                let state = slot.state.load(Ordering::Acquire);
                if state & VALID != 0 && state >> 8 == len {
                    return state;
                }
                free = Some(slot);
                break;
            }
            0 => {
                free = Some(slot);
                break;
            }
            _ => {}
        }
    }
    let mask = Level::ALL
        .iter()
        .filter(|&&level| global.allows(target, level))
        .fold(0, |mask, level| mask | 1 << level.rank());
    if let Some(slot) = free {
        let owned = match slot.key.compare_exchange(0, key, Ordering::AcqRel, Ordering::Acquire) {
            Ok(_) => true,
            Err(current) => current == key,
        };
        if owned && len < 1 << 56 {
            slot.state.store(len << 8 | VALID | mask, Ordering::Release);
        }
    }
    mask
}

/// Whether a span or event of `level` with `target` would be recorded by the calling thread's
/// subscriber (its level filters only; [`Subscriber::enabled`] is asked later, with the
/// metadata).
#[inline]
pub(crate) fn site_enabled(level: Level, target: &'static str) -> bool {
    may_record(level) && site_enabled_slow(level, target)
}

/// Whether a span or event of `level` may be recorded somewhere: by an installed subscriber
/// (the hint), or by the `log` facade from a thread without one. The first part of every
/// callsite's check, and what the attribute's events test before building their value.
#[inline]
pub(crate) fn may_record(level: Level) -> bool {
    let hint = HINT.load(Ordering::Relaxed);
    above_hint(level, hint) || log_out_under(hint, level)
}

/// Whether the `log` facade may take spans and events of `level` from a thread without a
/// subscriber: `log`'s maximum level lets it through (one more load, which says no while no
/// `log` logger is set) and no global subscriber is installed (the hint's bit, read only then:
/// a program whose `log` logger takes the level and whose global subscriber does not stays on
/// the disabled path).
#[inline]
pub(crate) fn log_out_enabled(level: Level) -> bool {
    log_facade_allows(level) && no_global(HINT.load(Ordering::Relaxed))
}

#[inline]
fn log_out_under(hint: u8, level: Level) -> bool {
    log_facade_allows(level) && no_global(hint)
}

/// The hint's bit, out of line and cold: the optimiser then lays the disabled path out as the
/// one that falls through, as it did before the bit was read.
#[cold]
#[inline(never)]
fn no_global(hint: u8) -> bool {
    hint & LOG_OUT != 0
}

#[inline]
fn log_facade_allows(level: Level) -> bool {
    #[cfg(feature = "log")]
    return crate::log::out_enabled(level);
    #[cfg(not(feature = "log"))]
    return {
        let _ = level;
        false
    };
}

#[inline(never)]
fn site_enabled_slow(level: Level, target: &'static str) -> bool {
    if SCOPED_ACTIVE.load(Ordering::Relaxed) > 0 {
        let scoped = SCOPED.try_with(|s| s.current.borrow().as_ref().map(|d| d.allows(target, level))).ok().flatten();
        if let Some(enabled) = scoped {
            return enabled;
        }
    }
    match GLOBAL.get() {
        Some(global) => target_levels(global, target) & 1 << level.rank() != 0,
        #[cfg(feature = "log")]
        None => crate::log::out_allows(target, level),
        #[cfg(not(feature = "log"))]
        None => false,
    }
}

/// The calling thread's subscriber: its scoped one, else the global one.
#[inline]
pub(crate) fn current() -> Option<Dispatch> {
    if SCOPED_ACTIVE.load(Ordering::Relaxed) > 0 {
        if let Ok(Some(d)) = SCOPED.try_with(|s| s.current.borrow().clone()) {
            return Some(Dispatch::Scoped(d));
        }
    }
    GLOBAL.get().map(Dispatch::Global)
}

/// The subscriber that spans and events of the calling thread go to: [`current`], else, with
/// the `log` feature, the stand-in that sends them to the `log` facade.
#[inline]
pub(crate) fn current_or_log() -> Option<Dispatch> {
    let current = current();
    #[cfg(feature = "log")]
    if current.is_none() {
        return Some(Dispatch::Global(crate::log::fallback()));
    }
    current
}

/// Runs `f` with what [`current_or_log`] gives, a scoped subscriber borrowed rather than
/// counted: what an event is given.
#[inline]
pub(crate) fn with_current_or_log<R>(f: impl FnOnce(Option<&Installed>) -> R) -> R {
    let mut f = Some(f);
    if SCOPED_ACTIVE.load(Ordering::Relaxed) > 0 {
        let done = SCOPED.try_with(|s| {
            let found = s.current.borrow().as_deref().map(std::ptr::from_ref)?;
            let _loan = s.loans.lend();
            // SAFETY: `current` holds a reference to the subscriber, and while the loan lasts
            // no reference it lets go of is dropped.
            Some(f.take().expect("called once")(Some(unsafe { &*found })))
        });
        if let Ok(Some(done)) = done {
            return done;
        }
    }
    let global = GLOBAL.get();
    #[cfg(feature = "log")]
    let global = global.or_else(|| Some(crate::log::fallback()));
    f.take().expect("not called")(global)
}

pub(crate) fn set_global(installed: Installed) -> Result<(), ()> {
    let mut reg = registry();
    let filter = installed.max_level;
    GLOBAL.set(installed).map_err(|_| ())?;
    reg.global = filter;
    reg.publish_hint();
    Ok(())
}

/// Installs `installed` as the calling thread's subscriber; gives the one it replaces.
pub(crate) fn push_scoped(installed: Installed) -> Option<Arc<Installed>> {
    let mut reg = registry();
    reg.scoped[usize::from(installed.max_level.rank())] += 1;
    SCOPED_ACTIVE.fetch_add(1, Ordering::Relaxed);
    reg.publish_hint();
    drop(reg);
    SCOPED.with(|s| s.current.borrow_mut().replace(Arc::new(installed)))
}

/// Undoes one [`push_scoped`], putting `previous` back.
pub(crate) fn pop_scoped(previous: Option<Arc<Installed>>) {
    let removed = SCOPED.try_with(|s| std::mem::replace(&mut *s.current.borrow_mut(), previous)).ok().flatten();
    let Some(removed) = removed else { return };
    let mut reg = registry();
    reg.scoped[usize::from(removed.max_level.rank())] -= 1;
    SCOPED_ACTIVE.fetch_sub(1, Ordering::Relaxed);
    reg.publish_hint();
    drop(reg);
    // The removed subscriber may run code of its own when it is dropped; that is done outside
    // the lock and the thread-local borrow, and once the loan ends while it is lent to an event.
    let _ = SCOPED.try_with(move |s| s.loans.let_go(removed));
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn the_hint_passes_the_levels_its_rank_lets_through_whatever_its_log_bit() {
        for rank in 0..=LevelFilter::OFF.rank() {
            for bit in [0, 1] {
                for level in Level::ALL {
                    let want = LevelFilter::from_rank(rank).allows(level);
                    assert_eq!(above_hint(level, rank << 1 | bit), want, "{level:?} under rank {rank}, bit {bit}");
                }
            }
        }
    }
}

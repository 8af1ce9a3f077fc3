//! The one record of a live span that every output reads: [`SpanData`].
//!
//! The runtime makes it when a span is created, before any subscriber hears of it, and hands it
//! to the notifications of [`Subscriber`](crate::subscriber::Subscriber) that take one: its id,
//! metadata, parent (as a record, so the chain of enclosing spans stays readable while a child
//! lives, even when a parent closed first) and fields (owned, in the order given; a field
//! recorded again keeps its place). What an output keeps of its own about a span goes in the
//! record's [`Extensions`], one slot per output, rather than in a map of the output's.
//!
//! Records are also found by id ([`SpanData::find`]) while their span lives: an explicit
//! `parent:` and a cause of `follows_from` are ids.
//!
//! The record is the span's only allocation: it also holds what the span's handles share (the
//! subscriber it reports to, its clock, how many handles there are), and up to
//! `INLINE_FIELDS` fields in place.

use crate::field::{Field, OwnedValue, Value};
use crate::metadata::{Id, Metadata};
use crate::output::lock;
#[cfg(feature = "otlp")]
use crate::propagation::{SpanContext, SpanId};
use crate::span::Owner;
use std::any::{Any, TypeId};
use std::fmt;
use std::mem::MaybeUninit;
use std::sync::{Arc, Mutex};

/// A live span as every output sees it.
///
/// ```
/// use std::sync::{Arc, Mutex};
/// use wendle::span::SpanData;
/// use wendle::subscriber::{self, Event, NewSpan, Subscriber};
/// use wendle::{info, info_span, LevelFilter};
///
/// /// Writes the path of spans each event is in.
/// struct Paths(Arc<Mutex<Vec<String>>>);
/// impl Subscriber for Paths {
///     fn max_level(&self) -> LevelFilter { LevelFilter::INFO }
///     fn new_span(&self, _: &NewSpan<'_>) {}
///     fn event(&self, event: &Event<'_>) {
///         let names: Vec<_> = event.span.map_or(vec![], |s| s.scope().map(|s| s.metadata().name()).collect());
///         self.0.lock().unwrap().push(names.join("<"));
///     }
/// }
///
/// let seen = Arc::new(Mutex::new(Vec::new()));
/// subscriber::with_default(Paths(seen.clone()), || {
///     let _a = info_span!("request", id = 7).entered();
///     let _b = info_span!("load").entered();
///     info!("step");
/// });
/// assert_eq!(*seen.lock().unwrap(), ["load<request"]);
/// ```
pub struct SpanData {
    id: Id,
    metadata: Metadata,
    parent: Option<Arc<SpanData>>,
    fields: Mutex<FieldList>,
    extensions: Extensions,
    /// What the span's handles share; the span closes when the last handle goes, while the
    /// record may live on (a child's parent, a record found by id).
    pub(crate) owner: Owner,
    /// The span's trace context, and its parent's span id in the trace (local or remote).
    #[cfg(feature = "otlp")]
    context: SpanContext,
    #[cfg(feature = "otlp")]
    parent_span_id: Option<SpanId>,
}

impl SpanData {
    /// Makes the record of a new span, without its fields: [`SpanData::fill`] adds them where
    /// the record lives, which saves moving them.
    ///
    /// With the `otlp` feature the span also gets its trace context here: a child of `remote`
    /// when the parent is in another process, else of the local parent, else a new trace.
    #[inline]
    pub(crate) fn new(
        id: Id,
        metadata: Metadata,
        parent: Option<Arc<SpanData>>,
        owner: Owner,
        #[cfg(feature = "otlp")] remote: Option<&SpanContext>,
    ) -> SpanData {
        #[cfg(feature = "otlp")]
        let (context, parent_span_id) = {
            let from = remote.or(parent.as_deref().map(|p| &p.context));
            (SpanContext::child_of(from), from.map(SpanContext::span_id))
        };
        SpanData {
            id,
            metadata,
            parent,
            fields: Mutex::new(FieldList::new()),
            extensions: Extensions::default(),
            owner,
            #[cfg(feature = "otlp")]
            context,
            #[cfg(feature = "otlp")]
            parent_span_id,
        }
    }

    /// The span's trace context: its trace, its id in the trace, the trace's flags and state.
    ///
    /// ```
    /// use wendle::{collector, span, span::SpanData, Level};
    /// collector::capture(|| {
    ///     let s = span!(target: "app", Level::INFO, "s");
    ///     let data = SpanData::find(s.id().unwrap()).unwrap();
    ///     assert_eq!(data.context(), s.context().unwrap());
    ///     assert_eq!(data.parent_span_id(), None);
    /// });
    /// ```
    #[cfg(feature = "otlp")]
    pub fn context(&self) -> &SpanContext {
        &self.context
    }

    /// The parent's span id in the trace: the local parent's, or the remote parent's; `None`
    /// for the root of a trace.
    #[cfg(feature = "otlp")]
    pub fn parent_span_id(&self) -> Option<SpanId> {
        self.parent_span_id
    }

    /// The span's id.
    pub fn id(&self) -> Id {
        self.id
    }

    /// The span's name, target and level.
    pub fn metadata(&self) -> &Metadata {
        &self.metadata
    }

    /// The parent's record; `None` for a root.
    pub fn parent(&self) -> Option<&Arc<SpanData>> {
        self.parent.as_ref()
    }

    /// This span, then its parent, and so on to the root.
    pub fn scope(&self) -> impl Iterator<Item = &SpanData> {
        std::iter::successors(Some(self), |s| s.parent.as_deref())
    }

    /// Runs `f` on the fields, in the order first given, with their latest values; a field
    /// declared [`Empty`](crate::field::Empty) and not recorded since is
    /// [`OwnedValue::Empty`].
    ///
    /// ```
    /// use wendle::{collector, field, info_span};
    ///
    /// collector::capture(|| {
    ///     let span = info_span!("load", user = "ann", rows = field::Empty);
    ///     span.record("rows", 3u32);
    ///     let data = wendle::span::SpanData::find(span.id().unwrap()).unwrap();
    ///     let text = data.with_fields(|fields| fields.iter().map(|(n, v)| format!("{n}={v}")).collect::<Vec<_>>());
    ///     assert_eq!(text, ["user=ann", "rows=3"]);
    /// });
    /// ```
    pub fn with_fields<R>(&self, f: impl FnOnce(&[(&'static str, OwnedValue)]) -> R) -> R {
        f(lock(&self.fields).as_slice())
    }

    /// What outputs keep of their own about this span.
    pub fn extensions(&self) -> &Extensions {
        &self.extensions
    }

    /// The record of the live span `id`, if there is one.
    pub fn find(id: Id) -> Option<Arc<SpanData>> {
        crate::live::find(id)
    }

    /// Adds the fields a span is made with. Field values are formatted here, once, for every
    /// output; a value whose formatting panics leaves nothing behind once the record is dropped.
    pub(crate) fn fill(&mut self, fields: &[Field<'_>]) {
        let list = self.fields.get_mut().unwrap_or_else(std::sync::PoisonError::into_inner);
        if fields.len() > INLINE_FIELDS && list.as_slice().is_empty() {
            list.spilled = fields.iter().map(|f| (f.name(), OwnedValue::from(f.value()))).collect();
            return;
        }
        for field in fields {
            list.push_value(field.name(), field.value());
        }
    }

    /// Records `fields` over the values given before. Formatted before the lock is taken.
    pub(crate) fn record(&self, fields: &[Field<'_>]) {
        let update: Vec<_> = fields.iter().map(|f| (f.name(), OwnedValue::from(f.value()))).collect();
        let mut mine = lock(&self.fields);
        for (name, value) in update {
            match mine.as_mut_slice().iter_mut().find(|(n, _)| *n == name) {
                Some((_, old)) => *old = value,
                None => mine.push((name, value)),
            }
        }
    }
}

impl fmt::Debug for SpanData {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("SpanData")
            .field("id", &self.id)
            .field("metadata", &self.metadata)
            .field("parent", &self.parent.as_ref().map(|p| p.id))
            .field("fields", &lock(&self.fields).as_slice())
            .finish_non_exhaustive()
    }
}

/// Fields this many or fewer are kept in the record itself.
const INLINE_FIELDS: usize = 4;

type OwnedField = (&'static str, OwnedValue);

/// A span's fields: in place while they are few (most spans), in a vector beyond.
struct FieldList {
    /// How many slots of `inline` hold a field; none once the fields are in `spilled`.
    len: usize,
    inline: [MaybeUninit<OwnedField>; INLINE_FIELDS],
    /// Every field, once there were more than fit in place.
    spilled: Vec<OwnedField>,
}

impl FieldList {
    fn new() -> FieldList {
        FieldList { len: 0, inline: [const { MaybeUninit::uninit() }; INLINE_FIELDS], spilled: Vec::new() }
    }

    fn as_slice(&self) -> &[OwnedField] {
        if self.spilled.is_empty() {
            // SAFETY: the first `len` slots hold fields.
            unsafe { std::slice::from_raw_parts(self.inline.as_ptr().cast::<OwnedField>(), self.len) }
        } else {
            &self.spilled
        }
    }

    fn as_mut_slice(&mut self) -> &mut [OwnedField] {
        if self.spilled.is_empty() {
            // SAFETY: the first `len` slots hold fields.
            unsafe { std::slice::from_raw_parts_mut(self.inline.as_mut_ptr().cast::<OwnedField>(), self.len) }
        } else {
            &mut self.spilled
        }
    }

    #[inline]
    fn push(&mut self, field: OwnedField) {
        if self.spilled.is_empty() && self.len < INLINE_FIELDS {
            self.inline[self.len].write(field);
            self.len += 1;
        } else {
            self.push_spilled(field);
        }
    }

    /// [`FieldList::push`] of `value` owned. A value that is a copied number or flag is written
    /// in its slot by its own arm: made in one place and copied to its slot, a field was read
    /// back with wider loads than the narrow stores that had just made it, which stalls.
    #[inline]
    fn push_value(&mut self, name: &'static str, value: Value<'_>) {
        if !self.spilled.is_empty() || self.len == INLINE_FIELDS {
            return self.push_spilled((name, OwnedValue::from(value)));
        }
        let slot = &mut self.inline[self.len];
        match value {
            Value::U64(v) => drop(slot.write((name, OwnedValue::U64(v)))),
            Value::I64(v) => drop(slot.write((name, OwnedValue::I64(v)))),
            Value::Bool(v) => drop(slot.write((name, OwnedValue::Bool(v)))),
            Value::F64(v) => drop(slot.write((name, OwnedValue::F64(v)))),
            Value::Str(v) => drop(slot.write((name, OwnedValue::Str(v.to_owned())))),
            other => drop(slot.write((name, OwnedValue::from(other)))),
        }
        self.len += 1;
    }

    #[cold]
    fn push_spilled(&mut self, field: OwnedField) {
        if self.spilled.is_empty() {
            let mut spilled = Vec::with_capacity(2 * INLINE_FIELDS);
            // SAFETY: the slots hold fields, and `len` is cleared before anything else can run,
            // so each is read once and never dropped in place.
            spilled.extend(self.inline[..self.len].iter().map(|slot| unsafe { slot.assume_init_read() }));
            self.len = 0;
            self.spilled = spilled;
        }
        self.spilled.push(field);
    }
}

impl Drop for FieldList {
    fn drop(&mut self) {
        if self.spilled.is_empty() {
            // SAFETY: the first `len` slots hold fields, dropped here only.
            unsafe { std::ptr::drop_in_place(self.as_mut_slice()) }
        }
    }
}

/// What outputs keep of their own about one span: a value per key, a key per output (the
/// address of the output's shared state serves), of any type.
///
/// An exporter keeps a span's trace and span ids, or the remote parent it was given, here; a
/// formatter keeps whether it wrote the opening line yet.
///
/// ```
/// use wendle::{info_span, collector};
///
/// collector::capture(|| {
///     let span = info_span!("s");
///     let data = wendle::span::SpanData::find(span.id().unwrap()).unwrap();
///     let key = 0x1000;
///     data.extensions().insert(key, 7u64);
///     assert_eq!(data.extensions().with(key, |n: &mut u64| { *n += 1; *n }), Some(8));
///     assert_eq!(data.extensions().with(key + 1, |n: &mut u64| *n), None);
///     assert_eq!(data.extensions().remove::<u64>(key), Some(8));
///     assert_eq!(data.extensions().remove::<u64>(key), None);
/// });
/// ```
#[derive(Default)]
pub struct Extensions {
    slots: Mutex<Slots>,
}

/// The first slot is kept inline: most spans are taken by one output, and that saves an
/// allocation per span.
#[derive(Default)]
struct Slots {
    first: Option<Slot>,
    rest: Vec<Slot>,
}

type Slot = (usize, Held);

impl Slots {
    fn find(&mut self, key: usize) -> Option<&mut Slot> {
        self.first.iter_mut().chain(self.rest.iter_mut()).find(|(k, _)| *k == key)
    }

    fn len(&self) -> usize {
        usize::from(self.first.is_some()) + self.rest.len()
    }
}

/// Words a value may take to be held in its slot rather than boxed.
const HELD_WORDS: usize = 4;

/// One output's value: in place when it is small (an output's state for a span mostly is),
/// else boxed.
enum Held {
    InPlace(InPlace),
    Boxed(Box<dyn Any + Send>),
}

/// A value of the type `type_id` names, in `bytes`.
struct InPlace {
    type_id: TypeId,
    /// Drops the value as the type it was made of.
    drop: unsafe fn(*mut u8),
    bytes: MaybeUninit<[usize; HELD_WORDS]>,
}

/// # Safety
///
/// `at` holds a `T`, not dropped before nor used after.
unsafe fn drop_as<T>(at: *mut u8) {
    // SAFETY: as the caller promises.
    unsafe { std::ptr::drop_in_place(at.cast::<T>()) }
}

impl Drop for InPlace {
    fn drop(&mut self) {
        // SAFETY: the value was written by `Held::new` with this `drop`, and is dropped once.
        unsafe { (self.drop)(self.bytes.as_mut_ptr().cast::<u8>()) }
    }
}

impl Held {
    fn new<T: Any + Send>(value: T) -> Held {
        let fits = size_of::<T>() <= size_of::<[usize; HELD_WORDS]>() && align_of::<T>() <= align_of::<usize>();
        if !fits {
            return Held::Boxed(Box::new(value));
        }
        let mut bytes = MaybeUninit::<[usize; HELD_WORDS]>::uninit();
        // SAFETY: `T` fits in `bytes` and is aligned there, checked above.
        unsafe { bytes.as_mut_ptr().cast::<T>().write(value) };
        Held::InPlace(InPlace { type_id: TypeId::of::<T>(), drop: drop_as::<T>, bytes })
    }

    fn is<T: Any>(&self) -> bool {
        match self {
            Held::InPlace(v) => v.type_id == TypeId::of::<T>(),
            Held::Boxed(b) => b.is::<T>(),
        }
    }

    fn get_mut<T: Any>(&mut self) -> Option<&mut T> {
        match self {
            // SAFETY: the value is a `T`, its type id says.
            Held::InPlace(v) if v.type_id == TypeId::of::<T>() => {
                Some(unsafe { &mut *v.bytes.as_mut_ptr().cast::<T>() })
            }
            Held::InPlace(_) => None,
            Held::Boxed(b) => b.downcast_mut::<T>(),
        }
    }

    fn into_inner<T: Any>(self) -> Option<T> {
        match self {
            Held::InPlace(v) if v.type_id == TypeId::of::<T>() => {
                let v = std::mem::ManuallyDrop::new(v);
                // SAFETY: the value is a `T`, read once and, `v` not being dropped, not dropped.
                Some(unsafe { v.bytes.as_ptr().cast::<T>().read() })
            }
            Held::InPlace(_) => None,
            Held::Boxed(b) => b.downcast::<T>().ok().map(|b| *b),
        }
    }
}

impl Extensions {
    /// Puts `value` under `key`, over what was there.
    pub fn insert<T: Any + Send>(&self, key: usize, value: T) {
        let mut slots = lock(&self.slots);
        if let Some((_, old)) = slots.find(key) {
            *old = Held::new(value);
        } else if slots.first.is_none() {
            slots.first = Some((key, Held::new(value)));
        } else {
            slots.rest.push((key, Held::new(value)));
        }
    }

    /// Puts `value` under `key` unless something is there; whether it did. One lock where a
    /// check and an insert would take two.
    pub(crate) fn insert_new<T: Any + Send>(&self, key: usize, value: T) -> bool {
        let mut slots = lock(&self.slots);
        if slots.find(key).is_some() {
            return false;
        }
        if slots.first.is_none() {
            slots.first = Some((key, Held::new(value)));
        } else {
            slots.rest.push((key, Held::new(value)));
        }
        true
    }

    /// Runs `f` on the value under `key`, if there is one of type `T`, under the lock of the
    /// extensions: `f` must not touch them again.
    pub fn with<T: Any + Send, R>(&self, key: usize, f: impl FnOnce(&mut T) -> R) -> Option<R> {
        let mut slots = lock(&self.slots);
        slots.find(key).and_then(|(_, v)| v.get_mut::<T>()).map(f)
    }

    /// Takes the value under `key` out.
    pub fn remove<T: Any + Send>(&self, key: usize) -> Option<T> {
        let mut slots = lock(&self.slots);
        let slots = &mut *slots;
        let slot = if slots.first.as_ref().is_some_and(|(k, v)| *k == key && v.is::<T>()) {
            slots.first.take()
        } else {
            let at = slots.rest.iter().position(|(k, v)| *k == key && v.is::<T>())?;
            Some(slots.rest.swap_remove(at))
        };
        slot.and_then(|(_, v)| v.into_inner::<T>())
    }
}

impl fmt::Debug for Extensions {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Extensions").field("slots", &lock(&self.slots).len()).finish()
    }
}

#[cfg(test)]
mod tests {
    use super::*;
    use crate::field::Value;
    use crate::level::Level;

    /// A record of no subscriber's, without fields.
    fn detached() -> SpanData {
        SpanData::new(
            Id::next(),
            Metadata::new("s", "t", Level::INFO),
            None,
            Owner::detached(),
            #[cfg(feature = "otlp")]
            None,
        )
    }

    #[test]
    fn a_field_recorded_again_keeps_its_place_and_its_last_value() {
        let fields =
            [Field::new("a", Value::U64(1)), Field::new("later", Value::Empty), Field::new("b", Value::Str("x"))];
        let mut data = detached();
        data.fill(&fields);
        data.record(&[
            Field::new("a", Value::U64(2)),
            Field::new("later", Value::Bool(false)),
            Field::new("new", Value::I64(-1)),
        ]);
        let got = data.with_fields(|f| f.to_vec());
        let want = [
            ("a", OwnedValue::U64(2)),
            ("later", OwnedValue::Bool(false)),
            ("b", OwnedValue::Str("x".into())),
            ("new", OwnedValue::I64(-1)),
        ];
        assert_eq!(got, want);
    }

    #[test]
    fn fields_keep_their_order_past_those_kept_in_place() {
        let names = ["f0", "f1", "f2", "f3", "f4", "f5", "f6"];
        // Made with few fields and grown past the ones kept in place, and made with many.
        for (made, recorded) in [(2, 5), (INLINE_FIELDS, 3), (6, 1)] {
            let fields: Vec<_> = (0..made).map(|i| Field::new(names[i], Value::U64(i as u64))).collect();
            let mut data = detached();
            data.fill(&fields);
            let more: Vec<_> = (made..made + recorded).map(|i| Field::new(names[i], Value::Str(names[i]))).collect();
            data.record(&more);
            data.record(&[Field::new("f0", Value::Bool(true))]);
            let got = data.with_fields(|f| f.iter().map(|(n, v)| format!("{n}={v}")).collect::<Vec<_>>());
            let want: Vec<_> = (0..made + recorded)
                .map(|i| match i {
                    0 => "f0=true".to_owned(),
                    i if i < made => format!("{}={i}", names[i]),
                    i => format!("{0}={0}", names[i]),
                })
                .collect();
            assert_eq!(got, want, "made with {made}, {recorded} recorded after");
        }
    }

    /// Counts its drops; `N` words of ballast make it fit in place or not.
    struct Counted<const N: usize>(Arc<std::sync::atomic::AtomicUsize>, [usize; N]);

    impl<const N: usize> Drop for Counted<N> {
        fn drop(&mut self) {
            self.0.fetch_add(1, std::sync::atomic::Ordering::Relaxed);
        }
    }

    fn each_value_is_dropped_once<const N: usize>() {
        let drops = Arc::new(std::sync::atomic::AtomicUsize::new(0));
        let dropped = || drops.load(std::sync::atomic::Ordering::Relaxed);
        let ext = Extensions::default();
        ext.insert(1, Counted::<N>(drops.clone(), [7; N]));
        ext.insert(2, Counted::<N>(drops.clone(), [8; N]));
        ext.insert(1, Counted::<N>(drops.clone(), [9; N]));
        assert_eq!(dropped(), 1, "the value replaced, {N} words");
        assert_eq!(ext.with(1, |v: &mut Counted<N>| v.1), Some([9; N]));
        assert!(ext.remove::<u8>(1).is_none(), "another type stays");
        let taken = ext.remove::<Counted<N>>(1).expect("a value under 1");
        assert_eq!((taken.1, dropped()), ([9; N], 1), "taken out, not dropped, {N} words");
        drop(taken);
        drop(ext);
        assert_eq!(dropped(), 3, "{N} words");
    }

    #[test]
    fn values_kept_in_place_or_boxed_are_dropped_once() {
        each_value_is_dropped_once::<0>();
        each_value_is_dropped_once::<{ HELD_WORDS - 1 }>();
        each_value_is_dropped_once::<HELD_WORDS>();
    }

    #[test]
    fn each_key_has_its_own_slot() {
        let ext = Extensions::default();
        ext.insert(1, 10u32);
        ext.insert(2, "two");
        ext.insert(3, 3u8);
        ext.insert(1, 11u32);
        assert_eq!(ext.with(1, |v: &mut u32| *v), Some(11));
        assert_eq!(ext.with(1, |v: &mut &str| *v), None, "another type under the same key");
        assert_eq!(ext.remove::<&str>(2), Some("two"));
        assert_eq!(ext.remove::<&str>(2), None);
        assert_eq!(ext.remove::<u32>(1), Some(11));
        assert!(!ext.insert_new(3, 30u8), "a key in use keeps its value");
        assert!(ext.insert_new(4, 4u16));
        assert_eq!((ext.with(3, |v: &mut u8| *v), ext.with(4, |v: &mut u16| *v)), (Some(3), Some(4)));
    }
}

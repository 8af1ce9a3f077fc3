//! The functions and constants the macros expand to, re-exported at the crate root under
//! hidden `__` names so that the expansions stay short.
//!
//! Spans and events arrive here only once their level passed the cheap check; the names come
//! either as one string of comma-separated names (what `stringify!` makes of a flat field list)
//! or as a list, with the values beside them in the same order.

use crate::field::{AsValue, Field, Value};
use crate::level::Level;
use crate::metadata::Metadata;
use crate::span::{self, AsSpanId, Parent, Span, SpanData};
use crate::subscriber::dispatch::{self, Installed};
use crate::subscriber::Event;
use core::fmt;
use std::mem::MaybeUninit;

/// A disabled span.
pub const NONE: Span = Span::none();
/// The parent of a span or event made without `parent:`.
pub const CURRENT: Parent = Parent::Current;
/// `parent: None`.
pub const ROOT: Parent = Parent::Explicit(None);

/// `level_enabled!`.
#[inline]
pub fn enabled(level: Level) -> bool {
    dispatch::level_enabled(level)
}

/// Whether `level` may be recorded at all (an installed subscriber's hint, or the `log`
/// facade): a load and compare, which the attribute's events make before their value is built;
/// [`event_at`] makes the rest of the check.
#[inline]
pub fn hint(level: Level) -> bool {
    dispatch::may_record(level)
}

/// The level and target of a span or event that passed [`on`], evaluated once by the expansion
/// and handed on to the function that makes the span or event.
#[derive(Clone, Copy)]
pub struct Site {
    level: Level,
    target: &'static str,
}

/// The condition of `span!` and `event!`: the level and the callsite's target pass the calling
/// thread's subscriber's filters. The expansion matches the result, so that the level and the
/// target are evaluated once and the field values only when it is `Some`.
#[inline]
pub fn on(level: Level, target: &'static str) -> Option<Site> {
    if dispatch::site_enabled(level, target) {
        Some(Site { level, target })
    } else {
        None
    }
}

/// The condition of `if_log_enabled!`: with the `log` feature, whether the `log` facade lets
/// `level` through while no global subscriber is installed (it then takes the spans and events
/// of threads without a wendle subscriber).
#[inline]
pub fn log_enabled(level: Level) -> bool {
    crate::subscriber::dispatch::log_out_enabled(level)
}

/// `parent: «p»`.
#[inline]
pub fn parent<P: AsSpanId + ?Sized>(parent: &P) -> Parent {
    #[cfg(feature = "otlp")]
    if let Some(context) = parent.__span_context() {
        return Parent::Traced(parent.span_id(), context.clone());
    }
    Parent::Explicit(parent.span_id())
}

/// Runs `f` once and gives its value: how an instrumented function with `err` or `ret` runs
/// its body. A closure passed here is inferred as `FnOnce`, so a body may return a borrow taken
/// through a captured `&mut` parameter, which a closure called in place (inferred as `FnMut`)
/// could not.
#[inline]
pub fn call_once<R>(f: impl FnOnce() -> R) -> R {
    f()
}

/// `name = ::wendle::field::debug(&x)` as the attribute writes it, and `?x` in its events: the
/// value itself, so that the field's element is a [`Value`], the same type for every recorded
/// type. A type that is not `Debug` is reported at the argument, which is the user's binding.
#[inline]
pub fn debug_value<T: fmt::Debug>(value: &T) -> Value<'_> {
    Value::Debug(value)
}

/// The elements of the parameter fields `span!` takes by tokens alone (`name = binding`), made
/// by a method call on the binding that copies it where it can and borrows it only where it
/// must.
///
/// A local that is borrowed anywhere in an `async` body is kept in the future's state until it
/// goes out of scope, even once it has been moved: every borrowed parameter of an `async fn`
/// is then held across its `.await`, and the compiler's analysis of which held locals may
/// share storage grows with the square of their number for every statement. A binding of a
/// primitive type is copied into its element instead, and a reference binding is copied rather
/// than borrowed again. Method resolution chooses: it tries the binding by value (which takes
/// [`ByValue`] for the primitive types, and [`ByRef`] for the value behind a reference) before
/// it borrows it ([`ByRef`] for the binding's own type). `name = ::wendle::field::debug(&b)`
/// keeps its borrow, so that a type without `Debug` is reported at the user's `&b`.
///
/// Each element is a `Value` made by its call, not a borrow of the call's result: a borrowed
/// temporary per field would keep every field's temporary alive, and its borrow checked, at
/// each of the calls that follow it. Each call still ends a basic block, with every earlier
/// field's value live across it, so that the borrow checker's liveness of a list of fields
/// grows with the square of its length, slowly (about 0.3 s for 4,000 fields).
pub mod elements {
    use crate::field::{AsValue, Value};
    use core::num::{
        NonZeroI16, NonZeroI32, NonZeroI64, NonZeroI8, NonZeroIsize, NonZeroU16, NonZeroU32, NonZeroU64, NonZeroU8,
        NonZeroUsize,
    };

    /// A value copied into its element: the primitive types whose `Value` holds no borrow.
    pub trait ByValue {
        /// The value.
        fn __wendle_value(self) -> Value<'static>;
    }

    macro_rules! by_value {
        ($variant:ident as $wide:ty: $($t:ty),*) => {$(
            impl ByValue for $t {
                #[inline]
                fn __wendle_value(self) -> Value<'static> {
                    Value::$variant(self as $wide)
                }
            }
        )*};
    }

    by_value!(U64 as u64: u8, u16, u32, u64, usize);
    by_value!(I64 as i64: i8, i16, i32, i64, isize);
    by_value!(F32 as f32: f32);
    by_value!(F64 as f64: f64);
    by_value!(Bool as bool: bool);
    by_value!(Char as char: char);

    macro_rules! by_value_non_zero {
        ($variant:ident as $wide:ty: $($t:ty),*) => {$(
            impl ByValue for $t {
                #[inline]
                fn __wendle_value(self) -> Value<'static> {
                    Value::$variant(self.get() as $wide)
                }
            }
        )*};
    }

    by_value_non_zero!(U64 as u64: NonZeroU8, NonZeroU16, NonZeroU32, NonZeroU64, NonZeroUsize);
    by_value_non_zero!(I64 as i64: NonZeroI8, NonZeroI16, NonZeroI32, NonZeroI64, NonZeroIsize);

    /// A value read through `&self`: the value behind a reference binding, or a binding of any
    /// other type, borrowed. A type that cannot be recorded fails this method's bound.
    pub trait ByRef {
        /// The value.
        #[inline]
        fn __wendle_value(&self) -> Value<'_>
        where
            Self: AsValue,
        {
            self.as_value()
        }
    }

    impl<T: ?Sized> ByRef for T {}
}

/// `%x` in the attribute's events, like [`debug_value`].
#[inline]
pub fn display_value<T: fmt::Display>(value: &T) -> Value<'_> {
    Value::Display(value)
}

/// A value of any type, for the branch an instrumented function starts with and never takes
/// (`if false { let v: R = fake_return(); return v; }`), which gives the body the declared
/// return type `R`. A call of type `R`, unlike `loop {}` of type `!`, leaves no unreachable code
/// behind, so a crate that forbids `unreachable_code` can use the attribute.
#[doc(hidden)]
pub fn fake_return<T>() -> T {
    unreachable!("the branch that names the return type is never taken")
}

/// The causes of `follows_from = «expr»`, which the loop the attribute writes iterates: the loop
/// then reads an iterator, never an `Option`, and rustc's lint against looping over an `Option`
/// needs no allowing (which fails in a crate that forbids the lint).
#[doc(hidden)]
#[inline]
pub fn causes<I: IntoIterator>(causes: I) -> I::IntoIter {
    causes.into_iter()
}

/// Fields this many or fewer are gathered on the stack.
const INLINE_FIELDS: usize = 16;

fn with_fields<'a, R>(
    names: impl Iterator<Item = &'static str>,
    values: impl ExactSizeIterator<Item = Value<'a>>,
    f: impl FnOnce(&[Field<'a>]) -> R,
) -> R {
    let many = values.len() > INLINE_FIELDS;
    let fields = names.zip(values).map(|(name, value)| Field::new(name, value));
    if many {
        return f(&fields.collect::<Vec<_>>());
    }
    let mut buf = [const { MaybeUninit::<Field<'a>>::uninit() }; INLINE_FIELDS];
    let mut len = 0;
    for (slot, field) in buf.iter_mut().zip(fields) {
        slot.write(field);
        len += 1;
    }
    // SAFETY: the first `len` slots were written just above, and `Field` is `Copy`, so the
    // uninitialised rest needs no dropping.
    let fields = unsafe { std::slice::from_raw_parts(buf.as_ptr().cast::<Field<'a>>(), len) };
    f(fields)
}

/// The names of `stringify!(a, b.c, r#type)`: `a`, `b.c`, `r#type`. Scans bytes, since this
/// runs for every span and event that is enabled.
struct Names(&'static str);

impl Iterator for Names {
    type Item = &'static str;

    #[inline]
    fn next(&mut self) -> Option<&'static str> {
        let s = self.0.trim_ascii_start();
        if s.is_empty() {
            return None;
        }
        let end = s.bytes().position(|b| b == b',').unwrap_or(s.len());
        self.0 = s.get(end + 1..).unwrap_or("");
        Some(s[..end].trim_ascii_end())
    }
}

fn split(names: &'static str) -> Names {
    Names(names)
}

/// `span!` as `#[instrument]` writes it: the check and the span in one call. Only the arms
/// whose arguments cost nothing to evaluate and have no effect (constants, literals, copied or
/// borrowed bindings) call it, so evaluating them before the check changes nothing. The values
/// are made by [`elements`].
///
/// `#[inline]`, not `#[inline(always)]`: an optimised build inlines the check, so the disabled
/// path is one load and compare, while a dev build compiles one copy per crate and each
/// callsite is one call. Whatever follows the check is out of line.
#[inline]
pub fn span_at(
    level: Level,
    target: &'static str,
    name: &'static str,
    names: &'static str,
    values: &[Value<'_>],
) -> Span {
    match on(level, target) {
        Some(site) => span_of_values(site, name, CURRENT, names, values),
        None => NONE,
    }
}

/// [`span_at`] for `parent: None`.
#[inline]
pub fn root_span_at(
    level: Level,
    target: &'static str,
    name: &'static str,
    names: &'static str,
    values: &[Value<'_>],
) -> Span {
    match on(level, target) {
        Some(site) => span_of_values(site, name, ROOT, names, values),
        None => NONE,
    }
}

/// [`span_at`] for fields that are all literals, each a constant of its own,
/// `{ const V: &dyn AsValue = &«literal»; V }`: an unsuffixed number's type is then settled in
/// that constant alone (left open in the function, every pending `{integer}` would be looked
/// through again at each later expression), and the function takes every value in one
/// statement, with no call per field.
#[inline]
pub fn literal_span_at(
    level: Level,
    target: &'static str,
    name: &'static str,
    names: &'static str,
    values: &[&dyn AsValue],
) -> Span {
    match on(level, target) {
        Some(site) => span_in(site, name, CURRENT, names, values),
        None => NONE,
    }
}

/// A span with the given parent, whose field names are one comma-separated string and whose
/// values are made already: what the arms that take `#[instrument]`'s fields by tokens call.
pub fn span_of_values(
    site: Site,
    name: &'static str,
    parent: Parent,
    names: &'static str,
    values: &[Value<'_>],
) -> Span {
    let metadata = Metadata::new(name, site.target, site.level);
    with_fields(split(names), values.iter().copied(), |fields| Span::__new(&metadata, parent, fields))
}

/// `event!` as `#[instrument]` writes it, like [`span_at`].
#[inline]
pub fn event_at(level: Level, target: &'static str, names: &'static str, values: &[&dyn AsValue]) {
    if let Some(site) = on(level, target) {
        event_in(site, CURRENT, names, values);
    }
}

/// The attribute's calls at a level it names as `::wendle::Level::«L»`, one module per level:
/// `__at::Level::INFO::span(…)` takes no `Level`, so each callsite has one argument less, and
/// no path to an associated constant for the compiler to resolve and check. Each forwards to
/// the function of this module with the level filled in, and inlines into it. The modules sit
/// in one named `Level`, so that a misspelt level is reported as not found in `Level`.
pub mod at {
    /// One module per level.
    #[allow(non_snake_case)]
    pub mod Level {
        macro_rules! at_levels {
            ($($l:ident)*) => {$(
                #[doc = concat!("The calls at `Level::", stringify!($l), "`.")]
                pub mod $l {
                    use crate::field::{AsValue, Value};
                    use crate::level::Level;
                    use crate::macro_support as calls;
                    use crate::span::Span;

                    /// `level_enabled!`.
                    #[inline]
                    pub fn enabled() -> bool {
                        calls::enabled(Level::$l)
                    }

                    /// `if_log_enabled!(…, { true } else { false })`.
                    #[inline]
                    pub fn log_enabled() -> bool {
                        calls::log_enabled(Level::$l)
                    }

                    /// The check an event makes before its value is built.
                    #[inline]
                    pub fn hint() -> bool {
                        calls::hint(Level::$l)
                    }

                    /// A span in the current span.
                    #[inline]
                    pub fn span(target: &'static str, name: &'static str, names: &'static str, values: &[Value<'_>]) -> Span {
                        calls::span_at(Level::$l, target, name, names, values)
                    }

                    /// An event in the current span.
                    #[inline]
                    pub fn event(target: &'static str, names: &'static str, values: &[&dyn AsValue]) {
                        calls::event_at(Level::$l, target, names, values)
                    }
                }
            )*};
        }

        at_levels!(TRACE DEBUG INFO WARN ERROR);
    }
}

/// A span in the current span, whose field names are one comma-separated string.
pub fn span(site: Site, name: &'static str, names: &'static str, values: &[&dyn AsValue]) -> Span {
    span_in(site, name, CURRENT, names, values)
}

/// A span with the given parent, whose field names are one comma-separated string.
pub fn span_in(site: Site, name: &'static str, parent: Parent, names: &'static str, values: &[&dyn AsValue]) -> Span {
    let metadata = Metadata::new(name, site.target, site.level);
    with_fields(split(names), values.iter().map(|v| v.as_value()), |fields| Span::__new(&metadata, parent, fields))
}

/// A span whose field names come as a list.
pub fn span_list(
    site: Site,
    name: &'static str,
    parent: Parent,
    names: &[&'static str],
    values: &[&dyn AsValue],
) -> Span {
    let metadata = Metadata::new(name, site.target, site.level);
    with_fields(names.iter().copied(), values.iter().map(|v| v.as_value()), |fields| {
        Span::__new(&metadata, parent, fields)
    })
}

/// An event in the current span, whose field names are one comma-separated string.
pub fn event(site: Site, names: &'static str, values: &[&dyn AsValue]) {
    event_in(site, CURRENT, names, values)
}

/// An event with the given parent, whose field names are one comma-separated string.
pub fn event_in(site: Site, parent: Parent, names: &'static str, values: &[&dyn AsValue]) {
    let metadata = Metadata::new("event", site.target, site.level);
    with_fields(split(names), values.iter().map(|v| v.as_value()), |fields| dispatch_event(&metadata, parent, fields))
}

/// An event whose field names come as a list.
pub fn event_list(site: Site, parent: Parent, names: &[&'static str], values: &[&dyn AsValue]) {
    let metadata = Metadata::new("event", site.target, site.level);
    with_fields(names.iter().copied(), values.iter().map(|v| v.as_value()), |fields| {
        dispatch_event(&metadata, parent, fields)
    })
}

pub(crate) fn dispatch_event(metadata: &Metadata, parent: Parent, fields: &[Field<'_>]) {
    dispatch::with_current_or_log(|dispatch| {
        if let Some(dispatch) = dispatch {
            event_to(dispatch, metadata, parent, fields);
        }
    });
}

/// Sends an event to `dispatch`, the calling thread's subscriber.
fn event_to(dispatch: &Installed, metadata: &Metadata, parent: Parent, fields: &[Field<'_>]) {
    if !dispatch.allows(metadata.target(), metadata.level()) || !dispatch.subscriber.enabled(metadata) {
        return;
    }
    let explicit = match parent {
        // The current span's record is borrowed: while it is current, the stack keeps it.
        Parent::Current => {
            return span::with_current_for(dispatch, |span| {
                dispatch.subscriber.event(&Event { metadata, parent: span.map(SpanData::id), fields, span })
            });
        }
        Parent::Explicit(id) => id,
        #[cfg(feature = "otlp")]
        Parent::Traced(id, _) => id,
    };
    let parent = match explicit {
        Some(id) => match SpanData::find(id) {
            Some(data) => Some(data),
            None => return dispatch.subscriber.event(&Event { metadata, parent: Some(id), fields, span: None }),
        },
        None => None,
    };
    let span = parent.as_deref();
    dispatch.subscriber.event(&Event { metadata, parent: span.map(SpanData::id), fields, span });
}

//! Field values: what a span or an event records.
//!
//! A field is a name and a [`Value`]. Primitive numbers, `bool`, `char`, strings, the `NonZero*`
//! integers and `Wrapping<T>` are recorded as typed values (also through references, boxes,
//! `Rc`, `Arc` and `Option`); anything else is recorded through its `Debug` form with
//! [`debug`] or its `Display` form with [`display`]. A [`Value`] borrows what it records, so
//! recording never copies or formats anything unless a subscriber asks for the text.

use core::fmt;
use core::num::{
    NonZeroI128, NonZeroI16, NonZeroI32, NonZeroI64, NonZeroI8, NonZeroIsize, NonZeroU128, NonZeroU16, NonZeroU32,
    NonZeroU64, NonZeroU8, NonZeroUsize, Wrapping,
};
use std::borrow::Cow;
use std::rc::Rc;
use std::sync::Arc;

/// One recorded value, borrowed from the code that recorded it.
///
/// ```
/// use wendle::field::{AsValue, Value};
///
/// assert!(matches!(7u8.as_value(), Value::U64(7)));
/// assert!(matches!((-3i32).as_value(), Value::I64(-3)));
/// assert!(matches!("hi".as_value(), Value::Str("hi")));
/// assert_eq!(wendle::field::debug(vec![1, 2]).as_value().to_string(), "[1, 2]");
/// ```
#[derive(Clone, Copy)]
pub enum Value<'a> {
    /// A `bool`.
    Bool(bool),
    /// A signed integer of up to 64 bits (`i8` to `i64`, `isize`).
    I64(i64),
    /// An unsigned integer of up to 64 bits (`u8` to `u64`, `usize`).
    U64(u64),
    /// An `i128`, borrowed (which keeps every other value of this type small).
    I128(&'a i128),
    /// A `u128`, borrowed.
    U128(&'a u128),
    /// An `f32`.
    F32(f32),
    /// An `f64`.
    F64(f64),
    /// A `char`.
    Char(char),
    /// A string slice (`str`, `String`, `Cow<str>`).
    Str(&'a str),
    /// A value recorded through its `Debug` form.
    Debug(&'a dyn fmt::Debug),
    /// A value recorded through its `Display` form.
    Display(&'a dyn fmt::Display),
    /// No value: a field declared without one, to be recorded later with
    /// [`Span::record`](crate::Span::record).
    Empty,
}

impl Value<'_> {
    /// Whether this is [`Value::Empty`].
    ///
    /// ```
    /// use wendle::field::{AsValue, Empty};
    /// assert!(Empty.as_value().is_empty());
    /// assert!(!1u8.as_value().is_empty());
    /// ```
    pub fn is_empty(&self) -> bool {
        matches!(self, Value::Empty)
    }
}

/// Writes the value as text: numbers and strings as they are, `Debug` and `Display`
/// values in their form, `Empty` as nothing.
impl fmt::Display for Value<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match *self {
            Value::Bool(v) => fmt::Display::fmt(&v, f),
            Value::I64(v) => fmt::Display::fmt(&v, f),
            Value::U64(v) => fmt::Display::fmt(&v, f),
            Value::I128(v) => fmt::Display::fmt(v, f),
            Value::U128(v) => fmt::Display::fmt(v, f),
            Value::F32(v) => fmt::Debug::fmt(&v, f),
            Value::F64(v) => fmt::Debug::fmt(&v, f),
            Value::Char(v) => fmt::Display::fmt(&v, f),
            Value::Str(v) => f.write_str(v),
            Value::Debug(v) => fmt::Debug::fmt(v, f),
            Value::Display(v) => fmt::Display::fmt(v, f),
            Value::Empty => Ok(()),
        }
    }
}

impl fmt::Debug for Value<'_> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match *self {
            Value::Bool(v) => write!(f, "Bool({v})"),
            Value::I64(v) => write!(f, "I64({v})"),
            Value::U64(v) => write!(f, "U64({v})"),
            Value::I128(v) => write!(f, "I128({v})"),
            Value::U128(v) => write!(f, "U128({v})"),
            Value::F32(v) => write!(f, "F32({v:?})"),
            Value::F64(v) => write!(f, "F64({v:?})"),
            Value::Char(v) => write!(f, "Char({v:?})"),
            Value::Str(v) => write!(f, "Str({v:?})"),
            Value::Debug(v) => write!(f, "Debug({v:?})"),
            Value::Display(v) => write!(f, "Display({v})"),
            Value::Empty => f.write_str("Empty"),
        }
    }
}

/// A type whose values can be recorded as a field.
///
/// Implemented for the primitive types, strings, the `NonZero*` integers, `Wrapping<T>`,
/// [`Empty`], the [`debug`] and [`display`] wrappers, `fmt::Arguments`, and through `&T`,
/// `&mut T`, `Box<T>`, `Rc<T>`, `Arc<T>` and `Option<T>` (where `None` records nothing).
///
/// ```
/// use wendle::field::{AsValue, Value};
///
/// struct Port(u16);
/// impl AsValue for Port {
///     fn as_value(&self) -> Value<'_> {
///         Value::U64(u64::from(self.0))
///     }
/// }
/// assert!(matches!(Port(80).as_value(), Value::U64(80)));
/// ```
#[diagnostic::on_unimplemented(
    message = "`{Self}` cannot be recorded as a field value directly",
    label = "not a recordable value",
    note = "record it through its `Debug` form with `?value` or `wendle::field::debug(&value)`, or its `Display` form with `%value`"
)]
pub trait AsValue {
    /// The value, borrowed from `self`.
    fn as_value(&self) -> Value<'_>;
}

macro_rules! as_value_by_copy {
    ($variant:ident as $wide:ty: $($t:ty),*) => {$(
        impl AsValue for $t {
            #[inline]
            fn as_value(&self) -> Value<'_> {
                Value::$variant(*self as $wide)
            }
        }
    )*};
}

as_value_by_copy!(U64 as u64: u8, u16, u32, u64, usize);
as_value_by_copy!(I64 as i64: i8, i16, i32, i64, isize);

impl AsValue for u128 {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        Value::U128(self)
    }
}

impl AsValue for i128 {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        Value::I128(self)
    }
}
as_value_by_copy!(F32 as f32: f32);
as_value_by_copy!(F64 as f64: f64);

macro_rules! as_value_non_zero {
    ($variant:ident as $wide:ty: $($t:ty),*) => {$(
        impl AsValue for $t {
            #[inline]
            fn as_value(&self) -> Value<'_> {
                Value::$variant(self.get() as $wide)
            }
        }
    )*};
}

as_value_non_zero!(U64 as u64: NonZeroU8, NonZeroU16, NonZeroU32, NonZeroU64, NonZeroUsize);
as_value_non_zero!(I64 as i64: NonZeroI8, NonZeroI16, NonZeroI32, NonZeroI64, NonZeroIsize);

// `NonZero<T>` has the layout of `T`, so a reference to one may be read as a reference to `T`.
impl AsValue for NonZeroU128 {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        // SAFETY: `NonZeroU128` is documented to have the same layout and bit validity as `u128`.
        Value::U128(unsafe { &*(self as *const NonZeroU128).cast::<u128>() })
    }
}

impl AsValue for NonZeroI128 {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        // SAFETY: `NonZeroI128` is documented to have the same layout and bit validity as `i128`.
        Value::I128(unsafe { &*(self as *const NonZeroI128).cast::<i128>() })
    }
}

impl AsValue for bool {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        Value::Bool(*self)
    }
}

impl AsValue for char {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        Value::Char(*self)
    }
}

impl AsValue for str {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        Value::Str(self)
    }
}

impl AsValue for String {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        Value::Str(self)
    }
}

impl AsValue for Cow<'_, str> {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        Value::Str(self)
    }
}

impl AsValue for fmt::Arguments<'_> {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        Value::Display(self)
    }
}

impl<T: AsValue> AsValue for Wrapping<T> {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        self.0.as_value()
    }
}

impl<T: AsValue> AsValue for Option<T> {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        match self {
            Some(v) => v.as_value(),
            None => Value::Empty,
        }
    }
}

macro_rules! as_value_through_pointer {
    ($($p:ty),*) => {$(
        impl<T: AsValue + ?Sized> AsValue for $p {
            #[inline]
            fn as_value(&self) -> Value<'_> {
                (**self).as_value()
            }
        }
    )*};
}

as_value_through_pointer!(&T, &mut T, Box<T>, Rc<T>, Arc<T>);

/// A value is recorded as it is: the macros record a `Debug` or `Display` field as
/// `Value::Debug(&x)` or `Value::Display(&x)`, which needs no wrapper type per recorded type.
impl AsValue for Value<'_> {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        *self
    }
}

/// The value of a field declared without a value.
///
/// The field is part of the span from its creation and can be given a value later with
/// [`Span::record`](crate::Span::record). In an event a field with this value is left out.
///
/// ```
/// use wendle::{collector, span, Level};
///
/// let cap = collector::capture(|| {
///     let s = span!(target: "app", Level::INFO, "job", outcome = wendle::field::Empty);
///     s.record("outcome", "done");
/// });
/// assert_eq!(cap.span("job").field("outcome").unwrap().to_string(), "done");
/// ```
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct Empty;

impl AsValue for Empty {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        Value::Empty
    }
}

/// A value recorded through its `Debug` form; made by [`debug`].
///
/// It carries the formatting function that [`debug`] chose, so that none of its impls needs
/// `T: Debug` again: a type that is not `Debug` is reported once, at the call of [`debug`].
#[derive(Clone, Copy)]
pub struct DebugValue<T> {
    value: T,
    fmt: fn(&T, &mut fmt::Formatter<'_>) -> fmt::Result,
}

/// A value recorded through its `Display` form; made by [`display`].
#[derive(Clone, Copy)]
pub struct DisplayValue<T> {
    value: T,
    fmt: fn(&T, &mut fmt::Formatter<'_>) -> fmt::Result,
}

/// Records `value` through its `Debug` form. The generated code calls it as
/// `::wendle::field::debug(&value)`, and a field written `n = ?v` means `n = debug(&v)`.
///
/// ```
/// use wendle::field::{self, AsValue};
///
/// #[derive(Debug)]
/// struct Config { retries: u8 }
/// let cfg = Config { retries: 3 };
/// assert_eq!(field::debug(&cfg).as_value().to_string(), "Config { retries: 3 }");
/// ```
#[inline]
pub fn debug<T: fmt::Debug>(value: T) -> DebugValue<T> {
    DebugValue { value, fmt: <T as fmt::Debug>::fmt }
}

/// Records `value` through its `Display` form; a field written `n = %v` means
/// `n = display(&v)`.
///
/// ```
/// use wendle::field::{self, AsValue};
///
/// let addr = std::net::Ipv4Addr::LOCALHOST;
/// assert_eq!(field::display(&addr).as_value().to_string(), "127.0.0.1");
/// ```
#[inline]
pub fn display<T: fmt::Display>(value: T) -> DisplayValue<T> {
    DisplayValue { value, fmt: <T as fmt::Display>::fmt }
}

impl<T> AsValue for DebugValue<T> {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        Value::Debug(self)
    }
}

impl<T> AsValue for DisplayValue<T> {
    #[inline]
    fn as_value(&self) -> Value<'_> {
        Value::Display(self)
    }
}

impl<T> fmt::Debug for DebugValue<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        (self.fmt)(&self.value, f)
    }
}

impl<T> fmt::Debug for DisplayValue<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        (self.fmt)(&self.value, f)
    }
}

impl<T> fmt::Display for DisplayValue<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        (self.fmt)(&self.value, f)
    }
}

/// A field: a name and a value.
///
/// The name is the text written in the macro: `a`, `a.b.c`, a keyword such as `return`,
/// or the string a braced name `{ KEY }` evaluates to. A raw identifier loses its `r#`
/// marker: the field `r#type` is named `type`.
///
/// ```
/// use wendle::field::{Field, Value};
///
/// let f = Field::new("r#type", Value::U64(1));
/// assert_eq!(f.name(), "type");
/// assert!(matches!(f.value(), Value::U64(1)));
/// ```
#[derive(Clone, Copy, Debug)]
pub struct Field<'a> {
    name: &'static str,
    value: Value<'a>,
}

impl<'a> Field<'a> {
    /// A field named `name` (its leading `r#` removed) with `value`.
    #[inline]
    pub fn new(name: &'static str, value: Value<'a>) -> Self {
        let name = match name.strip_prefix("r#") {
            Some(rest) => rest,
            None => name,
        };
        Field { name, value }
    }

    /// The field's name.
    #[inline]
    pub fn name(&self) -> &'static str {
        self.name
    }

    /// The field's value.
    #[inline]
    pub fn value(&self) -> Value<'a> {
        self.value
    }
}

/// A recorded value, owned: typed values as they were, `Debug` and `Display` values as the text
/// they formatted to.
#[derive(Clone, Debug, PartialEq)]
pub enum OwnedValue {
    /// A `bool`.
    Bool(bool),
    /// A signed integer of up to 64 bits.
    I64(i64),
    /// An unsigned integer of up to 64 bits.
    U64(u64),
    /// An `i128`.
    I128(i128),
    /// A `u128`.
    U128(u128),
    /// An `f32`.
    F32(f32),
    /// An `f64`.
    F64(f64),
    /// A `char`.
    Char(char),
    /// A string.
    Str(String),
    /// The `Debug` text of a value recorded through [`field::debug`](crate::field::debug).
    Debug(String),
    /// The `Display` text of a value recorded through [`field::display`](crate::field::display).
    Display(String),
    /// A field declared without a value and not recorded since.
    Empty,
}

impl OwnedValue {
    /// Whether this is [`OwnedValue::Empty`].
    ///
    /// ```
    /// assert!(wendle::field::OwnedValue::Empty.is_empty());
    /// ```
    pub fn is_empty(&self) -> bool {
        matches!(self, OwnedValue::Empty)
    }
}

impl From<Value<'_>> for OwnedValue {
    #[inline]
    fn from(value: Value<'_>) -> Self {
        match value {
            Value::Bool(v) => OwnedValue::Bool(v),
            Value::I64(v) => OwnedValue::I64(v),
            Value::U64(v) => OwnedValue::U64(v),
            Value::I128(v) => OwnedValue::I128(*v),
            Value::U128(v) => OwnedValue::U128(*v),
            Value::F32(v) => OwnedValue::F32(v),
            Value::F64(v) => OwnedValue::F64(v),
            Value::Char(v) => OwnedValue::Char(v),
            Value::Str(v) => OwnedValue::Str(v.to_owned()),
            Value::Debug(v) => OwnedValue::Debug(format!("{v:?}")),
            Value::Display(v) => OwnedValue::Display(v.to_string()),
            Value::Empty => OwnedValue::Empty,
        }
    }
}

/// The value as text: numbers and strings as they are, `Debug` and `Display` values as their
/// text, `Empty` as nothing.
///
/// ```
/// use wendle::field::OwnedValue;
/// assert_eq!(OwnedValue::Debug("[1]".into()).to_string(), "[1]");
/// assert_eq!(OwnedValue::F64(1.0).to_string(), "1.0");
/// ```
impl fmt::Display for OwnedValue {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            OwnedValue::Bool(v) => v.fmt(f),
            OwnedValue::I64(v) => v.fmt(f),
            OwnedValue::U64(v) => v.fmt(f),
            OwnedValue::I128(v) => v.fmt(f),
            OwnedValue::U128(v) => v.fmt(f),
            OwnedValue::F32(v) => fmt::Debug::fmt(v, f),
            OwnedValue::F64(v) => fmt::Debug::fmt(v, f),
            OwnedValue::Char(v) => v.fmt(f),
            OwnedValue::Str(v) | OwnedValue::Debug(v) | OwnedValue::Display(v) => f.write_str(v),
            OwnedValue::Empty => Ok(()),
        }
    }
}

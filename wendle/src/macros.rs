//! `span!`, `event!`, the level shorthands (`info!`, `info_span!`, ...), `level_enabled!` and
//! `if_log_enabled!`.
//!
//! Every instrumented function expands these macros at each compile, so they are written to
//! expand fast. What the compiler spends on a call grows with every token it matches through a
//! fragment its parser reads (`expr`, `block`), every arm it tries before the one that matches,
//! every macro call and every token of the output; so:
//!
//! - The first arms take exactly what `#[instrument]` writes, by tokens alone: a target of one
//!   token (a string literal or a constant) or `module_path!()`; the level
//!   `::wendle::Level::«L»` or a path such as `VERBOSE`; a string literal for the name;
//!   parameter fields `name = binding` and `name = ::wendle::field::debug(&binding)`, or
//!   custom fields that are all `name = literal`; the events
//!   `return = ::wendle::field::debug({ &x })` and `error = ::wendle::field::display({ &e })`
//!   (or `?x`, `%e` as written by hand), whose field names need no `stringify!`. These tokens
//!   reach the output unchanged, so they mean what the general arms would make of them; only
//!   `::wendle::Level::«L»` becomes the module `$crate::__at::Level::«L»`, whose calls take no
//!   level. A wrapper's argument group, `(&binding)` or `({ &x })`, is
//!   passed on with its own spans to `$crate::__value::debug` or `display`, which gives a
//!   `Value` at once: a type that lacks the trait is then one error, at the user's parameter, or
//!   at the return type, whose span the attribute gives the block's braces.
//! - Nothing those arms take has an effect or a cost when evaluated (constants, literals,
//!   borrowed bindings, the debug wrapper around a borrow), so their output is one call,
//!   `__at::Level::«L»::span` or `__at::Level::«L»::event` (`__span_at` or `__event_at` for a
//!   level given as a path), that makes the check itself: no `match`, no second macro.
//!   Nothing the runtime calls is `#[inline(always)]`, so a dev build compiles one call per
//!   callsite and an optimised one inlines only the check. An event's value is built only
//!   after the hint passed (the attribute's events are not inside its level check, and a
//!   disabled event stays one load and compare). Only `parent: «p»`, an expression, keeps the
//!   lazy form below.
//! - In the arms that take the attribute's fields by tokens, a field's element is a `Value`
//!   made at once: `binding.__wendle_value()`, which copies a primitive or a reference binding
//!   and borrows only bindings of other types (`macro_support::elements`), and
//!   `__value::debug(&binding)`. An `async fn`'s parameters of primitive types are then not
//!   borrowed in its body, which would keep each of them in the future's state across its
//!   `.await`, at a compile cost that grows faster than the square of their number. A list of
//!   literal fields is a list of constants, `{ const V: &dyn AsValue = &«literal»; V }`
//!   (`__literal_span_at`), each of which settles an unsuffixed number's type alone, with no
//!   call per field. Elsewhere a field's element is
//!   `&dyn AsValue` of the value itself; the attribute's events' `?` and `%` values (a
//!   borrowed binding) are a `Value` (`__debug_value`, `__display_value`), which needs no
//!   wrapper type, and so no vtable, per recorded type. The general arms keep the
//!   `debug`/`display` wrappers, which also take unsized values (`%*s`).
//! - A field list whose fields all read `name = value`, `name = ?value` or `name = %value`
//!   (most custom fields) is taken by one flat arm, and one that also holds `?name` or `%name`
//!   by a second; both become one `stringify!` of all the names and one array of borrowed
//!   values.
//! - Only a list with a braced name (`{ KEY } = value`) or a bare name (`name`) goes through
//!   `__wendle_fields!`, which reads one field per step.
//! - Where a field value may have an effect, the level and the target are evaluated once, by
//!   `__on`, whose `Some` carries them to the function that makes the span or event, and the
//!   values only in that arm. No callsite has a `static` of its own: the global subscriber's
//!   verdict per target is kept in one table that all callsites share.
//!
//! A sigil is matched by an optional group around an empty repetition, `$(? $(@ $q:ident)*)?`:
//! `$q` never binds anything, but it lets the output repeat `$(... $($q)*)?` exactly when the
//! sigil was written; the same holds for the event names `return` and `error`. A trailing comma
//! in the second flat arm is an empty last field, which writes nothing. Field values are
//! borrowed, never moved, and evaluated only when the level is enabled.

/// Creates a span: `span!(target: «t», parent: «p», «level», «name», «fields»)`.
///
/// - `target: «t»` (optional, default `module_path!()`): a `&'static str`.
/// - `parent: «p»` (optional): a [`Span`](crate::Span), an [`Id`](crate::Id), an `Option` of
///   either, or a reference to any of these; `parent: None` makes a root span. Without it the
///   parent is the thread's current span.
/// - the level: `Level::INFO` or any expression of type [`Level`](crate::Level).
/// - the name: a string literal or a `&'static str` constant.
/// - then fields, separated by commas, a trailing comma allowed:
///   `n = v` (a typed value, see [`AsValue`](crate::field::AsValue)), `n = %v` (its `Display`
///   form), `n = ?v` (its `Debug` form), `%n` and `?n` (the variable `n` in that form), `n`
///   (the variable `n`), `n = wendle::field::Empty` (declared, recorded later). A name is an
///   identifier, a keyword such as `self` or `type`, a raw identifier, a dotted path `a.b.c`, or
///   `{ KEY }` where `KEY` is an expression giving a `&'static str`.
///
/// The span is disabled, and no field value is evaluated, when no subscriber wants its level.
///
/// ```
/// use wendle::{collector, field, span, Level};
///
/// const NAME: &str = "load";
/// const KEY: &str = "file.size";
/// const VERBOSE: Level = Level::TRACE;
///
/// let cap = collector::capture(|| {
///     let file = std::path::Path::new("/tmp/a.txt");
///     let retries = 3u8;
///     let root = span!(target: "app", parent: None, VERBOSE, NAME,
///         retries, path = %file.display(), ?file, r#type = "text", { KEY } = 120u64,
///         user.id = ?Some(7),
///         done = field::Empty,
///     );
///     let _child = span!(target: "app", parent: &root, Level::INFO, "child");
/// });
/// let load = cap.span("load");
/// assert_eq!(load.level, Level::TRACE);
/// assert_eq!(load.field("retries").unwrap().to_string(), "3");
/// assert_eq!(load.field("path").unwrap().to_string(), "/tmp/a.txt");
/// assert_eq!(load.field("file").unwrap().to_string(), "\"/tmp/a.txt\"");
/// assert_eq!(load.field("type").unwrap().to_string(), "text");
/// assert_eq!(load.field("file.size").unwrap().to_string(), "120");
/// assert_eq!(load.field("user.id").unwrap().to_string(), "Some(7)");
/// assert!(load.field("done").unwrap().is_empty());
/// assert_eq!(cap.span("child").parent, Some(load.id));
/// ```
#[macro_export]
macro_rules! span {
    (target: $t:tt $(! $ta:tt)?, :: wendle :: Level :: $l:ident, $name:literal $(, $k:ident = $(:: wendle :: field :: debug $d:tt)? $($v:ident)?)+ $(,)?) => {
        { use $crate::__value::{ByRef as _, ByValue as _}; $crate::__at::Level::$l::span($t $(! $ta)?, $name, stringify!($($k),*), &[$($($crate::__value::debug $d)? $($v.__wendle_value())?),*]) }
    };
    (target: $t:tt $(! $ta:tt)?, :: wendle :: Level :: $l:ident, $name:literal $(, $k:ident = $v:literal)+ $(,)?) => {
        $crate::__literal_span_at($crate::Level::$l, $t $(! $ta)?, $name, stringify!($($k),*), &[$({ const V: &dyn $crate::field::AsValue = &$v; V }),*])
    };
    (target: $t:tt $(! $ta:tt)?, :: wendle :: Level :: $l:ident, $name:literal $(,)?) => {
        $crate::__at::Level::$l::span($t $(! $ta)?, $name, "", &[])
    };
    (target: $t:tt $(! $ta:tt)?, $l0:ident $(:: $l:ident)*, $name:literal $(, $k:ident = $(:: wendle :: field :: debug $d:tt)? $($v:ident)?)+ $(,)?) => {
        { use $crate::__value::{ByRef as _, ByValue as _}; $crate::__span_at($l0 $(:: $l)*, $t $(! $ta)?, $name, stringify!($($k),*), &[$($($crate::__value::debug $d)? $($v.__wendle_value())?),*]) }
    };
    (target: $t:tt $(! $ta:tt)?, $l0:ident $(:: $l:ident)*, $name:literal $(,)?) => {
        $crate::__span_at($l0 $(:: $l)*, $t $(! $ta)?, $name, "", &[])
    };
    (target: $t:tt $(! $ta:tt)?, parent: None, $level:expr, $name:literal $(, $k:ident = $(:: wendle :: field :: debug $d:tt)? $($v:ident)?)* $(,)?) => {
        { use $crate::__value::{ByRef as _, ByValue as _}; $crate::__root_span_at($level, $t $(! $ta)?, $name, stringify!($($k),*), &[$($($crate::__value::debug $d)? $($v.__wendle_value())?),*]) }
    };
    (target: $t:tt $(! $ta:tt)?, parent: $parent:expr, $level:expr, $name:literal $(, $k:ident = $(:: wendle :: field :: debug $d:tt)? $($v:ident)?)* $(,)?) => {
        match $crate::__on($level, $t $(! $ta)?) {
            $crate::__Some(s) => { use $crate::__value::{ByRef as _, ByValue as _}; $crate::__span_of_values(s, $name, $crate::__parent(&$parent), stringify!($($k),*), &[$($($crate::__value::debug $d)? $($v.__wendle_value())?),*]) }
            _ => $crate::__NONE,
        }
    };
    (target: $target:expr, $level:expr, $name:expr $(, $($k:ident).+ = $(? $(@ $q:ident)*)? $(% $(@ $p:ident)*)? $v:expr)* $(,)?) => {
        match $crate::__on($level, $target) {
            $crate::__Some(s) => $crate::__span(s, $name, stringify!($($($k).+),*), &[$(&$($crate::__debug $($q)*)? $($crate::__display $($p)*)? (&$v)),*]),
            _ => $crate::__NONE,
        }
    };
    (target: $target:expr, $level:expr, $name:expr $(, $(? $($qk:ident).+)? $(% $($pk:ident).+)? $($($k:ident).+ = $(? $(@ $q:ident)*)? $(% $(@ $p:ident)*)? $v:expr)?)*) => {
        match $crate::__on($level, $target) {
            $crate::__Some(s) => $crate::__span(s, $name, stringify!($($($($qk).+)? $($($pk).+)? $($($k).+)?),*), &[$($(&$crate::__debug(&$($qk).+))? $(&$crate::__display(&$($pk).+))? $(&$($crate::__debug $($q)*)? $($crate::__display $($p)*)? (&$v))?),*]),
            _ => $crate::__NONE,
        }
    };
    (target: $target:expr, parent: None, $level:expr, $name:expr $(, $($k:ident).+ = $(? $(@ $q:ident)*)? $(% $(@ $p:ident)*)? $v:expr)* $(,)?) => {
        match $crate::__on($level, $target) {
            $crate::__Some(s) => $crate::__span_in(s, $name, $crate::__ROOT, stringify!($($($k).+),*), &[$(&$($crate::__debug $($q)*)? $($crate::__display $($p)*)? (&$v)),*]),
            _ => $crate::__NONE,
        }
    };
    (target: $target:expr, parent: None, $level:expr, $name:expr $(, $(? $($qk:ident).+)? $(% $($pk:ident).+)? $($($k:ident).+ = $(? $(@ $q:ident)*)? $(% $(@ $p:ident)*)? $v:expr)?)*) => {
        match $crate::__on($level, $target) {
            $crate::__Some(s) => $crate::__span_in(s, $name, $crate::__ROOT, stringify!($($($($qk).+)? $($($pk).+)? $($($k).+)?),*), &[$($(&$crate::__debug(&$($qk).+))? $(&$crate::__display(&$($pk).+))? $(&$($crate::__debug $($q)*)? $($crate::__display $($p)*)? (&$v))?),*]),
            _ => $crate::__NONE,
        }
    };
    (target: $target:expr, parent: $parent:expr, $level:expr, $name:expr $(, $($k:ident).+ = $(? $(@ $q:ident)*)? $(% $(@ $p:ident)*)? $v:expr)* $(,)?) => {
        match $crate::__on($level, $target) {
            $crate::__Some(s) => $crate::__span_in(s, $name, $crate::__parent(&$parent), stringify!($($($k).+),*), &[$(&$($crate::__debug $($q)*)? $($crate::__display $($p)*)? (&$v)),*]),
            _ => $crate::__NONE,
        }
    };
    (target: $target:expr, parent: $parent:expr, $level:expr, $name:expr $(, $(? $($qk:ident).+)? $(% $($pk:ident).+)? $($($k:ident).+ = $(? $(@ $q:ident)*)? $(% $(@ $p:ident)*)? $v:expr)?)*) => {
        match $crate::__on($level, $target) {
            $crate::__Some(s) => $crate::__span_in(s, $name, $crate::__parent(&$parent), stringify!($($($($qk).+)? $($($pk).+)? $($($k).+)?),*), &[$($(&$crate::__debug(&$($qk).+))? $(&$crate::__display(&$($pk).+))? $(&$($crate::__debug $($q)*)? $($crate::__display $($p)*)? (&$v))?),*]),
            _ => $crate::__NONE,
        }
    };
    (target: $target:expr, parent: None, $level:expr, $name:expr, $($fields:tt)+) => {
        $crate::__wendle_fields!(span ($level, $target, $name, $crate::__ROOT) [] $($fields)+)
    };
    (target: $target:expr, parent: $parent:expr, $level:expr, $name:expr, $($fields:tt)+) => {
        $crate::__wendle_fields!(span ($level, $target, $name, $crate::__parent(&$parent)) [] $($fields)+)
    };
    (target: $target:expr, $level:expr, $name:expr, $($fields:tt)+) => {
        $crate::__wendle_fields!(span ($level, $target, $name, $crate::__CURRENT) [] $($fields)+)
    };
    (parent: $($rest:tt)+) => {
        $crate::span!(target: ::core::module_path!(), parent: $($rest)+)
    };
    ($level:expr, $($rest:tt)+) => {
        $crate::span!(target: ::core::module_path!(), $level, $($rest)+)
    };
}

/// Reads a field list that holds braced or bare names, one field per step, gathering
/// `(name; value)` pairs after the macro's other arguments (`$ctx`, one group); the last step
/// writes the span or the event.
#[doc(hidden)]
#[macro_export]
macro_rules! __wendle_fields {
    ($kind:ident $ctx:tt [$($o:tt)*] $($k:ident).+ = $(? $(@ $q:ident)*)? $(% $(@ $p:ident)*)? $v:expr $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!($kind $ctx [$($o)* (stringify!($($k).+); $($crate::__debug $($q)*)? $($crate::__display $($p)*)? (&$v))] $($($r)*)?)
    };
    ($kind:ident $ctx:tt [$($o:tt)*] ? $($k:ident).+ $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!($kind $ctx [$($o)* (stringify!($($k).+); $crate::__debug(&$($k).+))] $($($r)*)?)
    };
    ($kind:ident $ctx:tt [$($o:tt)*] % $($k:ident).+ $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!($kind $ctx [$($o)* (stringify!($($k).+); $crate::__display(&$($k).+))] $($($r)*)?)
    };
    ($kind:ident $ctx:tt [$($o:tt)*] $($k:ident).+ $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!($kind $ctx [$($o)* (stringify!($($k).+); (&$($k).+))] $($($r)*)?)
    };
    ($kind:ident $ctx:tt [$($o:tt)*] { $key:expr } = $(? $(@ $q:ident)*)? $(% $(@ $p:ident)*)? $v:expr $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!($kind $ctx [$($o)* ($key; $($crate::__debug $($q)*)? $($crate::__display $($p)*)? (&$v))] $($($r)*)?)
    };
    // An event's message: a format string and its arguments, after every field. It becomes the
    // field `message`, formatted by the output that writes it (so never when disabled).
    (event $ctx:tt [$($o:tt)*] $fmt:literal $(, $($args:tt)*)?) => {
        $crate::__wendle_fields!(event $ctx [$($o)* ("message"; ::core::format_args!($fmt $(, $($args)*)?))])
    };
    (span ($level:expr, $target:expr, $name:expr, $parent:expr) [$(($k:expr; $v:expr))*]) => {
        match $crate::__on($level, $target) {
            $crate::__Some(s) => $crate::__span_list(s, $name, $parent, &[$($k),*], &[$(&$v),*]),
            _ => $crate::__NONE,
        }
    };
    (event ($level:expr, $target:expr, $parent:expr) [$(($k:expr; $v:expr))*]) => {
        match $crate::__on($level, $target) {
            $crate::__Some(s) => $crate::__event_list(s, $parent, &[$($k),*], &[$(&$v),*]),
            _ => {}
        }
    };
}

/// Records an event: `event!(target: «t», parent: «p», «level», «fields», «message»)`.
///
/// `target:` and `parent:` are optional and mean what they mean in [`span!`](macro@crate::span);
/// without `parent:` the event happens in the thread's current span. The fields take every
/// form that `span!` takes; keywords serve as names, as in `return = ?x` or `error = %e`. A
/// field whose value is [`Empty`](crate::field::Empty) is left out.
///
/// A message may follow the fields: a format string and its arguments, as `format!` takes
/// them (`"order {} shipped", id` or `"after {n} tries"`). It is recorded as the field
/// `message`, with `format_args!`, and formatted only by an output that writes it: a disabled
/// event evaluates none of its arguments and formats nothing.
///
/// ```
/// use wendle::{collector, event, Level};
///
/// let cap = collector::capture(|| {
///     let (id, n) = (17, 3);
///     event!(Level::INFO, "order {} shipped", id);
///     event!(target: "app", Level::WARN, retries = n, ?id, "giving up after {n} tries");
/// });
/// let events = cap.events();
/// assert_eq!(events[0].field("message").unwrap().to_string(), "order 17 shipped");
/// assert_eq!(events[1].fields_text(), "retries=3 id=17 message=giving up after 3 tries");
/// ```
///
/// ```
/// use wendle::{collector, event, span, Level};
///
/// let cap = collector::capture(|| {
///     let x = vec![1, 2];
///     let e = std::fmt::Error;
///     span!(target: "app", Level::INFO, "work").in_scope(|| {
///         event!(target: "app", Level::DEBUG, return = ?x);
///         event!(target: "app", Level::ERROR, error = %e);
///     });
///     event!(Level::WARN, outside = true, count = x.len());
/// });
/// let events = cap.events();
/// assert_eq!(events[0].field("return").unwrap().to_string(), "[1, 2]");
/// assert_eq!(events[1].field("error").unwrap().to_string(), "an error occurred when formatting an argument");
/// assert_eq!(events[0].span, Some(cap.span("work").id));
/// assert_eq!(events[2].span, None);
/// assert_eq!(events[2].target, module_path!());
/// ```
#[macro_export]
macro_rules! event {
    (target: $t:tt $(! $ta:tt)?, :: wendle :: Level :: $l:ident, $(return $(@ $r:ident)*)? $(error $(@ $e:ident)*)? = $(? $(@ $q:ident)*)? $(% $(@ $p:ident)*)? $($v:ident)? $(:: wendle :: field :: debug $d:tt)? $(:: wendle :: field :: display $s:tt)? $(,)?) => {
        if $crate::__at::Level::$l::hint() { $crate::__at::Level::$l::event($t $(! $ta)?, $("return" $($r)*)? $("error" $($e)*)?, &[&$($crate::__debug_value $($q)*)? $($crate::__display_value $($p)*)? $((&$v))? $($crate::__value::debug $d)? $($crate::__value::display $s)?]) }
    };
    (target: $t:tt $(! $ta:tt)?, $l0:ident $(:: $l:ident)*, $(return $(@ $r:ident)*)? $(error $(@ $e:ident)*)? = $(? $(@ $q:ident)*)? $(% $(@ $p:ident)*)? $($v:ident)? $(:: wendle :: field :: debug $d:tt)? $(:: wendle :: field :: display $s:tt)? $(,)?) => {
        if $crate::__hint($l0 $(:: $l)*) { $crate::__event_at($l0 $(:: $l)*, $t $(! $ta)?, $("return" $($r)*)? $("error" $($e)*)?, &[&$($crate::__debug_value $($q)*)? $($crate::__display_value $($p)*)? $((&$v))? $($crate::__value::debug $d)? $($crate::__value::display $s)?]) }
    };
    (target: $target:expr, $level:expr $(, $($k:ident).+ = $(? $(@ $q:ident)*)? $(% $(@ $p:ident)*)? $v:expr)* $(,)?) => {
        match $crate::__on($level, $target) {
            $crate::__Some(s) => $crate::__event(s, stringify!($($($k).+),*), &[$(&$($crate::__debug $($q)*)? $($crate::__display $($p)*)? (&$v)),*]),
            _ => {}
        }
    };
    (target: $target:expr, $level:expr $(, $(? $($qk:ident).+)? $(% $($pk:ident).+)? $($($k:ident).+ = $(? $(@ $q:ident)*)? $(% $(@ $p:ident)*)? $v:expr)?)*) => {
        match $crate::__on($level, $target) {
            $crate::__Some(s) => $crate::__event(s, stringify!($($($($qk).+)? $($($pk).+)? $($($k).+)?),*), &[$($(&$crate::__debug(&$($qk).+))? $(&$crate::__display(&$($pk).+))? $(&$($crate::__debug $($q)*)? $($crate::__display $($p)*)? (&$v))?),*]),
            _ => {}
        }
    };
    (target: $target:expr, parent: None, $level:expr $(,)?) => {
        $crate::__wendle_fields!(event ($level, $target, $crate::__ROOT) [])
    };
    (target: $target:expr, parent: None, $level:expr, $($fields:tt)+) => {
        $crate::__wendle_fields!(event ($level, $target, $crate::__ROOT) [] $($fields)+)
    };
    (target: $target:expr, parent: $parent:expr, $level:expr $(,)?) => {
        $crate::__wendle_fields!(event ($level, $target, $crate::__parent(&$parent)) [])
    };
    (target: $target:expr, parent: $parent:expr, $level:expr, $($fields:tt)+) => {
        $crate::__wendle_fields!(event ($level, $target, $crate::__parent(&$parent)) [] $($fields)+)
    };
    (target: $target:expr, $level:expr, $($fields:tt)+) => {
        $crate::__wendle_fields!(event ($level, $target, $crate::__CURRENT) [] $($fields)+)
    };
    (parent: $($rest:tt)+) => {
        $crate::event!(target: ::core::module_path!(), parent: $($rest)+)
    };
    ($level:expr $(, $($rest:tt)*)?) => {
        $crate::event!(target: ::core::module_path!(), $level $(, $($rest)*)?)
    };
}

/// What the level shorthands expand to: `target:` and `parent:` taken off the front, the level
/// put after them, and the rest handed to `event!` or `span!`.
#[doc(hidden)]
#[macro_export]
macro_rules! __wendle_level {
    // `None` stays a token, for the arms that make a root span or event.
    ($kind:ident $level:expr; target: $t:expr, parent: None $(, $($rest:tt)*)?) => {
        $crate::$kind!(target: $t, parent: None, $level $(, $($rest)*)?)
    };
    ($kind:ident $level:expr; parent: None $(, $($rest:tt)*)?) => {
        $crate::$kind!(parent: None, $level $(, $($rest)*)?)
    };
    ($kind:ident $level:expr; target: $t:expr, parent: $p:expr $(, $($rest:tt)*)?) => {
        $crate::$kind!(target: $t, parent: $p, $level $(, $($rest)*)?)
    };
    ($kind:ident $level:expr; target: $t:expr $(, $($rest:tt)*)?) => {
        $crate::$kind!(target: $t, $level $(, $($rest)*)?)
    };
    ($kind:ident $level:expr; parent: $p:expr $(, $($rest:tt)*)?) => {
        $crate::$kind!(parent: $p, $level $(, $($rest)*)?)
    };
    ($kind:ident $level:expr; $($rest:tt)*) => {
        $crate::$kind!($level, $($rest)*)
    };
}

/// An event at level `TRACE`: [`event!`](macro@crate::event) with the level filled in, the same
/// `target:`, `parent:`, fields and message.
///
/// ```
/// use wendle::{collector, trace, Level};
///
/// let cap = collector::capture(|| {
///     let user = "ada";
///     trace!("signed in as {user}");
///     trace!(target: "auth", attempts = 2, "signed in after {} tries", 2);
/// });
/// let events = cap.events();
/// assert_eq!(events[0].level, Level::TRACE);
/// assert_eq!(events[0].field("message").unwrap().to_string(), "signed in as ada");
/// assert_eq!((events[1].target, events[1].fields_text().as_str()), ("auth", "attempts=2 message=signed in after 2 tries"));
/// ```
#[macro_export]
macro_rules! trace {
    ($($arg:tt)*) => {
        $crate::__wendle_level!(event $crate::Level::TRACE; $($arg)*)
    };
}

/// An event at level `DEBUG`: [`event!`](macro@crate::event) with the level filled in, the same
/// `target:`, `parent:`, fields and message.
///
/// ```
/// use wendle::{collector, debug, Level};
///
/// let cap = collector::capture(|| {
///     let user = "ada";
///     debug!("signed in as {user}");
///     debug!(target: "auth", attempts = 2, "signed in after {} tries", 2);
/// });
/// let events = cap.events();
/// assert_eq!(events[0].level, Level::DEBUG);
/// assert_eq!(events[0].field("message").unwrap().to_string(), "signed in as ada");
/// assert_eq!((events[1].target, events[1].fields_text().as_str()), ("auth", "attempts=2 message=signed in after 2 tries"));
/// ```
#[macro_export]
macro_rules! debug {
    ($($arg:tt)*) => {
        $crate::__wendle_level!(event $crate::Level::DEBUG; $($arg)*)
    };
}

/// An event at level `INFO`: [`event!`](macro@crate::event) with the level filled in, the same
/// `target:`, `parent:`, fields and message.
///
/// ```
/// use wendle::{collector, info, Level};
///
/// let cap = collector::capture(|| {
///     let user = "ada";
///     info!("signed in as {user}");
///     info!(target: "auth", attempts = 2, "signed in after {} tries", 2);
/// });
/// let events = cap.events();
/// assert_eq!(events[0].level, Level::INFO);
/// assert_eq!(events[0].field("message").unwrap().to_string(), "signed in as ada");
/// assert_eq!((events[1].target, events[1].fields_text().as_str()), ("auth", "attempts=2 message=signed in after 2 tries"));
/// ```
#[macro_export]
macro_rules! info {
    ($($arg:tt)*) => {
        $crate::__wendle_level!(event $crate::Level::INFO; $($arg)*)
    };
}

/// An event at level `WARN`: [`event!`](macro@crate::event) with the level filled in, the same
/// `target:`, `parent:`, fields and message.
///
/// ```
/// use wendle::{collector, warn, Level};
///
/// let cap = collector::capture(|| {
///     let user = "ada";
///     warn!("signed in as {user}");
///     warn!(target: "auth", attempts = 2, "signed in after {} tries", 2);
/// });
/// let events = cap.events();
/// assert_eq!(events[0].level, Level::WARN);
/// assert_eq!(events[0].field("message").unwrap().to_string(), "signed in as ada");
/// assert_eq!((events[1].target, events[1].fields_text().as_str()), ("auth", "attempts=2 message=signed in after 2 tries"));
/// ```
#[macro_export]
macro_rules! warn {
    ($($arg:tt)*) => {
        $crate::__wendle_level!(event $crate::Level::WARN; $($arg)*)
    };
}

/// An event at level `ERROR`: [`event!`](macro@crate::event) with the level filled in, the same
/// `target:`, `parent:`, fields and message.
///
/// ```
/// use wendle::{collector, error, Level};
///
/// let cap = collector::capture(|| {
///     let user = "ada";
///     error!("signed in as {user}");
///     error!(target: "auth", attempts = 2, "signed in after {} tries", 2);
/// });
/// let events = cap.events();
/// assert_eq!(events[0].level, Level::ERROR);
/// assert_eq!(events[0].field("message").unwrap().to_string(), "signed in as ada");
/// assert_eq!((events[1].target, events[1].fields_text().as_str()), ("auth", "attempts=2 message=signed in after 2 tries"));
/// ```
#[macro_export]
macro_rules! error {
    ($($arg:tt)*) => {
        $crate::__wendle_level!(event $crate::Level::ERROR; $($arg)*)
    };
}

/// A span at level `TRACE`: [`span!`](macro@crate::span) with the level filled in, the same
/// `target:`, `parent:`, name and fields.
///
/// ```
/// use wendle::{collector, trace_span, Level};
///
/// let cap = collector::capture(|| {
///     let id = 7u32;
///     let _s = trace_span!("request", id, path = "/").entered();
///     let _t = trace_span!(target: "db", parent: None, "query");
/// });
/// assert_eq!(cap.span("request").level, Level::TRACE);
/// assert_eq!(cap.span("request").fields_text(), "id=7 path=/");
/// assert!(cap.span("query").is_root());
/// ```
#[macro_export]
macro_rules! trace_span {
    ($($arg:tt)*) => {
        $crate::__wendle_level!(span $crate::Level::TRACE; $($arg)*)
    };
}

/// A span at level `DEBUG`: [`span!`](macro@crate::span) with the level filled in, the same
/// `target:`, `parent:`, name and fields.
///
/// ```
/// use wendle::{collector, debug_span, Level};
///
/// let cap = collector::capture(|| {
///     let id = 7u32;
///     let _s = debug_span!("request", id, path = "/").entered();
///     let _t = debug_span!(target: "db", parent: None, "query");
/// });
/// assert_eq!(cap.span("request").level, Level::DEBUG);
/// assert_eq!(cap.span("request").fields_text(), "id=7 path=/");
/// assert!(cap.span("query").is_root());
/// ```
#[macro_export]
macro_rules! debug_span {
    ($($arg:tt)*) => {
        $crate::__wendle_level!(span $crate::Level::DEBUG; $($arg)*)
    };
}

/// A span at level `INFO`: [`span!`](macro@crate::span) with the level filled in, the same
/// `target:`, `parent:`, name and fields.
///
/// ```
/// use wendle::{collector, info_span, Level};
///
/// let cap = collector::capture(|| {
///     let id = 7u32;
///     let _s = info_span!("request", id, path = "/").entered();
///     let _t = info_span!(target: "db", parent: None, "query");
/// });
/// assert_eq!(cap.span("request").level, Level::INFO);
/// assert_eq!(cap.span("request").fields_text(), "id=7 path=/");
/// assert!(cap.span("query").is_root());
/// ```
#[macro_export]
macro_rules! info_span {
    ($($arg:tt)*) => {
        $crate::__wendle_level!(span $crate::Level::INFO; $($arg)*)
    };
}

/// A span at level `WARN`: [`span!`](macro@crate::span) with the level filled in, the same
/// `target:`, `parent:`, name and fields.
///
/// ```
/// use wendle::{collector, warn_span, Level};
///
/// let cap = collector::capture(|| {
///     let id = 7u32;
///     let _s = warn_span!("request", id, path = "/").entered();
///     let _t = warn_span!(target: "db", parent: None, "query");
/// });
/// assert_eq!(cap.span("request").level, Level::WARN);
/// assert_eq!(cap.span("request").fields_text(), "id=7 path=/");
/// assert!(cap.span("query").is_root());
/// ```
#[macro_export]
macro_rules! warn_span {
    ($($arg:tt)*) => {
        $crate::__wendle_level!(span $crate::Level::WARN; $($arg)*)
    };
}

/// A span at level `ERROR`: [`span!`](macro@crate::span) with the level filled in, the same
/// `target:`, `parent:`, name and fields.
///
/// ```
/// use wendle::{collector, error_span, Level};
///
/// let cap = collector::capture(|| {
///     let id = 7u32;
///     let _s = error_span!("request", id, path = "/").entered();
///     let _t = error_span!(target: "db", parent: None, "query");
/// });
/// assert_eq!(cap.span("request").level, Level::ERROR);
/// assert_eq!(cap.span("request").fields_text(), "id=7 path=/");
/// assert!(cap.span("query").is_root());
/// ```
#[macro_export]
macro_rules! error_span {
    ($($arg:tt)*) => {
        $crate::__wendle_level!(span $crate::Level::ERROR; $($arg)*)
    };
}

/// Whether a span or event of the given level would be recorded on this thread: `false` when
/// no subscriber is installed or the installed one filters the level out.
///
/// ```
/// use wendle::{collector::Collector, level_enabled, subscriber, Level, LevelFilter};
///
/// assert!(!level_enabled!(Level::ERROR));
/// subscriber::with_default(Collector::new().with_max_level(LevelFilter::WARN), || {
///     assert!(level_enabled!(Level::WARN));
///     assert!(!level_enabled!(Level::INFO));
/// });
/// ```
#[macro_export]
macro_rules! level_enabled {
    (:: wendle :: Level :: $l:ident) => {
        $crate::__at::Level::$l::enabled()
    };
    ($level:expr $(,)?) => {
        $crate::__enabled($level)
    };
}

/// Chooses between two blocks by whether the level is enabled for a secondary record sink
/// (a bridge to another logging system): `if_log_enabled!(«level», { … } else { … })`.
///
/// With the cargo feature `log` (on by default), the sink is the `log` facade: the first block
/// is taken when `log`'s maximum level lets the level through and no global wendle subscriber
/// is installed, since spans and events go to the `log` logger from threads without a wendle
/// subscriber (see [`log`](mod@crate::log)). Without
/// the feature the `else` block is taken (or nothing happens when there is none). Instrumented functions pair it with
/// [`level_enabled!`](crate::level_enabled): `level_enabled!(L) || if_log_enabled!(L, { true } else { false })`.
///
/// ```
/// use wendle::{if_log_enabled, Level};
///
/// let chosen = if_log_enabled!(Level::INFO, { "sink" } else { "none" });
/// assert_eq!(chosen, "none");
/// if_log_enabled!(Level::DEBUG, { unreachable!() });
/// ```
#[macro_export]
macro_rules! if_log_enabled {
    (:: wendle :: Level :: $l:ident, { true } else { false }) => {
        $crate::__at::Level::$l::log_enabled()
    };
    ($level:expr, { true } else { false }) => {
        $crate::__log_enabled($level)
    };
    ($level:expr, $then:block else $otherwise:block) => {
        if $crate::__log_enabled($level) $then else $otherwise
    };
    ($level:expr, $then:block) => {
        if $crate::__log_enabled($level) $then
    };
}

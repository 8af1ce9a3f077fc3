//! `span!`, `event!`, `level_enabled!` and `if_log_enabled!`.
//!
//! Every instrumented function expands these macros at each compile, so they are written to
//! expand fast: a field list in `name = value` form (what an instrumented function's parameters
//! always give) is taken by one flat arm, with no recursion; only a list that holds a `%` or `?`
//! sigil, a braced name or a bare name goes through `__wendle_fields!`, which reads one field per
//! step. Field values are borrowed, never moved, and evaluated only when the level is enabled.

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
    (target: $target:expr, $level:expr, $name:expr $(, $($k:ident).+ = $v:expr)* $(,)?) => {
        $crate::__wendle_span!($target, ($crate::__private::Parent::Current), $level, $name,
            [$($crate::field::Field::new(stringify!($($k).+), $crate::field::AsValue::as_value(&$v))),*])
    };
    (target: $target:expr, parent: None, $level:expr, $name:expr $(, $($k:ident).+ = $v:expr)* $(,)?) => {
        $crate::__wendle_span!($target, ($crate::__private::Parent::Explicit(::core::option::Option::None)), $level, $name,
            [$($crate::field::Field::new(stringify!($($k).+), $crate::field::AsValue::as_value(&$v))),*])
    };
    (target: $target:expr, parent: $parent:expr, $level:expr, $name:expr $(, $($k:ident).+ = $v:expr)* $(,)?) => {
        $crate::__wendle_span!($target, ($crate::__private::explicit_parent(&$parent)), $level, $name,
            [$($crate::field::Field::new(stringify!($($k).+), $crate::field::AsValue::as_value(&$v))),*])
    };
    (target: $target:expr, parent: None, $level:expr, $name:expr, $($fields:tt)+) => {
        $crate::__wendle_span!($target, ($crate::__private::Parent::Explicit(::core::option::Option::None)), $level, $name,
            $crate::__wendle_fields!(@[] $($fields)+))
    };
    (target: $target:expr, parent: $parent:expr, $level:expr, $name:expr, $($fields:tt)+) => {
        $crate::__wendle_span!($target, ($crate::__private::explicit_parent(&$parent)), $level, $name,
            $crate::__wendle_fields!(@[] $($fields)+))
    };
    (target: $target:expr, $level:expr, $name:expr, $($fields:tt)+) => {
        $crate::__wendle_span!($target, ($crate::__private::Parent::Current), $level, $name,
            $crate::__wendle_fields!(@[] $($fields)+))
    };
    (parent: $($rest:tt)+) => {
        $crate::span!(target: ::core::module_path!(), parent: $($rest)+)
    };
    ($level:expr, $($rest:tt)+) => {
        $crate::span!(target: ::core::module_path!(), $level, $($rest)+)
    };
}

/// The body of `span!`, once the arguments are taken apart.
#[doc(hidden)]
#[macro_export]
macro_rules! __wendle_span {
    ($target:expr, ($parent:expr), $level:expr, $name:expr, $fields:expr) => {{
        let __wendle_level: $crate::Level = $level;
        if $crate::__private::level_enabled(__wendle_level) {
            $crate::Span::__new(&$crate::Metadata::new($name, $target, __wendle_level), $parent, &$fields)
        } else {
            $crate::Span::none()
        }
    }};
}

/// Reads a field list that holds sigils, braced names or bare names, one field per step,
/// gathering `(name; value)` pairs; the last step writes the array of fields.
#[doc(hidden)]
#[macro_export]
macro_rules! __wendle_fields {
    (@[$($o:tt)*] $($k:ident).+ = $v:expr $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!(@[$($o)* (stringify!($($k).+); $v)] $($($r)*)?)
    };
    (@[$($o:tt)*] $($k:ident).+ = ? $v:expr $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!(@[$($o)* (stringify!($($k).+); $crate::field::debug(&$v))] $($($r)*)?)
    };
    (@[$($o:tt)*] $($k:ident).+ = % $v:expr $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!(@[$($o)* (stringify!($($k).+); $crate::field::display(&$v))] $($($r)*)?)
    };
    (@[$($o:tt)*] ? $($k:ident).+ $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!(@[$($o)* (stringify!($($k).+); $crate::field::debug(&$($k).+))] $($($r)*)?)
    };
    (@[$($o:tt)*] % $($k:ident).+ $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!(@[$($o)* (stringify!($($k).+); $crate::field::display(&$($k).+))] $($($r)*)?)
    };
    (@[$($o:tt)*] $($k:ident).+ $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!(@[$($o)* (stringify!($($k).+); $($k).+)] $($($r)*)?)
    };
    (@[$($o:tt)*] { $key:expr } = $v:expr $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!(@[$($o)* ($key; $v)] $($($r)*)?)
    };
    (@[$($o:tt)*] { $key:expr } = ? $v:expr $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!(@[$($o)* ($key; $crate::field::debug(&$v))] $($($r)*)?)
    };
    (@[$($o:tt)*] { $key:expr } = % $v:expr $(, $($r:tt)*)?) => {
        $crate::__wendle_fields!(@[$($o)* ($key; $crate::field::display(&$v))] $($($r)*)?)
    };
    (@[$(($n:expr; $v:expr))*]) => {
        [$($crate::field::Field::new($n, $crate::field::AsValue::as_value(&$v))),*]
    };
}

/// Records an event: `event!(target: «t», parent: «p», «level», «fields»)`.
///
/// `target:` and `parent:` are optional and mean what they mean in [`span!`](crate::span);
/// without `parent:` the event happens in the thread's current span. The fields take every
/// form that `span!` takes; keywords serve as names, as in `return = ?x` or `error = %e`. A
/// field whose value is [`Empty`](crate::field::Empty) is left out.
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
    (target: $target:expr, $level:expr, $($k:ident).+ = ? $v:expr $(,)?) => {
        $crate::__wendle_event!($target, ($crate::__private::Parent::Current), $level,
            [$crate::field::Field::new(stringify!($($k).+), $crate::field::AsValue::as_value(&$crate::field::debug(&$v)))])
    };
    (target: $target:expr, $level:expr, $($k:ident).+ = % $v:expr $(,)?) => {
        $crate::__wendle_event!($target, ($crate::__private::Parent::Current), $level,
            [$crate::field::Field::new(stringify!($($k).+), $crate::field::AsValue::as_value(&$crate::field::display(&$v)))])
    };
    (target: $target:expr, $level:expr $(, $($k:ident).+ = $v:expr)* $(,)?) => {
        $crate::__wendle_event!($target, ($crate::__private::Parent::Current), $level,
            [$($crate::field::Field::new(stringify!($($k).+), $crate::field::AsValue::as_value(&$v))),*])
    };
    (target: $target:expr, parent: None, $level:expr $(,)?) => {
        $crate::__wendle_event!($target, ($crate::__private::Parent::Explicit(::core::option::Option::None)), $level, [])
    };
    (target: $target:expr, parent: None, $level:expr, $($fields:tt)+) => {
        $crate::__wendle_event!($target, ($crate::__private::Parent::Explicit(::core::option::Option::None)), $level,
            $crate::__wendle_fields!(@[] $($fields)+))
    };
    (target: $target:expr, parent: $parent:expr, $level:expr $(,)?) => {
        $crate::__wendle_event!($target, ($crate::__private::explicit_parent(&$parent)), $level, [])
    };
    (target: $target:expr, parent: $parent:expr, $level:expr, $($fields:tt)+) => {
        $crate::__wendle_event!($target, ($crate::__private::explicit_parent(&$parent)), $level,
            $crate::__wendle_fields!(@[] $($fields)+))
    };
    (target: $target:expr, $level:expr, $($fields:tt)+) => {
        $crate::__wendle_event!($target, ($crate::__private::Parent::Current), $level,
            $crate::__wendle_fields!(@[] $($fields)+))
    };
    (parent: $($rest:tt)+) => {
        $crate::event!(target: ::core::module_path!(), parent: $($rest)+)
    };
    ($level:expr $(, $($rest:tt)*)?) => {
        $crate::event!(target: ::core::module_path!(), $level $(, $($rest)*)?)
    };
}

/// The body of `event!`, once the arguments are taken apart.
#[doc(hidden)]
#[macro_export]
macro_rules! __wendle_event {
    ($target:expr, ($parent:expr), $level:expr, $fields:expr) => {{
        let __wendle_level: $crate::Level = $level;
        if $crate::__private::level_enabled(__wendle_level) {
            $crate::__private::event(&$crate::Metadata::new("event", $target, __wendle_level), $parent, &$fields);
        }
    }};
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
    ($level:expr $(,)?) => {
        $crate::__private::level_enabled($level)
    };
}

/// Chooses between two blocks by whether the level is enabled for a secondary record sink
/// (a bridge to another logging system): `if_log_enabled!(«level», { … } else { … })`.
///
/// This runtime has no secondary sink, so the `else` block is taken (or nothing happens when
/// there is none); the level is still type-checked. Instrumented functions pair it with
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
    ($level:expr, $then:block else $otherwise:block) => {
        if $crate::__private::log_enabled($level) $then else $otherwise
    };
    ($level:expr, $then:block) => {
        if $crate::__private::log_enabled($level) $then
    };
}

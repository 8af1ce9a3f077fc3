//! Every shape of function the attribute goes on: free functions, methods with each receiver,
//! trait methods, generics with where clauses, `impl Trait` returns, bodies that never
//! return, destructured parameters, `unsafe` and `extern "C"` functions, and functions written by `macro_rules!`.
//! Each is called for real and the span it made is checked.
#![deny(warnings)]

use std::fmt::{Debug, Display};
use std::num::{NonZeroU32, Wrapping};
use std::panic::{self, AssertUnwindSafe};
use wendle::collector::{self, Activity, OwnedValue};
use wendle::instrument;
use wendle_e2e::{Point, Ticket};

fn debug(text: &str) -> OwnedValue {
    OwnedValue::Debug(text.to_owned())
}

#[instrument]
fn add(a: u32, b: u32) -> u32 {
    a + b
}

#[instrument]
fn nothing() {}

#[instrument]
fn factorial(n: u64) -> u64 {
    if n <= 1 {
        return 1;
    }
    n * factorial(n - 1)
}

#[test]
fn free_function_span_has_name_target_level_fields_and_is_entered_around_the_body() {
    let cap = collector::capture(|| assert_eq!(add(2, 3), 5));
    let span = cap.span("add");
    assert_eq!(span.target, module_path!());
    assert_eq!(span.level, wendle::Level::INFO);
    assert_eq!(span.fields, [("a", OwnedValue::U64(2)), ("b", OwnedValue::U64(3))]);
    assert!(span.is_root());
    assert_eq!(
        cap.log(),
        [Activity::New(span.id), Activity::Enter(span.id), Activity::Exit(span.id), Activity::Close(span.id)]
    );

    let cap = collector::capture(nothing);
    assert!(cap.span("nothing").fields.is_empty());
    assert_eq!((cap.span("nothing").enters, cap.span("nothing").exits), (1, 1));
}

#[instrument(ret)]
fn outer(n: u32) -> u32 {
    #[instrument(ret)]
    fn inner(m: u32) -> u32 {
        m * 10
    }
    inner(n) + 1
}

#[test]
fn an_instrumented_function_defined_inside_another() {
    let cap = collector::capture(|| assert_eq!(outer(2), 21));
    let (outer, inner) = (cap.span("outer"), cap.span("inner"));
    assert_eq!(inner.parent, Some(outer.id));
    assert_eq!(cap.events_in(inner)[0].fields_text(), "return=20");
    assert_eq!(cap.events_in(outer)[0].fields_text(), "return=21");
}

#[test]
fn recursive_calls_nest_their_spans() {
    let cap = collector::capture(|| assert_eq!(factorial(4), 24));
    let spans = cap.spans_named("factorial");
    let ns: Vec<String> = spans.iter().map(|s| s.fields_text()).collect();
    assert_eq!(ns, ["n=4", "n=3", "n=2", "n=1"]);
    assert!(spans[0].is_root());
    for pair in spans.windows(2) {
        assert_eq!(pair[1].parent, Some(pair[0].id));
    }
    assert!(spans.iter().all(|s| s.closed && s.enters == 1 && s.exits == 1));
}

#[derive(Debug, Default)]
struct Counter {
    count: u32,
}

impl Counter {
    #[instrument]
    fn get(&self) -> u32 {
        self.count
    }

    #[instrument(ret)]
    fn bump(&mut self, by: u32) -> u32 {
        self.count += by;
        self.count
    }

    #[instrument]
    fn into_count(self) -> u32 {
        self.count
    }

    #[instrument]
    fn into_count_mut(mut self) -> u32 {
        self.count *= 10;
        self.count
    }

    #[instrument(skip(self), fields(count = self.count))]
    #[allow(clippy::boxed_local)]
    fn boxed(self: Box<Self>) -> u32 {
        self.count
    }

    #[instrument]
    fn make(count: u32) -> Self {
        Counter { count }
    }
}

#[test]
fn methods_record_the_receiver_through_debug() {
    let cap = collector::capture(|| {
        let mut c = Counter::make(1);
        assert_eq!(c.bump(2), 3);
        assert_eq!(c.get(), 3);
        assert_eq!(Box::new(Counter { count: 4 }).boxed(), 4);
        assert_eq!(Counter { count: 5 }.into_count_mut(), 50);
        assert_eq!(c.into_count(), 3);
    });
    assert_eq!(cap.span("make").fields, [("count", OwnedValue::U64(1))]);
    // `&mut self` is recorded as it was on entry.
    assert_eq!(cap.span("bump").fields, [("self", debug("Counter { count: 1 }")), ("by", OwnedValue::U64(2))]);
    assert_eq!(cap.events_in(cap.span("bump"))[0].field("return"), Some(&debug("3")));
    assert_eq!(cap.span("get").fields, [("self", debug("Counter { count: 3 }"))]);
    assert_eq!(cap.span("boxed").fields, [("count", OwnedValue::U64(4))]);
    assert_eq!(cap.span("into_count_mut").fields, [("self", debug("Counter { count: 5 }"))]);
    assert_eq!(cap.span("into_count").fields, [("self", debug("Counter { count: 3 }"))]);
}

trait Shape {
    fn area(&self) -> u32;

    #[instrument(skip(self), ret)]
    fn doubled(&self) -> u32 {
        self.area() * 2
    }
}

#[derive(Debug)]
struct Square(u32);

impl Shape for Square {
    #[instrument]
    fn area(&self) -> u32 {
        self.0 * self.0
    }
}

#[test]
fn trait_default_and_impl_methods() {
    let cap = collector::capture(|| assert_eq!(Square(3).doubled(), 18));
    let doubled = cap.span("doubled");
    let area = cap.span("area");
    assert_eq!(area.parent, Some(doubled.id));
    assert_eq!(area.fields, [("self", debug("Square(3)"))]);
    assert_eq!(cap.events_in(doubled)[0].field("return"), Some(&debug("18")));
}

#[instrument(ret)]
fn describe<T, U: Display + Debug>(t: T, u: &U, n: usize) -> String
where
    T: Debug + Clone,
{
    format!("{t:?}/{u}/{n}")
}

struct Wrapper<T>(T);

impl<T> Wrapper<T>
where
    T: Copy + Into<u64>,
{
    #[instrument(skip(self))]
    fn widen<const N: usize>(&self, times: [u8; N]) -> u64 {
        self.0.into() * N as u64 + u64::from(times[0])
    }
}

#[test]
fn generic_functions_with_where_clauses() {
    let cap = collector::capture(|| {
        assert_eq!(describe(vec!['a'], &Ticket(1), 2), "['a']/#1/2");
        assert_eq!(Wrapper(5u8).widen([1, 2, 3]), 16);
    });
    let span = cap.span("describe");
    // A generic parameter type is recorded through `Debug`, `usize` as a value.
    assert_eq!(span.fields, [("t", debug("['a']")), ("u", debug("Ticket(1)")), ("n", OwnedValue::U64(2))]);
    assert_eq!(cap.events_in(span)[0].field("return"), Some(&debug("\"['a']/#1/2\"")));
    assert_eq!(cap.span("widen").fields, [("times", debug("[1, 2, 3]"))]);
}

#[instrument(ret)]
fn longest<'a, 'b: 'a>(a: &'a str, b: &'b str) -> &'a str {
    if b.len() > a.len() {
        return b;
    }
    a
}

#[instrument(ret)]
fn push_all(v: &mut Vec<u8>, mut n: u8) -> usize {
    while n > 0 {
        v.push(n);
        n -= 1;
    }
    v.len()
}

#[instrument]
#[track_caller]
fn called_from() -> u32 {
    std::panic::Location::caller().line()
}

#[instrument]
#[must_use]
fn with_inner_attributes() -> u32 {
    #![allow(unused_variables)]
    let unused = 1;
    2
}

#[test]
fn signatures_and_attributes_are_kept() {
    let cap = collector::capture(|| {
        let long = String::from("longer");
        assert_eq!(longest("ab", &long), "longer");
        let mut v = vec![];
        assert_eq!(push_all(&mut v, 3), 3);
        assert_eq!(v, [3, 2, 1]);
        // `#[track_caller]` still applies to the body: the location is this call's.
        assert_eq!(called_from(), line!());
        assert_eq!(with_inner_attributes(), 2);
    });
    assert_eq!(cap.span("longest").fields_text(), "a=ab b=longer");
    assert_eq!(cap.events_in(cap.span("longest"))[0].fields_text(), "return=\"longer\"");
    // The parameters are recorded before the body runs.
    assert_eq!(cap.span("push_all").fields, [("v", OwnedValue::Debug("[]".into())), ("n", OwnedValue::U64(3))]);
    assert_eq!(cap.events_in(cap.span("push_all"))[0].fields_text(), "return=3");
}

#[instrument]
fn evens(limit: u32) -> impl Iterator<Item = u32> + Clone {
    (0..limit).filter(|n| n % 2 == 0)
}

#[instrument(ret)]
fn pair_of(n: u8) -> (impl Debug, Vec<impl Display + Debug>) {
    (n, vec![Ticket(u32::from(n))])
}

#[instrument(err, ret(Display))]
fn maybe_shown(ok: bool) -> Result<impl Display, impl Display> {
    if ok {
        Ok(Ticket(1))
    } else {
        Err("refused")
    }
}

#[test]
fn functions_returning_impl_trait() {
    let cap = collector::capture(|| {
        assert_eq!(evens(7).collect::<Vec<_>>(), [0, 2, 4, 6]);
        let (n, v) = pair_of(3);
        assert_eq!((format!("{n:?}"), v[0].to_string()), ("3".to_owned(), "#3".to_owned()));
        assert_eq!(maybe_shown(true).map(|t| t.to_string()).ok().as_deref(), Some("#1"));
        assert!(maybe_shown(false).is_err());
    });
    assert_eq!(cap.span("evens").fields_text(), "limit=7");
    assert_eq!(cap.events_in(cap.span("pair_of"))[0].field("return"), Some(&debug("(3, [Ticket(3)])")));
    let shown = cap.spans_named("maybe_shown");
    assert_eq!(cap.events_in(shown[0])[0].field("return"), Some(&OwnedValue::Display("#1".into())));
    assert_eq!(cap.events_in(shown[1])[0].field("error"), Some(&OwnedValue::Display("refused".into())));
}

#[instrument]
fn give_up(reason: &str) -> ! {
    wendle::event!(wendle::Level::WARN, about_to = "panic");
    panic!("{reason}")
}

#[instrument(fields(handled = wendle::field::Empty), ret)]
fn serve(jobs: std::sync::mpsc::Receiver<u32>) -> u32 {
    let mut handled = 0u32;
    loop {
        match jobs.recv() {
            Ok(job) => {
                handled += 1;
                wendle::event!(wendle::Level::INFO, job = job);
            }
            Err(_) => {
                wendle::Span::current().record("handled", handled);
                panic!("no more jobs")
            }
        }
    }
}

#[test]
fn bodies_that_never_return_leave_and_close_their_span_when_they_unwind() {
    let cap = collector::capture(|| {
        let caught = panic::catch_unwind(|| give_up("for the test"));
        assert_eq!(*caught.unwrap_err().downcast::<String>().unwrap(), "for the test");
    });
    let span = cap.span("give_up");
    assert_eq!(span.fields, [("reason", OwnedValue::Str("for the test".into()))]);
    assert_eq!((span.enters, span.exits, span.closed), (1, 1, true));
    assert_eq!(cap.events_in(span).len(), 1);

    // A server loop on its own thread, which ends only by panicking: no return-value event.
    let (send, jobs) = std::sync::mpsc::channel();
    let worker =
        std::thread::spawn(move || collector::capture(|| panic::catch_unwind(AssertUnwindSafe(|| serve(jobs)))));
    for job in [7, 8] {
        send.send(job).unwrap();
    }
    drop(send);
    let cap = worker.join().unwrap();
    let span = cap.span("serve");
    assert_eq!(span.field("handled"), Some(&OwnedValue::U64(2)));
    let jobs: Vec<String> = cap.event_texts_in(span);
    assert_eq!(jobs, ["job=7", "job=8"]);
    assert_eq!((span.enters, span.exits, span.closed), (1, 1, true));
}

struct Pair(u8, u8);

#[instrument]
#[allow(clippy::too_many_arguments)]
fn destructured(
    (a, b): (u8, String),
    Point { x, y: py, .. }: Point,
    Pair(first, second): Pair,
    &n: &u16,
    &(r, _): &(i64, u8),
    _: u32,
    _unused: u32,
    mut counted: u64,
    whole @ Ticket(_): Ticket,
) -> u64 {
    counted += u64::from(a) + b.len() as u64 + u64::from(first + second) + u64::from(n);
    counted + (x + py + r as i32) as u64 + u64::from(whole.0)
}

#[test]
fn destructured_parameters_record_the_names_they_bind() {
    let cap = collector::capture(|| {
        let total = destructured(
            (1, "ab".into()),
            Point { x: 10, y: 20, z: 30 },
            Pair(3, 4),
            &5,
            &(6, 7),
            8,
            9,
            100,
            Ticket(1000),
        );
        assert_eq!(total, 1 + 2 + 3 + 4 + 5 + 100 + 10 + 20 + 6 + 1000);
    });
    let span = cap.span("destructured");
    // Names bound inside tuple, struct and tuple-struct patterns go through `Debug`; a reference
    // pattern keeps the value kind of its (reference) type; `_`, `y` and `z` bind nothing.
    assert_eq!(
        span.fields,
        [
            ("a", debug("1")),
            ("b", debug("\"ab\"")),
            ("x", debug("10")),
            ("py", debug("20")),
            ("first", debug("3")),
            ("second", debug("4")),
            ("n", OwnedValue::U64(5)),
            ("r", debug("6")),
            ("_unused", OwnedValue::U64(9)),
            ("counted", OwnedValue::U64(100)),
            ("whole", debug("Ticket(1000)")),
        ]
    );
}

#[instrument]
#[allow(clippy::too_many_arguments)]
fn kinds(
    s: &str,
    t: &&str,
    owned: String,
    flag: bool,
    small: i8,
    big: u128,
    ratio: f64,
    nz: NonZeroU32,
    w: Wrapping<i32>,
    c: char,
    o: Option<u8>,
    arr: [u8; 2],
) -> usize {
    let _ = (flag, small, big, ratio, nz, w, c, o, arr);
    s.len() + t.len() + owned.len()
}

#[test]
fn the_written_type_decides_between_value_and_debug() {
    let cap = collector::capture(|| {
        let nz = NonZeroU32::new(9).unwrap();
        kinds("a", &"bc", "def".into(), true, -2, 1 << 100, 0.5, nz, Wrapping(-4), 'q', Some(1), [1, 2])
    });
    assert_eq!(
        cap.span("kinds").fields,
        [
            ("s", OwnedValue::Str("a".into())),
            ("t", OwnedValue::Str("bc".into())),
            ("owned", OwnedValue::Str("def".into())),
            ("flag", OwnedValue::Bool(true)),
            ("small", OwnedValue::I64(-2)),
            ("big", OwnedValue::U128(1 << 100)),
            ("ratio", OwnedValue::F64(0.5)),
            ("nz", OwnedValue::U64(9)),
            ("w", OwnedValue::I64(-4)),
            ("c", debug("'q'")),
            ("o", debug("Some(1)")),
            ("arr", debug("[1, 2]")),
        ]
    );
}

/// # Safety
///
/// `p` must point to a readable byte.
#[instrument(skip(p), fields(at_null = p.is_null()), ret)]
unsafe fn read_byte(p: *const u8) -> u8 {
    // SAFETY: the caller promises `p` is readable.
    unsafe { *p }
}

#[instrument(ret)]
extern "C" fn c_add(a: i32, b: i32) -> i32 {
    a.wrapping_add(b)
}

/// # Safety
///
/// `v` must point to a writable `i32`.
#[instrument(skip(v), ret)]
unsafe extern "C" fn c_store(v: *mut i32, to: i32) -> bool {
    if to < 0 {
        return false;
    }
    // SAFETY: the caller promises `v` is writable.
    unsafe { *v = to };
    true
}

#[test]
fn unsafe_and_extern_c_functions() {
    let mut slot = 0;
    let cap = collector::capture(|| {
        let byte = 42u8;
        // SAFETY: `byte` is a live local.
        assert_eq!(unsafe { read_byte(&byte) }, 42);
        assert_eq!(c_add(i32::MAX, 1), i32::MIN);
        let f: extern "C" fn(i32, i32) -> i32 = c_add;
        assert_eq!(f(1, 2), 3);
        // SAFETY: `slot` is a live local.
        unsafe {
            assert!(c_store(&mut slot, 7));
            assert!(!c_store(&mut slot, -1));
        }
    });
    assert_eq!(slot, 7);
    let read = cap.span("read_byte");
    assert_eq!(read.fields, [("at_null", OwnedValue::Bool(false))]);
    assert_eq!(cap.events_in(read)[0].field("return"), Some(&debug("42")));
    let adds = cap.spans_named("c_add");
    assert_eq!(adds[1].fields_text(), "a=1 b=2");
    assert_eq!(cap.events_in(adds[0])[0].field("return"), Some(&debug(&i32::MIN.to_string())));
    let stores: Vec<String> =
        cap.spans_named("c_store").iter().map(|s| s.fields_text() + " " + &cap.events_in(s)[0].fields_text()).collect();
    assert_eq!(stores, ["to=7 return=true", "to=-1 return=false"]);
}

// Functions written by declarative macros reach the attribute with `ty` and `expr` fragments
// wrapped in invisible groups.
macro_rules! define {
    ($name:ident, $t:ty, $extra:expr, $lvl:tt) => {
        #[instrument(level = $lvl, fields(extra = $extra), ret)]
        fn $name(v: $t, w: u8) -> $t {
            let _ = w;
            v
        }
    };
}

define!(from_macro, u32, 1 + 1, "debug");
define!(from_macro_str, &'static str, 2, "warn");

macro_rules! define_method {
    ($ty:ident, $field:ident) => {
        impl $ty {
            #[instrument(skip(self), fields($field = self.$field))]
            fn $field(&self) -> i32 {
                self.$field
            }
        }
    };
}

#[derive(Debug)]
struct Sizes {
    z: i32,
}

define_method!(Sizes, z);

#[test]
fn functions_defined_inside_macro_rules() {
    let cap = collector::capture(|| {
        assert_eq!(from_macro(5, 1), 5);
        assert_eq!(from_macro_str("hi", 1), "hi");
        assert_eq!(Sizes { z: 4 }.z(), 4);
    });
    let span = cap.span("from_macro");
    assert_eq!(span.level, wendle::Level::DEBUG);
    // A type that comes from a `$t:ty` fragment is not looked into, so even `u32` is recorded
    // through `Debug`.
    assert_eq!(span.fields, [("v", debug("5")), ("w", OwnedValue::U64(1)), ("extra", OwnedValue::I64(2))]);
    assert_eq!(cap.events_in(span)[0].level, wendle::Level::DEBUG);
    let span = cap.span("from_macro_str");
    assert_eq!(span.level, wendle::Level::WARN);
    assert_eq!(span.fields, [("v", debug("\"hi\"")), ("w", OwnedValue::U64(1)), ("extra", OwnedValue::I64(2))]);
    assert_eq!(cap.span("z").fields, [("z", OwnedValue::I64(4))]);
}

// A body that comes as a `$b:block` fragment and an ABI as a `$abi:literal` fragment.
macro_rules! with_body {
    ($name:ident($arg:ident), $abi:literal, $body:block) => {
        #[instrument(ret)]
        extern $abi fn $name($arg: u32) -> u32 $body
    };
}

with_body!(body_from_fragment(n), "C", {
    let doubled = n * 2;
    doubled + 1
});

#[test]
fn body_and_abi_from_fragments() {
    let cap = collector::capture(|| assert_eq!(body_from_fragment(20), 41));
    let span = cap.span("body_from_fragment");
    assert_eq!(span.fields, [("n", OwnedValue::U64(20))]);
    assert_eq!(cap.events_in(span)[0].fields, [("return", debug("41"))]);
}

macro_rules! scaled {
    ($factor:expr) => {
        #[instrument(fields(scaled = $factor * 3))]
        fn scaled() -> i32 {
            $factor * 3
        }
    };
}

scaled!(1 + 1);

#[test]
fn expression_fragments_keep_their_grouping_in_field_values() {
    let cap = collector::capture(|| assert_eq!(scaled(), 6));
    assert_eq!(cap.span("scaled").fields, [("scaled", OwnedValue::I64(6))]);
}

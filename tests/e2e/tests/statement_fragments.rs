//! Bodies whose statements a declarative macro wrote as `stmt` fragments back to back
//! (`$($s:stmt;)*` matched, `$($s)*` written): inside the macro's expansion such fragments need no
//! `;` between them. When the attribute rebuilds the braces around them (an async-trait shaped
//! function) or passes them on (an inner `async fn`, a body given as a `block` fragment) the
//! function still compiles, each statement runs once in order, and the last fragment stays the
//! body's value.
#![deny(warnings)]

use std::cell::RefCell;
use std::future::Future;
use std::pin::Pin;
use wendle::collector::{self, OwnedValue};
use wendle::testing::{block_on, yield_now};
use wendle::{event, instrument, Level};

thread_local! {
    static TRAIL: RefCell<Vec<&'static str>> = const { RefCell::new(Vec::new()) };
}

fn note(step: &'static str) {
    TRAIL.with(|t| t.borrow_mut().push(step));
}

fn trail() -> Vec<&'static str> {
    TRAIL.with(|t| t.take())
}

// A boxed future after setup statements: a `let` whose value is a block, a call, a macro call, a
// typed `let`, an `if`, a `let ... else` and an item, each its own fragment.
macro_rules! boxed_after_fragments {
    ($name:ident($arg:ident) { $($setup:stmt;)* } => $value:expr) => {
        #[instrument]
        fn $name($arg: u32) -> Pin<Box<dyn Future<Output = u32>>> {
            $($setup)*
            Box::pin(async move {
                yield_now().await;
                event!(Level::INFO, polled = true);
                $value
            })
        }
    };
}

boxed_after_fragments!(boxed(n) {
    let base = { n + 1 };
    note("call");
    event!(Level::INFO, prepared = base);
    let doubled: u32 = base * 2;
    if doubled > 100 { note("big") };
    let Some(total) = doubled.checked_add(1) else { return Box::pin(async { 0 }) };
    fn offset() -> u32 { 1000 };
} => total + offset());

// The same with an unboxed `async move` block as the tail.
macro_rules! future_after_fragments {
    ($name:ident($arg:ident) { $($setup:stmt;)* } => $value:expr) => {
        #[instrument]
        #[allow(clippy::manual_async_fn)]
        fn $name($arg: u32) -> impl Future<Output = u32> {
            $($setup)*
            async move {
                event!(Level::INFO, polled = true);
                $value
            }
        }
    };
}

future_after_fragments!(unboxed(n) {
    note("call");
    let tripled = n * 3;
    note("let");
} => tripled);

// The whole boxed future handed over as an `expr` fragment.
macro_rules! boxed_from_expr {
    ($name:ident($arg:ident) $future:expr) => {
        #[instrument]
        fn $name($arg: u32) -> Pin<Box<dyn Future<Output = u32>>> {
            $future
        }
    };
}

boxed_from_expr!(boxed_tail(n) Box::pin(async move {
    yield_now().await;
    event!(Level::INFO, polled = true);
    n + 1
}));

// Statements of fragments inside the boxed future's own block.
macro_rules! boxed_block_of_fragments {
    ($name:ident($arg:ident) { $($s:stmt;)* }) => {
        #[instrument]
        fn $name($arg: u32) -> Pin<Box<dyn Future<Output = u32>>> {
            Box::pin(async move { $($s)* })
        }
    };
}

boxed_block_of_fragments!(in_future(n) {
    note("future");
    let a = n + 1;
    event!(Level::INFO, a = a);
    a * 3;
});

struct Worker(u32);

// The async-trait shape with an inner `async fn`, the statements of both bodies fragments.
macro_rules! worker_method {
    ($name:ident($this:ident, $n:ident) { $($outer:stmt;)* } { $($inner:stmt;)* }) => {
        impl Worker {
            #[instrument(skip(self), fields(id = self.0))]
            fn $name<'a>(&'a self, $n: u32) -> Pin<Box<dyn Future<Output = u32> + 'a>> {
                $($outer)*
                async fn inner($this: &Worker, $n: u32) -> u32 {
                    $($inner)*
                }
                Box::pin(inner(self, $n))
            }
        }
    };
}

worker_method!(run(_self, n) {
    note("outer");
    let _unused = 1;
} {
    note("inner");
    let sum = _self.0 + n;
    event!(Level::INFO, sum = sum);
    sum * 2;
});

// A plain body given whole as a `block` fragment, its statements fragments of another macro.
macro_rules! plain_from_block {
    ($name:ident($arg:ident) $body:block) => {
        #[instrument(ret)]
        fn $name($arg: u32) -> u32 $body
    };
}

macro_rules! block_of_fragments {
    ($name:ident($arg:ident) { $($s:stmt;)* }) => {
        plain_from_block!($name($arg) { $($s)* });
    };
}

block_of_fragments!(from_block(n) {
    note("call");
    let a = n + 2;
    note("let");
    a * 10;
});

#[test]
fn boxed_future_after_fragments_runs_setup_once_and_future_in_span() {
    let cap = collector::capture(|| assert_eq!(block_on(boxed(20)), 1043));
    assert_eq!(trail(), ["call"]);
    let span = cap.span("boxed");
    assert_eq!(span.fields, [("n", OwnedValue::U64(20))]);
    assert_eq!((span.enters, span.closed), (2, true));
    let inside: Vec<String> = cap.event_texts_in(span);
    assert_eq!(inside, ["polled=true"]);
    let all: Vec<String> = cap.events().iter().map(|e| e.fields_text()).collect();
    assert_eq!(all, ["prepared=21", "polled=true"]);
}

#[test]
fn unboxed_future_after_fragments_is_instrumented() {
    let cap = collector::capture(|| assert_eq!(block_on(unboxed(5)), 15));
    assert_eq!(trail(), ["call", "let"]);
    let inside: Vec<String> = cap.event_texts_in(cap.span("unboxed"));
    assert_eq!(inside, ["polled=true"]);
}

#[test]
fn boxed_future_given_as_an_expr_fragment_is_instrumented_inside_the_future() {
    let cap = collector::capture(|| assert_eq!(block_on(boxed_tail(1)), 2));
    let span = cap.span("boxed_tail");
    assert_eq!((span.enters, span.closed), (2, true));
    let inside: Vec<String> = cap.event_texts_in(span);
    assert_eq!(inside, ["polled=true"]);
}

#[test]
fn future_block_of_fragments_runs_inside_the_span() {
    let cap = collector::capture(|| assert_eq!(block_on(in_future(1)), 6));
    assert_eq!(trail(), ["future"]);
    let inside: Vec<String> = cap.event_texts_in(cap.span("in_future"));
    assert_eq!(inside, ["a=2"]);
}

#[test]
fn inner_async_fn_of_fragments_is_instrumented_with_its_value() {
    let cap = collector::capture(|| assert_eq!(block_on(Worker(3).run(4)), 14));
    assert_eq!(trail(), ["outer", "inner"]);
    let span = cap.span("run");
    assert_eq!(span.fields, [("n", OwnedValue::U64(4)), ("id", OwnedValue::U64(3))]);
    let inside: Vec<String> = cap.event_texts_in(span);
    assert_eq!(inside, ["sum=7"]);
}

#[test]
fn plain_body_of_fragments_given_as_a_block_keeps_its_value() {
    let cap = collector::capture(|| assert_eq!(from_block(3), 50));
    assert_eq!(trail(), ["call", "let"]);
    let texts: Vec<String> = cap.event_texts_in(cap.span("from_block"));
    assert_eq!(texts, ["return=50"]);
}

macro_rules! plain_with_inner_attr {
    ($name:ident($arg:ident) { $($s:stmt;)* }) => {
        #[instrument(ret)]
        fn $name($arg: u32) -> u32 {
            #![allow(clippy::let_and_return)]
            $($s)*
        }
    };
}

plain_with_inner_attr!(with_inner_attr(n) {
    note("call");
    let a = n + 1;
    event!(Level::INFO, a = a);
    let b = a * 2;
    if b > 100 { note("big") };
    b + 1;
});

struct Crew(u32);

macro_rules! crew_method {
    ($name:ident($this:ident, $n:ident) { $($inner:stmt;)* }) => {
        impl Crew {
            #[instrument(skip(self))]
            fn $name<'a>(&'a self, $n: u32) -> Pin<Box<dyn Future<Output = u32> + 'a>> {
                async fn inner($this: &Crew, $n: u32) -> u32 {
                    #![allow(clippy::let_and_return)]
                    $($inner)*
                }
                Box::pin(inner(self, $n))
            }
        }
    };
}

crew_method!(work(_self, n) {
    note("inner");
    let sum = _self.0 + n;
    sum * 2;
});

#[test]
fn bodies_with_inner_attributes_of_fragments_keep_their_value() {
    let cap = collector::capture(|| assert_eq!(with_inner_attr(50), 103));
    assert_eq!(trail(), ["call", "big"]);
    let texts: Vec<String> = cap.event_texts_in(cap.span("with_inner_attr"));
    assert_eq!(texts, ["a=51", "return=103"]);
    let _ = collector::capture(|| assert_eq!(block_on(Crew(3).work(4)), 14));
    assert_eq!(trail(), ["inner"]);
}

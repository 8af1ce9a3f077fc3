//! `#[wendle::instrument]` on methods written by hand in the shapes the async-trait generator
//! produces: a boxed async block (`Box::pin`, `std::boxed::Box::pin`, a `pin` function of
//! one's own), a bare `async move` block as the body's value, and an inner `async fn` called
//! inside `Box::pin`, whose `_self` parameter stands for `self`.
#![deny(warnings)]

use std::cell::Cell;
use std::future::Future;
use std::pin::Pin;
use wendle::collector::{self, Capture, OwnedValue, SpanRecord};
use wendle::testing::{block_on, yield_now};
use wendle::{event, Level};

#[derive(Debug)]
struct Worker(u32);

impl Worker {
    const LIMIT: u32 = 100;

    #[wendle::instrument(fields(limit = Self::LIMIT))]
    fn boxed(&self, n: u32) -> Pin<Box<dyn Future<Output = u32> + '_>> {
        let base = self.0 * 10;
        Box::pin(async move {
            event!(Level::INFO, step = "boxed");
            yield_now().await;
            base + n
        })
    }

    #[wendle::instrument(ret)]
    fn std_path(&self) -> Pin<Box<dyn Future<Output = u32> + '_>> {
        std::boxed::Box::pin(async move {
            event!(Level::INFO, step = "std_path");
            self.0 + 1
        })
    }

    #[wendle::instrument(err, fields(value = self.0))]
    fn bare(&self, fail: bool) -> impl Future<Output = Result<u32, String>> + '_ {
        async move {
            event!(Level::INFO, step = "bare");
            yield_now().await;
            if fail { Err(format!("failed at {}", self.0)) } else { Ok(self.0) }
        }
    }

    // The inner function cannot name `Self` or `self` of the method around it: the field
    // values written for the method are rewritten to its `_self` and to `Worker`.
    #[wendle::instrument(fields(value = self.0, kind = std::any::type_name::<Self>(), twice = _self.0 * 2))]
    fn inner<'a>(&'a self, n: u8) -> Pin<Box<dyn Future<Output = u32> + 'a>> {
        async fn __inner(_self: &Worker, n: u8) -> u32 {
            event!(Level::INFO, step = "inner");
            yield_now().await;
            _self.0 + u32::from(n)
        }
        Box::pin(__inner(self, n))
    }

    #[wendle::instrument(skip(self), fields(kind = std::any::type_name::<Self>()))]
    fn inner_owned(self) -> Pin<Box<dyn Future<Output = u32>>> {
        async fn __inner_owned(mut _self: Worker) -> u32 {
            event!(Level::INFO, step = "inner_owned");
            _self.0 += 1;
            _self.0
        }
        Box::pin(__inner_owned(self))
    }
}

thread_local! {
    static PINNED: Cell<usize> = const { Cell::new(0) };
}

/// A `pin` of one's own, whose name merely ends like the standard one.
struct MyBox;

impl MyBox {
    fn pin<F: Future + 'static>(future: F, tag: &str) -> Pin<Box<dyn Future<Output = F::Output>>> {
        assert_eq!(tag, "tagged");
        PINNED.with(|p| p.set(p.get() + 1));
        Box::pin(future)
    }
}

#[wendle::instrument]
fn own_pin(n: u32) -> Pin<Box<dyn Future<Output = u32>>> {
    MyBox::pin(
        async move {
            event!(Level::INFO, step = "own_pin");
            n + 1
        },
        "tagged",
    )
}

fn checked_span<'c>(cap: &'c Capture, name: &str, polls: usize) -> &'c SpanRecord {
    let span = cap.span(name);
    assert_eq!((span.enters, span.exits, span.closed), (polls, polls, true), "{}", cap.tree());
    let steps: Vec<_> = cap.events().iter().filter(|e| e.field("step").is_some()).collect();
    assert_eq!(steps.len(), 1, "{}", cap.tree());
    assert_eq!(steps[0].field("step"), Some(&OwnedValue::Str(name.to_owned())));
    assert_eq!(cap.event_span(steps[0]).map(|s| s.id), Some(span.id), "{}", cap.tree());
    span
}

#[test]
fn box_pin_of_an_async_block() {
    let worker = Worker(4);
    let cap = collector::capture(|| drop(worker.boxed(1)));
    assert!(cap.spans().is_empty(), "building the future makes no span: {}", cap.tree());

    let (value, cap) = collector::capture_with(|| block_on(worker.boxed(2)));
    assert_eq!(value, 42);
    let span = checked_span(&cap, "boxed", 2);
    assert_eq!(span.fields_text(), "self=Worker(4) n=2 limit=100");
}

#[test]
fn std_boxed_box_pin_with_a_return_value_event() {
    let worker = Worker(4);
    let (value, cap) = collector::capture_with(|| block_on(worker.std_path()));
    assert_eq!(value, 5);
    let span = checked_span(&cap, "std_path", 1);
    let returned: Vec<_> = cap.events_in(span).into_iter().filter_map(|e| e.field("return")).collect();
    assert_eq!(returned, [&OwnedValue::Debug("5".into())]);
}

#[test]
fn bare_async_block_with_an_error_event() {
    let worker = Worker(7);
    let cap = collector::capture(|| drop(worker.bare(true)));
    assert!(cap.spans().is_empty(), "{}", cap.tree());

    let (result, cap) = collector::capture_with(|| block_on(worker.bare(true)));
    assert_eq!(result, Err("failed at 7".to_owned()));
    let span = checked_span(&cap, "bare", 2);
    assert_eq!(span.fields_text(), "self=Worker(7) fail=true value=7");
    let errors: Vec<_> = cap.events_in(span).into_iter().filter_map(|e| e.field("error")).collect();
    assert_eq!(errors, [&OwnedValue::Display("failed at 7".into())]);

    let (result, cap) = collector::capture_with(|| block_on(worker.bare(false)));
    assert_eq!(result, Ok(7));
    assert!(cap.events().iter().all(|e| e.field("error").is_none()), "{}", cap.tree());
}

#[test]
fn inner_async_fn_records_self_under_its_name_and_renames_field_values() {
    let worker = Worker(3);
    let cap = collector::capture(|| drop(worker.inner(1)));
    assert!(cap.spans().is_empty(), "{}", cap.tree());

    let (value, cap) = collector::capture_with(|| block_on(worker.inner(4)));
    assert_eq!(value, 7);
    // Named after the method, not the inner function.
    let span = checked_span(&cap, "inner", 2);
    assert_eq!(span.field_names(), ["self", "n", "value", "kind", "twice"]);
    assert_eq!(span.field("self"), Some(&OwnedValue::Debug("Worker(3)".into())));
    assert_eq!(span.field("n"), Some(&OwnedValue::U64(4)));
    assert_eq!(span.field("value"), Some(&OwnedValue::U64(3)));
    assert_eq!(span.field("kind"), Some(&OwnedValue::Str(std::any::type_name::<Worker>().into())));
    assert_eq!(span.field("twice"), Some(&OwnedValue::U64(6)));
}

#[test]
fn inner_async_fn_taking_self_by_value_with_self_skipped() {
    let (value, cap) = collector::capture_with(|| block_on(Worker(9).inner_owned()));
    assert_eq!(value, 10);
    let span = checked_span(&cap, "inner_owned", 1);
    assert_eq!(span.field_names(), ["kind"]);
}

#[test]
fn a_pin_function_of_ones_own_is_still_the_one_called() {
    let before = PINNED.with(Cell::get);
    let (value, cap) = collector::capture_with(|| block_on(own_pin(1)));
    assert_eq!(value, 2);
    assert_eq!(PINNED.with(Cell::get), before + 1);
    let span = checked_span(&cap, "own_pin", 1);
    assert_eq!(span.field("n"), Some(&OwnedValue::U64(1)));
}

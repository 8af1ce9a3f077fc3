//! `#[wendle::instrument]` on the methods of `#[async_trait]` traits and impls.
//!
//! The `#[async_trait]` on the impl (or trait) expands first and turns every `async fn` into a
//! plain method that returns `Box::pin(async move { ... })`; `#[wendle::instrument]` then sees
//! that boxed async block and must put the span inside it. Each test runs the method's future
//! on the test executor and checks through the capturing collector that the span is made and
//! entered only while the future runs (an event of the body lands in it), with the right fields.
#![deny(warnings)]

use async_trait::async_trait;
use std::fmt::Debug;
use wendle::collector::{self, Capture, OwnedValue, SpanRecord};
use wendle::testing::{block_on, yield_now};
use wendle::{event, Level};

#[derive(Debug)]
struct Counter {
    count: u32,
    name: &'static str,
}

#[async_trait]
trait Store {
    async fn get(&self, key: u8) -> u32;
    async fn bump(&mut self, by: u32) -> u32;
    async fn into_name(self) -> String
    where
        Self: Sized;
    async fn load(&self, key: &str) -> Result<u32, String>;
    async fn describe<T: Debug + Send + Sync>(&self, item: T) -> String;
}

#[async_trait]
impl Store for Counter {
    #[wendle::instrument(fields(count = self.count, ty = std::any::type_name::<Self>()))]
    async fn get(&self, key: u8) -> u32 {
        yield_now().await;
        event!(Level::INFO, step = "get");
        self.count + u32::from(key)
    }

    #[wendle::instrument(level = "debug", ret)]
    async fn bump(&mut self, by: u32) -> u32 {
        event!(Level::INFO, step = "bump");
        yield_now().await;
        self.count += by;
        self.count
    }

    #[wendle::instrument(skip(self), fields(name = self.name, size = std::mem::size_of::<Self>()))]
    async fn into_name(self) -> String {
        event!(Level::INFO, step = "into_name");
        self.name.to_owned()
    }

    #[wendle::instrument(err)]
    async fn load(&self, key: &str) -> Result<u32, String> {
        event!(Level::INFO, step = "load");
        yield_now().await;
        match key {
            "count" => Ok(self.count),
            _ => Err(format!("no key {key}")),
        }
    }

    #[wendle::instrument(fields(item_type = std::any::type_name::<T>()))]
    async fn describe<T: Debug + Send + Sync>(&self, item: T) -> String {
        event!(Level::INFO, step = "describe");
        format!("{}: {item:?}", self.name)
    }
}

// A default method of the trait itself goes through the same rewriting.
#[async_trait]
trait Greeter: Sync {
    fn who(&self) -> String;

    #[wendle::instrument(skip(self), fields(who = %self.who(), greeter = std::any::type_name::<Self>()))]
    async fn greet(&self, times: usize) -> String {
        event!(Level::INFO, step = "greet");
        yield_now().await;
        format!("hello {}", self.who()).repeat(times)
    }
}

impl Greeter for Counter {
    fn who(&self) -> String {
        self.name.to_uppercase()
    }
}

fn counter() -> Counter {
    Counter { count: 5, name: "clicks" }
}

/// The one span named `name`, after checking that it was entered and left once per poll of the
/// future it instruments (`polls` times), and closed; and that the body's only event, whose
/// `step` field is the span's name, happened inside it.
fn checked_span<'c>(cap: &'c Capture, name: &str, polls: usize) -> &'c SpanRecord {
    let span = cap.span(name);
    assert_eq!((span.enters, span.exits, span.closed), (polls, polls, true), "{}", cap.tree());
    let steps: Vec<_> = cap.events().iter().filter(|e| e.field("step").is_some()).collect();
    assert_eq!(steps.len(), 1, "{}", cap.tree());
    assert_eq!(steps[0].field("step"), Some(&OwnedValue::Str(name.to_owned())));
    assert_eq!(cap.event_span(steps[0]).map(|s| s.id), Some(span.id), "{}", cap.tree());
    span
}

fn debug(text: &str) -> OwnedValue {
    OwnedValue::Debug(text.to_owned())
}

#[test]
fn the_span_is_made_inside_the_future_not_when_the_method_is_called() {
    let store = counter();
    let cap = collector::capture(|| {
        let future = store.get(1);
        event!(Level::INFO, between = true);
        assert!(wendle::Span::current().is_disabled(), "calling the method entered nothing");
        block_on(future)
    });
    assert_eq!(cap.spans().len(), 1, "{}", cap.tree());
    let between = cap.events().iter().find(|e| e.field("between").is_some()).unwrap();
    assert_eq!(between.span, None, "{}", cap.tree());
    // The span is created by the first poll, after the event above.
    let span = checked_span(&cap, "get", 2);
    assert!(cap.events()[0].span.is_none() && cap.events_in(span).len() == 1);

    // A future dropped before it is polled makes no span at all.
    let cap = collector::capture(|| drop(store.get(1)));
    assert!(cap.spans().is_empty(), "{}", cap.tree());
}

#[test]
fn ref_self_records_self_the_parameter_and_fields_naming_self_and_self_type() {
    let store = counter();
    let (value, cap) = collector::capture_with(|| block_on(store.get(3)));
    assert_eq!(value, 8);
    let span = checked_span(&cap, "get", 2);
    assert_eq!(span.field_names(), ["self", "key", "count", "ty"]);
    assert_eq!(span.field("self"), Some(&debug(r#"Counter { count: 5, name: "clicks" }"#)));
    assert_eq!(span.field("key"), Some(&OwnedValue::U64(3)));
    assert_eq!(span.field("count"), Some(&OwnedValue::U64(5)));
    assert_eq!(span.field("ty"), Some(&OwnedValue::Str(std::any::type_name::<Counter>().to_owned())));
    assert_eq!(span.level, Level::INFO);
    assert_eq!(span.target, module_path!());
    assert!(span.is_root());
}

#[test]
fn mut_self_with_a_return_value_event_inside_the_span() {
    let mut store = counter();
    let (value, cap) = collector::capture_with(|| block_on(store.bump(4)));
    assert_eq!((value, store.count), (9, 9));
    let span = checked_span(&cap, "bump", 2);
    assert_eq!(span.level, Level::DEBUG);
    assert_eq!(span.fields_text(), r#"self=Counter { count: 5, name: "clicks" } by=4"#);
    let returned: Vec<_> = cap.events_in(span).into_iter().filter(|e| e.field("return").is_some()).collect();
    assert_eq!(returned.len(), 1, "{}", cap.tree());
    assert_eq!(returned[0].field("return"), Some(&debug("9")));
    assert_eq!(returned[0].level, Level::DEBUG);
}

#[test]
fn self_by_value_skipped_but_used_in_fields() {
    let (name, cap) = collector::capture_with(|| block_on(counter().into_name()));
    assert_eq!(name, "clicks");
    let span = checked_span(&cap, "into_name", 1);
    assert_eq!(span.field_names(), ["name", "size"]);
    assert_eq!(span.field("name"), Some(&OwnedValue::Str("clicks".into())));
    assert_eq!(span.field("size"), Some(&OwnedValue::U64(std::mem::size_of::<Counter>() as u64)));
}

#[test]
fn errors_are_recorded_inside_the_span_and_ok_values_are_not() {
    let store = counter();
    let (result, cap) = collector::capture_with(|| block_on(store.load("missing")));
    assert_eq!(result, Err("no key missing".to_owned()));
    let span = checked_span(&cap, "load", 2);
    assert_eq!(span.field("key"), Some(&OwnedValue::Str("missing".into())));
    let errors: Vec<_> = cap.events_in(span).into_iter().filter(|e| e.field("error").is_some()).collect();
    assert_eq!(errors.len(), 1, "{}", cap.tree());
    assert_eq!(errors[0].level, Level::ERROR);
    assert_eq!(errors[0].field("error"), Some(&OwnedValue::Display("no key missing".into())));

    let (result, cap) = collector::capture_with(|| block_on(store.load("count")));
    assert_eq!(result, Ok(5));
    let span = checked_span(&cap, "load", 2);
    assert!(cap.events_in(span).iter().all(|e| e.field("error").is_none()), "{}", cap.tree());
}

#[test]
fn generic_methods_record_their_generic_parameter() {
    let store = counter();
    let (text, cap) = collector::capture_with(|| block_on(store.describe(vec![1u8, 2])));
    assert_eq!(text, "clicks: [1, 2]");
    let span = checked_span(&cap, "describe", 1);
    assert_eq!(span.field("item"), Some(&debug("[1, 2]")));
    assert_eq!(span.field("item_type"), Some(&OwnedValue::Str(std::any::type_name::<Vec<u8>>().into())));
}

#[test]
fn default_methods_of_the_trait() {
    let store = counter();
    let (text, cap) = collector::capture_with(|| block_on(store.greet(2)));
    assert_eq!(text, "hello CLICKShello CLICKS");
    let span = checked_span(&cap, "greet", 2);
    assert_eq!(span.field("times"), Some(&OwnedValue::U64(2)));
    assert_eq!(span.field("who"), Some(&OwnedValue::Display("CLICKS".into())));
    assert_eq!(span.field("greeter"), Some(&OwnedValue::Str(std::any::type_name::<Counter>().into())));
}

#[test]
fn nested_calls_make_nested_spans() {
    struct Outer(Counter);

    #[async_trait]
    trait Run {
        async fn run(&self) -> u32;
    }

    #[async_trait]
    impl Run for Outer {
        #[wendle::instrument(skip_all)]
        async fn run(&self) -> u32 {
            self.0.get(1).await + self.0.load("count").await.unwrap()
        }
    }

    let (value, cap) = collector::capture_with(|| block_on(Outer(counter()).run()));
    assert_eq!(value, 11);
    let run = cap.span("run");
    let children: Vec<_> = cap.children_of(run).iter().map(|s| s.name).collect();
    assert_eq!(children, ["get", "load"], "{}", cap.tree());
    assert!(run.fields.is_empty());
}

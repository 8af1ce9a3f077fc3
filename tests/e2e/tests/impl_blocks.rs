//! `#[instrument]` on a whole `impl` block, a trait implementation and a trait definition: every
//! method with a body gets the block's arguments as if written on it, restricted to its own
//! parameters; a method with an attribute of its own keeps it, and `const fn`s and declarations
//! stay as they are.
#![deny(warnings)]

use std::fmt::Debug;
use wendle::collector::{self, OwnedValue};
use wendle::testing::{block_on, yield_now};
use wendle::{event, instrument, Level};
use wendle_e2e::Failure;

#[derive(Debug, Default)]
struct Counter {
    total: u32,
}

#[instrument(level = "debug", skip(self), fields(step = by), ret)]
impl Counter {
    const LIMIT: u32 = 100;

    fn new() -> Self {
        Counter::default()
    }

    fn add(&mut self, by: u32) -> u32 {
        self.total += by;
        self.total
    }

    // Its own arguments, not the block's.
    #[wendle::instrument(name = "reset_counter", skip_all)]
    fn reset(&mut self) {
        self.total = 0;
    }

    const fn limit() -> u32 {
        Self::LIMIT
    }
}

#[test]
fn methods_of_an_impl_take_the_blocks_arguments_restricted_to_their_parameters() {
    let cap = collector::capture(|| {
        let mut c = Counter::new();
        assert_eq!(c.add(3), 3);
        c.reset();
        assert_eq!(Counter::limit(), 100);
    });
    // `new` has neither `self` nor `by`: no parameter fields, and the custom field is left out.
    let new = cap.span("new");
    assert_eq!((new.level, new.fields.is_empty()), (Level::DEBUG, true));
    assert_eq!(cap.event_texts_in(new).len(), 1, "ret: the returned value");
    // `add` skips `self`, records `by` and the custom field.
    let add = cap.span("add");
    assert_eq!(add.fields, [("by", OwnedValue::U64(3)), ("step", OwnedValue::U64(3))]);
    assert_eq!(cap.event_texts_in(add), ["return=3"]);
    let reset = cap.span("reset_counter");
    assert_eq!((reset.level, reset.fields.is_empty()), (Level::INFO, true));
    assert!(cap.events_in(reset).is_empty(), "no `ret` of the block's");
    assert!(cap.find_span("limit").is_none(), "a const fn is left as it is");
    assert!(cap.find_span("reset").is_none());
}

trait Describe {
    fn describe(&self) -> String;
    fn shout(&self, times: usize) -> String;
}

#[derive(Debug)]
struct Wrapper<T>(T);

#[instrument(skip(times), fields(kind = std::any::type_name::<Self>()))]
impl<T> Describe for Wrapper<T>
where
    T: Debug,
{
    fn describe(&self) -> String {
        event!(Level::INFO, inside = true);
        format!("{:?}", self.0)
    }

    fn shout(&self, times: usize) -> String {
        self.describe().repeat(times)
    }
}

#[test]
fn a_generic_trait_impl_names_its_self_type_in_fields() {
    let cap = collector::capture(|| {
        assert_eq!(Wrapper(7u8).describe(), "7");
        assert_eq!(Wrapper("a").shout(2), "\"a\"\"a\"");
    });
    let describes = cap.spans_named("describe");
    assert_eq!(describes.len(), 2);
    assert_eq!(describes[0].field("self"), Some(&OwnedValue::Debug("Wrapper(7)".into())));
    let kind = describes[0].field("kind").unwrap().to_string();
    assert!(kind.ends_with("Wrapper<u8>"), "{kind}");
    assert_eq!(cap.event_texts_in(describes[0]), ["inside=true"]);
    let shout = cap.span("shout");
    assert_eq!(shout.field_names(), ["self", "kind"], "`times` skipped");
    assert_eq!(cap.parent_of(describes[1]).map(|p| p.name), Some("shout"));
}

struct Store {
    items: Vec<u32>,
}

#[instrument(err, skip(self))]
impl Store {
    async fn push(&mut self, item: u32) -> Result<usize, Failure> {
        yield_now().await;
        if item == 0 {
            return Err(Failure::new("zero item"));
        }
        self.items.push(item);
        Ok(self.items.len())
    }

    async fn total(&self) -> Result<u32, Failure> {
        yield_now().await;
        Ok(self.items.iter().sum())
    }
}

#[test]
fn async_methods_of_an_impl_run_inside_their_spans() {
    let cap = collector::capture(|| {
        let mut s = Store { items: vec![] };
        assert_eq!(block_on(s.push(4)), Ok(1));
        assert!(block_on(s.push(0)).is_err());
        assert_eq!(block_on(s.total()), Ok(4));
    });
    let pushes = cap.spans_named("push");
    assert_eq!(pushes.len(), 2);
    assert_eq!(pushes[0].fields, [("item", OwnedValue::U64(4))]);
    assert_eq!((pushes[0].enters, pushes[0].exits), (2, 2), "entered on each poll");
    assert!(cap.events_in(pushes[0]).is_empty());
    assert_eq!(cap.event_texts_in(pushes[1]), ["error=bad input: zero item"]);
    assert!(cap.span("total").fields.is_empty());
}

#[instrument(ret)]
trait Shape: Debug {
    fn sides(&self) -> u32;

    fn name(&self) -> &'static str {
        "shape"
    }

    fn perimeter(&self, side: u32) -> u32 {
        self.sides() * side
    }
}

#[derive(Debug)]
struct Square;

impl Shape for Square {
    fn sides(&self) -> u32 {
        4
    }
}

#[derive(Debug)]
struct Triangle;

impl Shape for Triangle {
    fn sides(&self) -> u32 {
        3
    }

    fn name(&self) -> &'static str {
        "triangle"
    }
}

#[test]
fn default_bodies_of_a_trait_are_instrumented_and_declarations_are_not() {
    let cap = collector::capture(|| {
        assert_eq!(Square.perimeter(2), 8);
        assert_eq!(Square.name(), "shape");
        assert_eq!(Triangle.name(), "triangle");
    });
    let perimeter = cap.span("perimeter");
    assert_eq!(perimeter.fields, [("self", OwnedValue::Debug("Square".into())), ("side", OwnedValue::U64(2))]);
    assert_eq!(cap.event_texts_in(perimeter), ["return=8"]);
    assert_eq!(cap.spans_named("name").len(), 1, "the default body only, not the override");
    assert!(cap.find_span("sides").is_none());
}

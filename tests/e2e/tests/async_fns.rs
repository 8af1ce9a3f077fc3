//! `async fn`s, also in traits: the span is entered around every poll of the body, the events of `err` and
//! `ret` happen inside it, and futures interleaved on one thread never see each other's spans.
#![deny(warnings)]

use std::fmt::Debug;
use std::future::Future;
use std::pin::Pin;
use wendle::collector::{self, OwnedValue};
use wendle::testing::{block_on, join, yield_now};
use wendle::{event, instrument, Level};
use wendle_e2e::Failure;

fn debug(text: &str) -> OwnedValue {
    OwnedValue::Debug(text.to_owned())
}

#[instrument]
async fn plain(id: u32) -> u32 {
    event!(Level::INFO, step = 1);
    yield_now().await;
    event!(Level::INFO, step = 2);
    id * 2
}

#[instrument(level = "debug", ret)]
async fn with_ret(x: u32) -> u32 {
    yield_now().await;
    x + 1
}

#[instrument(err)]
async fn with_err(input: &str) -> Result<u32, Failure> {
    yield_now().await;
    let n: u32 = input.parse()?;
    if n == 0 {
        return Err(Failure::new("zero"));
    }
    Ok(n)
}

#[instrument(err(Debug, level = "warn"), ret(Display))]
async fn with_both(e: i64) -> Result<i64, Failure> {
    yield_now().await;
    if e < 0 {
        return Err(Failure::new("negative"));
    }
    Ok(e * 10)
}

#[test]
fn async_body_runs_inside_its_span_on_every_poll() {
    let cap = collector::capture(|| assert_eq!(block_on(plain(4)), 8));
    let span = cap.span("plain");
    assert_eq!(span.fields, [("id", OwnedValue::U64(4))]);
    // Polled twice (once before and once after the yield), entered and left each time.
    assert_eq!((span.enters, span.exits, span.closed), (2, 2, true));
    let steps: Vec<String> = cap.event_texts_in(span);
    assert_eq!(steps, ["step=1", "step=2"]);
}

#[test]
fn async_events_of_ret_and_err() {
    let cap = collector::capture(|| {
        assert_eq!(block_on(with_ret(1)), 2);
        assert_eq!(block_on(with_err("5")), Ok(5));
        assert!(block_on(with_err("zz")).is_err());
        assert!(block_on(with_err("0")).is_err());
        assert_eq!(block_on(with_both(3)), Ok(30));
        assert!(block_on(with_both(-3)).is_err());
    });
    let span = cap.span("with_ret");
    assert_eq!(span.level, Level::DEBUG);
    let events = cap.events_in(span);
    assert_eq!((events[0].level, &events[0].fields), (Level::DEBUG, &vec![("return", debug("2"))]));

    let errors: Vec<String> = cap.spans_named("with_err").iter().map(|s| cap.event_texts_in(s).concat()).collect();
    assert_eq!(errors, ["", "error=bad input: invalid digit found in string", "error=bad input: zero"]);
    assert!(cap.spans_named("with_err").iter().flat_map(|s| cap.events_in(s)).all(|e| e.level == Level::ERROR));

    let both = cap.spans_named("with_both");
    let ok = cap.events_in(both[0]);
    assert_eq!((ok[0].level, &ok[0].fields), (Level::INFO, &vec![("return", OwnedValue::Display("30".into()))]));
    let failed = cap.events_in(both[1]);
    assert_eq!(
        (failed[0].level, &failed[0].fields),
        (Level::WARN, &vec![("error", debug("Failure { reason: \"negative\" }"))])
    );
    assert_eq!(cap.events().len(), 5);
}

#[instrument(fields(worker = name))]
async fn worker(name: &'static str, rounds: u32) -> &'static str {
    for round in 0..rounds {
        event!(Level::INFO, round = round);
        step(round).await;
        yield_now().await;
    }
    name
}

#[instrument]
async fn step(round: u32) {
    yield_now().await;
    event!(Level::DEBUG, inner = round);
}

#[test]
fn interleaved_futures_see_only_their_own_spans() {
    let cap = collector::capture(|| {
        let both = block_on(join(worker("a", 2), worker("b", 2)));
        assert_eq!(both, ("a", "b"));
    });
    let workers = cap.spans_named("worker");
    assert_eq!(workers.len(), 2);
    for w in &workers {
        let name = w.field("worker").unwrap().to_string();
        assert!(w.is_root(), "{name}");
        // Its own events, from both rounds, and nothing of the other worker.
        let rounds: Vec<String> = cap.event_texts_in(w);
        assert_eq!(rounds, ["round=0", "round=1"], "{name}");
        let steps = cap.children_of(w);
        assert_eq!(steps.len(), 2, "{name}");
        for (i, s) in steps.iter().enumerate() {
            assert_eq!(s.fields_text(), format!("round={i}"));
            let inner: Vec<String> = cap.event_texts_in(s);
            assert_eq!(inner, [format!("inner={i}")]);
        }
    }
    // The two really ran interleaved: the second worker started before the first one ended.
    let log = cap.log();
    let started_b = log.iter().position(|a| *a == collector::Activity::New(workers[1].id)).unwrap();
    let closed_a = log.iter().position(|a| *a == collector::Activity::Close(workers[0].id)).unwrap();
    assert!(started_b < closed_a);
}

#[derive(Debug)]
struct Store {
    items: Vec<u32>,
}

impl Store {
    #[instrument(skip(self), ret)]
    async fn total(&self) -> u32 {
        yield_now().await;
        self.items.iter().sum()
    }

    #[instrument(err)]
    async fn push(&mut self, item: u32) -> Result<usize, Failure> {
        if item == 0 {
            return Err(Failure::new("zero item"));
        }
        self.items.push(item);
        Ok(self.items.len())
    }

    #[instrument]
    async fn into_items(self) -> Vec<u32> {
        self.items
    }
}

#[instrument(ret)]
async fn generic_sum<T>(values: Vec<T>) -> T
where
    T: Copy + Debug + std::iter::Sum<T>,
{
    yield_now().await;
    values.into_iter().sum()
}

#[instrument(ret)]
async fn opaque(n: u8) -> impl Debug {
    yield_now().await;
    [n; 2]
}

trait Fetch {
    fn key(&self) -> u32;

    #[instrument(skip(self), fields(key = self.key()), ret)]
    async fn fetch(&self, extra: u32) -> u32 {
        yield_now().await;
        self.key() + extra
    }
}

struct Source;

impl Fetch for Source {
    fn key(&self) -> u32 {
        40
    }
}

#[instrument]
fn sync_caller() -> u32 {
    block_on(async { Store { items: vec![1, 2] }.total().await })
}

#[test]
fn async_methods_generics_and_a_sync_caller() {
    let cap = collector::capture(|| {
        let mut store = Store { items: vec![] };
        assert_eq!(block_on(store.push(3)), Ok(1));
        assert!(block_on(store.push(0)).is_err());
        assert_eq!(block_on(store.total()), 3);
        assert_eq!(block_on(store.into_items()), [3]);
        assert_eq!(block_on(generic_sum(vec![1.5, 2.0])), 3.5);
        assert_eq!(sync_caller(), 3);
        assert_eq!(format!("{:?}", block_on(opaque(7))), "[7, 7]");
        assert_eq!(block_on(Source.fetch(2)), 42);
    });
    assert_eq!(cap.events_in(cap.span("opaque"))[0].fields_text(), "return=[7, 7]");
    let fetch = cap.span("fetch");
    assert_eq!(fetch.fields, [("extra", OwnedValue::U64(2)), ("key", OwnedValue::U64(40))]);
    assert_eq!(cap.events_in(fetch)[0].fields_text(), "return=42");
    let pushes = cap.spans_named("push");
    assert_eq!(pushes[0].fields, [("self", debug("Store { items: [] }")), ("item", OwnedValue::U64(3))]);
    assert_eq!(cap.events_in(pushes[1])[0].fields_text(), "error=bad input: zero item");
    let totals = cap.spans_named("total");
    assert_eq!(cap.events_in(totals[0])[0].fields_text(), "return=3");
    // The future polled inside the sync function runs in that function's span.
    assert_eq!(totals[1].parent, Some(cap.span("sync_caller").id));
    assert_eq!(cap.span("into_items").fields, [("self", debug("Store { items: [3] }"))]);
    let sum = cap.span("generic_sum");
    assert_eq!(sum.fields, [("values", debug("[1.5, 2.0]"))]);
    assert_eq!(cap.events_in(sum)[0].fields_text(), "return=3.5");
}

// A boxed-future function written by a macro, its setup statements handed over as `stmt`
// fragments (a typed `let`, a macro call, a `let ... else`): they are read like any statements, so
// the boxed `async move` block is still found, and it is that block that runs inside the span,
// entered on every poll, while the setup runs before the span exists. (rustc takes the `;` after a
// `stmt` fragment for an empty statement of its own, hence the `allow`.)
macro_rules! boxed_future {
    ($name:ident($arg:ident) { $($setup:stmt;)* } => $value:expr) => {
        #[instrument]
        #[allow(redundant_semicolons)]
        fn $name($arg: u32) -> Pin<Box<dyn Future<Output = u32>>> {
            $($setup;)*
            Box::pin(async move {
                yield_now().await;
                event!(Level::INFO, polled = true);
                $value
            })
        }
    };
}

boxed_future!(prepared(n) {
    let doubled: u32 = n * 2;
    event!(Level::INFO, prepared = doubled);
    let Some(total) = doubled.checked_add(1) else { return Box::pin(async { 0 }) };
} => total);

#[test]
fn boxed_future_with_statements_from_fragments_is_instrumented_inside_the_future() {
    let cap = collector::capture(|| assert_eq!(block_on(prepared(20)), 41));
    let span = cap.span("prepared");
    assert_eq!(span.fields, [("n", OwnedValue::U64(20))]);
    assert_eq!((span.enters, span.exits, span.closed), (2, 2, true));
    let inside: Vec<String> = cap.event_texts_in(span);
    assert_eq!(inside, ["polled=true"]);
    let all: Vec<String> = cap.events().iter().map(|e| e.fields_text()).collect();
    assert_eq!(all, ["prepared=40", "polled=true"]);
}

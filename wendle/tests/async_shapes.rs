//! `async fn`s written out as `#[instrument]` expands them: the future with no events, with a
//! return-value event, with an error event and with both; the boxed async block of an
//! `async-trait` method; and instrumented futures interleaved on one thread.
#![deny(warnings)]
// In the expansion the braces around the body carry the attribute's call-site span, which
// `unused_braces` does not look at; written out by hand, they are ordinary braces.
#![allow(unused_braces)]

use std::future::Future;
use std::pin::Pin;
use wendle::collector::{self, Activity, OwnedValue};
use wendle::testing::{block_on, join, yield_now};
use wendle::{Level, Span};

// #[instrument]
async fn fetch(id: u32, steps: u32) -> u32 {
    {}
    let __wendle_attr_span =
        ::wendle::span!(target: module_path!(), ::wendle::Level::INFO, "fetch", id = id, steps = steps,);
    let __wendle_instrument_future = async move {
        #[allow(
            unknown_lints,
            unreachable_code,
            clippy::diverging_sub_expression,
            clippy::empty_loop,
            clippy::let_unit_value,
            clippy::let_with_type_underscore,
            clippy::needless_return,
            clippy::unreachable
        )]
        if false {
            let __wendle_attr_fake_return: u32 = loop {};
            return __wendle_attr_fake_return;
        }
        {
            for step in 0..steps {
                let current = Span::current();
                assert!(current.is_disabled() || current.metadata().unwrap().name() == "fetch");
                ::wendle::event!(target: module_path!(), ::wendle::Level::INFO, id = id, step = step);
                yield_now().await;
            }
            id * 10
        }
    };
    if !__wendle_attr_span.is_disabled() {
        ::wendle::Instrument::instrument(__wendle_instrument_future, __wendle_attr_span).await
    } else {
        __wendle_instrument_future.await
    }
}

// #[instrument(level = "debug", ret)]
async fn double(n: i32) -> i32 {
    {}
    let __wendle_attr_span = ::wendle::span!(target: module_path!(), ::wendle::Level::DEBUG, "double", n = n,);
    let __wendle_instrument_future = async move {
        let x = async move {
            #[allow(
                unknown_lints,
                unreachable_code,
                clippy::diverging_sub_expression,
                clippy::empty_loop,
                clippy::let_unit_value,
                clippy::let_with_type_underscore,
                clippy::needless_return,
                clippy::unreachable
            )]
            if false {
                let __wendle_attr_fake_return: i32 = loop {};
                return __wendle_attr_fake_return;
            }
            {
                yield_now().await;
                n * 2
            }
        }
        .await;
        ::wendle::event!(target: module_path!(), ::wendle::Level::DEBUG, return = ?x);
        x
    };
    if !__wendle_attr_span.is_disabled() {
        ::wendle::Instrument::instrument(__wendle_instrument_future, __wendle_attr_span).await
    } else {
        __wendle_instrument_future.await
    }
}

// #[instrument(err)]
async fn load(path: String) -> Result<usize, String> {
    {}
    let __wendle_attr_span = ::wendle::span!(target: module_path!(), ::wendle::Level::INFO, "load", path = path,);
    let __wendle_instrument_future = async move {
        match async move {
            #[allow(
                unknown_lints,
                unreachable_code,
                clippy::diverging_sub_expression,
                clippy::empty_loop,
                clippy::let_unit_value,
                clippy::let_with_type_underscore,
                clippy::needless_return,
                clippy::unreachable
            )]
            if false {
                let __wendle_attr_fake_return: Result<usize, String> = loop {};
                return __wendle_attr_fake_return;
            }
            {
                yield_now().await;
                let body = path.strip_prefix("mem:").ok_or_else(|| format!("no such file: {path}"))?;
                Ok(body.len())
            }
        }
        .await
        {
            #[allow(clippy::unit_arg)]
            Ok(x) => Ok(x),
            Err(e) => {
                ::wendle::event!(target: module_path!(), ::wendle::Level::ERROR, error = %e);
                Err(e)
            }
        }
    };
    if !__wendle_attr_span.is_disabled() {
        ::wendle::Instrument::instrument(__wendle_instrument_future, __wendle_attr_span).await
    } else {
        __wendle_instrument_future.await
    }
}

// #[instrument(target = "store", parent = None, follows_from = [cause.id()], fields(key.len = key.len()), err(Debug), ret(Display))]
async fn store(cause: &Span, key: &str) -> Result<u8, std::fmt::Error> {
    {}
    let __wendle_attr_span = ::wendle::span!(target: "store", parent: None, ::wendle::Level::INFO, "store", cause = ::wendle::field::debug(&cause), key = key, key.len = key.len());
    let __wendle_instrument_future = async move {
        let __match_scrutinee = async move {
            #[allow(
                unknown_lints,
                unreachable_code,
                clippy::diverging_sub_expression,
                clippy::empty_loop,
                clippy::let_unit_value,
                clippy::let_with_type_underscore,
                clippy::needless_return,
                clippy::unreachable
            )]
            if false {
                let __wendle_attr_fake_return: Result<u8, std::fmt::Error> = loop {};
                return __wendle_attr_fake_return;
            }
            {
                if key.is_empty() {
                    return Err(std::fmt::Error);
                }
                Ok(key.len() as u8)
            }
        }
        .await;
        match __match_scrutinee {
            #[allow(clippy::unit_arg)]
            Ok(x) => {
                ::wendle::event!(target: "store", ::wendle::Level::INFO, return = %x);
                Ok(x)
            }
            Err(e) => {
                ::wendle::event!(target: "store", ::wendle::Level::ERROR, error = ?e);
                Err(e)
            }
        }
    };
    if !__wendle_attr_span.is_disabled() {
        for cause in ::wendle::__causes([cause.id()]) {
            __wendle_attr_span.follows_from(cause);
        }
        ::wendle::Instrument::instrument(__wendle_instrument_future, __wendle_attr_span).await
    } else {
        __wendle_instrument_future.await
    }
}

struct Worker {
    name: &'static str,
}

impl Worker {
    // An `async-trait` method, `#[instrument]`ed: the instrumentation sits inside the boxed future.
    fn run<'a>(&'a self, n: u8) -> Pin<Box<dyn Future<Output = u8> + Send + 'a>> {
        ::std::boxed::Box::pin(async move {
            let __wendle_attr_span = ::wendle::span!(target: module_path!(), ::wendle::Level::INFO, "run", self = ::wendle::field::debug(&self.name), n = n,);
            let __wendle_instrument_future = async move {
                let _name = self.name;
                yield_now().await;
                n + 1
            };
            if !__wendle_attr_span.is_disabled() {
                ::wendle::Instrument::instrument(__wendle_instrument_future, __wendle_attr_span).await
            } else {
                __wendle_instrument_future.await
            }
        })
    }
}

fn assert_send<T: Send>(value: T) -> T {
    value
}

#[test]
fn plain_future_enters_its_span_on_every_poll() {
    let (out, cap) = collector::capture_with(|| block_on(assert_send(fetch(7, 2))));
    assert_eq!(out, 70);
    let span = cap.span("fetch");
    assert_eq!(span.fields_text(), "id=7 steps=2");
    // Polled three times: twice pending at `yield_now`, once ready.
    assert_eq!((span.enters, span.exits, span.closed), (3, 3, true));
    let events = cap.events_in(span);
    assert_eq!(events.iter().map(|e| e.fields_text()).collect::<Vec<_>>(), ["id=7 step=0", "id=7 step=1"]);
}

#[test]
fn return_value_event_at_the_span_level() {
    let (out, cap) = collector::capture_with(|| block_on(double(-4)));
    assert_eq!(out, -8);
    let span = cap.span("double");
    assert_eq!(span.level, Level::DEBUG);
    let [event] = cap.events() else { panic!("{}", cap.tree()) };
    assert_eq!((event.level, event.span), (Level::DEBUG, Some(span.id)));
    assert_eq!(event.field("return"), Some(&OwnedValue::Debug("-8".into())));
}

#[test]
fn error_event_only_on_error() {
    let (ok, cap) = collector::capture_with(|| block_on(load("mem:abc".into())));
    assert_eq!(ok, Ok(3));
    assert!(cap.events().is_empty(), "{}", cap.tree());

    let (err, cap) = collector::capture_with(|| block_on(load("disk:abc".into())));
    assert_eq!(err, Err("no such file: disk:abc".into()));
    let span = cap.span("load");
    assert_eq!(span.field("path"), Some(&OwnedValue::Str("disk:abc".into())));
    let [event] = cap.events() else { panic!("{}", cap.tree()) };
    assert_eq!((event.level, event.span), (Level::ERROR, Some(span.id)));
    assert_eq!(event.field("error"), Some(&OwnedValue::Display("no such file: disk:abc".into())));
}

#[test]
fn both_events_root_span_and_causes() {
    let cap = collector::capture(|| {
        let cause = wendle::span!(target: "http", Level::INFO, "request");
        let _entered = cause.enter();
        assert_eq!(block_on(store(&cause, "abcd")), Ok(4));
        assert_eq!(block_on(store(&cause, "")), Err(std::fmt::Error));
    });
    let request = cap.span("request");
    let stores = cap.spans_named("store");
    assert_eq!(stores.len(), 2);
    for span in &stores {
        assert!(span.is_root(), "`parent: None` ignores the entered span");
        assert_eq!(span.follows_from, [request.id]);
        assert_eq!(span.target, "store");
        assert_eq!(span.field_names(), ["cause", "key", "key.len"]);
    }
    let ok = cap.events_in(stores[0]);
    assert_eq!((ok[0].level, ok[0].fields_text()), (Level::INFO, "return=4".to_owned()));
    let err = cap.events_in(stores[1]);
    assert_eq!((err[0].level, err[0].fields_text()), (Level::ERROR, "error=Error".to_owned()));
}

#[test]
fn boxed_async_block_of_an_async_trait_method() {
    let worker = Worker { name: "w1" };
    let (out, cap) = collector::capture_with(|| block_on(worker.run(4)));
    assert_eq!(out, 5);
    let span = cap.span("run");
    assert_eq!(span.field("self"), Some(&OwnedValue::Debug("\"w1\"".into())));
    assert_eq!(span.field("n"), Some(&OwnedValue::U64(4)));
    assert_eq!((span.enters, span.exits), (2, 2));
}

#[test]
fn interleaved_futures_on_one_thread_never_see_each_other() {
    let cap = collector::capture(|| {
        let outer = wendle::span!(target: "app", Level::INFO, "main");
        let _guard = outer.enter();
        let (a, b) = block_on(join(fetch(1, 3), fetch(2, 3)));
        assert_eq!((a, b), (10, 20));
        // Every poll left its span: only `main` is current again.
        assert_eq!(Span::current().id(), outer.id());
    });
    let main = cap.span("main");
    let fetches = cap.spans_named("fetch");
    assert_eq!(fetches.len(), 2);
    for span in &fetches {
        assert_eq!(span.parent, Some(main.id), "created while `main` was current");
        let id = span.field("id").cloned();
        let events = cap.events_in(span);
        assert_eq!(events.len(), 3);
        for event in events {
            assert_eq!(event.field("id").cloned(), id, "event of one task recorded in the other's span");
        }
    }
    // The tasks really interleaved: enters of the two spans alternate.
    let enters: Vec<_> =
        cap.log().iter().filter_map(|a| if let Activity::Enter(id) = a { Some(*id) } else { None }).collect();
    let (a, b) = (fetches[0].id, fetches[1].id);
    assert_eq!(enters, [main.id, a, b, a, b, a, b, a, b]);
}

#[test]
fn disabled_future_is_awaited_bare() {
    assert_eq!(block_on(fetch(3, 1)), 30);
    assert_eq!(block_on(load("x".into())), Err("no such file: x".into()));
    assert_eq!(block_on(store(&Span::none(), "k")), Ok(1));
}

// #[instrument] with parameters of the kinds it records by value (numbers, a `&str`, a
// reference), and the same function with `skip_all`.
async fn recorded(id: u32, retries: u8, label: &str, limits: &[u64]) -> u64 {
    {}
    let __wendle_attr_span = ::wendle::span!(target: module_path!(), ::wendle::Level::INFO, "recorded",
        id = id, retries = retries, label = label, limits = ::wendle::field::debug(&limits),);
    let __wendle_instrument_future = async move {
        yield_now().await;
        u64::from(id) + u64::from(retries) + label.len() as u64 + limits[0]
    };
    if !__wendle_attr_span.is_disabled() {
        ::wendle::Instrument::instrument(__wendle_instrument_future, __wendle_attr_span).await
    } else {
        __wendle_instrument_future.await
    }
}

async fn skipped(id: u32, retries: u8, label: &str, limits: &[u64]) -> u64 {
    {}
    let __wendle_attr_span = ::wendle::span!(target: module_path!(), ::wendle::Level::INFO, "skipped",);
    let __wendle_instrument_future = async move {
        yield_now().await;
        u64::from(id) + u64::from(retries) + label.len() as u64 + limits[0]
    };
    if !__wendle_attr_span.is_disabled() {
        ::wendle::Instrument::instrument(__wendle_instrument_future, __wendle_attr_span).await
    } else {
        __wendle_instrument_future.await
    }
}

#[test]
fn recorded_parameters_are_not_kept_in_the_future_beside_the_body() {
    // A parameter borrowed by the span's fields is kept in the outer future's state across its
    // `.await`, beside the copy the body holds; copied into its field, it is not. Only the
    // `Debug` field still borrows its parameter (a reference, here).
    let limits = vec![4];
    assert_eq!(
        std::mem::size_of_val(&recorded(1, 2, "l", &limits)),
        std::mem::size_of_val(&skipped(1, 2, "l", &limits)) + std::mem::size_of::<&[u64]>()
    );
    let cap = collector::capture(|| assert_eq!(block_on(recorded(1, 2, "label", &limits)), 12));
    assert_eq!(cap.span("recorded").fields_text(), "id=1 retries=2 label=label limits=[4]");
}

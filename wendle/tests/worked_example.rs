//! `#[instrument(level = "debug", ret)] fn add(a: u32, b: u32) -> u32 { a + b }`, written out as
//! the attribute expands it, token for token.
#![deny(warnings)]
// In the expansion the braces around the body carry the attribute's call-site span, which
// `unused_braces` does not look at; written out by hand, they are ordinary braces.
#![allow(unused_braces)]

use wendle::collector::{self, Activity, Collector, OwnedValue};
use wendle::{subscriber, Level, LevelFilter};

fn add(a: u32, b: u32) -> u32 {
    {}
    let __wendle_attr_span;
    let __wendle_attr_guard;
    if ::wendle::level_enabled!(::wendle::Level::DEBUG)
        || ::wendle::if_log_enabled!(::wendle::Level::DEBUG, { true } else { false })
    {
        __wendle_attr_span = ::wendle::span!(target: module_path!(), ::wendle::Level::DEBUG, "add", a = a, b = b,);
        __wendle_attr_guard = __wendle_attr_span.enter();
    }
    #[allow(clippy::redundant_closure_call)]
    let x = ::wendle::__call_once(move || {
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
            a + b
        }
    });
    ::wendle::event!(target: module_path!(), ::wendle::Level::DEBUG, return = ?x);
    x
}

#[test]
fn records_the_span_its_fields_and_the_return_value() {
    let (sum, cap) = collector::capture_with(|| add(1, 2));
    assert_eq!(sum, 3);

    let span = cap.span("add");
    assert_eq!(span.target, "worked_example");
    assert_eq!(span.level, Level::DEBUG);
    assert_eq!(span.fields, vec![("a", OwnedValue::U64(1)), ("b", OwnedValue::U64(2))]);
    assert!(span.is_root());
    assert!(span.follows_from.is_empty());
    assert_eq!((span.enters, span.exits, span.closed), (1, 1, true));

    let [event] = cap.events() else { panic!("one event expected: {:?}", cap.events()) };
    assert_eq!(event.level, Level::DEBUG);
    assert_eq!(event.target, "worked_example");
    assert_eq!(event.fields, vec![("return", OwnedValue::Debug("3".into()))]);
    assert_eq!(event.span, Some(span.id));

    // The event happens inside the entered span, before it is left and closed.
    let id = span.id;
    assert_eq!(
        cap.log(),
        [Activity::New(id), Activity::Enter(id), Activity::Event(0), Activity::Exit(id), Activity::Close(id)]
    );
    assert_eq!(cap.tree(), "add [DEBUG worked_example] a=1 b=2\n  event [DEBUG worked_example] return=3\n");
}

#[test]
fn nothing_is_recorded_without_a_subscriber_or_below_the_filter() {
    assert_eq!(add(2, 2), 4);

    let strict = Collector::new().with_max_level(LevelFilter::INFO);
    assert_eq!(subscriber::with_default(strict.clone(), || add(3, 4)), 7);
    let cap = strict.snapshot();
    assert!(cap.spans().is_empty(), "{}", cap.tree());
    assert!(cap.events().is_empty(), "{}", cap.tree());
}

#[test]
fn nested_calls_nest_their_spans() {
    let cap = collector::capture(|| {
        let outer = wendle::span!(target: "calc", Level::INFO, "sum_all");
        let _guard = outer.enter();
        add(add(1, 2), 3)
    });
    let outer = cap.span("sum_all");
    let adds = cap.spans_named("add");
    assert_eq!(adds.len(), 2);
    for span in &adds {
        assert_eq!(span.parent, Some(outer.id));
        assert_eq!(cap.events_in(span).len(), 1);
    }
    assert_eq!(adds[0].fields_text(), "a=1 b=2");
    assert_eq!(adds[1].fields_text(), "a=3 b=3");
    assert_eq!(cap.events_in(adds[1])[0].field("return"), Some(&OwnedValue::Debug("6".into())));
}

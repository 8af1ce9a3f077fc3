//! Parameters that `#[cfg]` (or a `cfg_attr` that gives one) may remove: each is a field of the
//! span, empty, and gets its value exactly when the parameter exists. Every function here has
//! one such parameter whose condition holds on this machine and one whose condition does not
//! (`test` and `not(test)` hold and fail in every test build; `unix` and `not(unix)` split the
//! platforms), so both sides of a `cfg` compile and run wherever the tests do.
#![deny(warnings)]

use std::future::Future;
use std::pin::Pin;
use wendle::collector::{self, OwnedValue, SpanRecord};
use wendle::instrument;
use wendle::testing::block_on;
use wendle_e2e::Failure;

/// The span's field names in order, and the fields that have a value.
fn shape(span: &SpanRecord) -> (Vec<&'static str>, String) {
    (span.field_names(), span.fields_text())
}

#[instrument]
fn platform(#[cfg(unix)] on_unix: u32, #[cfg(not(unix))] elsewhere: u32, always: u8) -> u8 {
    #[cfg(unix)]
    let _ = on_unix;
    #[cfg(not(unix))]
    let _ = elsewhere;
    always
}

#[test]
fn a_parameter_is_recorded_on_the_platforms_where_it_exists() {
    let cap = collector::capture(|| {
        #[cfg(unix)]
        platform(1, 3);
        #[cfg(not(unix))]
        platform(2, 3);
    });
    let expected = if cfg!(unix) { "on_unix=1 always=3" } else { "elsewhere=2 always=3" };
    assert_eq!(shape(cap.span("platform")), (vec!["on_unix", "elsewhere", "always"], expected.to_owned()));
}

#[instrument(skip(off, skipped), fields(claimed = "custom", extra = n + 1))]
fn with_skip_and_fields(
    #[cfg(test)] on: Vec<u8>,
    #[cfg(not(test))] off: Vec<u8>,
    #[cfg(test)] skipped: u8,
    #[cfg(test)] claimed: u8,
    #[cfg(test)] (x, y): (u8, &str),
    n: u8,
) {
    let _ = (on, skipped, claimed, x, y);
}

#[instrument(skip_all, fields(n))]
fn with_skip_all(#[cfg(test)] on: u8, #[cfg(not(test))] off: u8, n: u8) {
    let _ = (on, n);
}

#[test]
fn skip_skip_all_and_claiming_fields_leave_conditional_parameters_out() {
    let cap = collector::capture(|| {
        with_skip_and_fields(vec![1, 2], 9, 8, (4, "five"), 6);
        with_skip_all(1, 2);
    });
    // `off` may be skipped though it does not exist here; `claimed` is the custom field's.
    assert_eq!(
        shape(cap.span("with_skip_and_fields")),
        (vec!["on", "x", "y", "n", "claimed", "extra"], "on=[1, 2] x=4 y=\"five\" n=6 claimed=custom extra=7".to_owned())
    );
    let span = cap.span("with_skip_and_fields");
    assert_eq!(span.field("on"), Some(&OwnedValue::Debug("[1, 2]".into())));
    assert_eq!(shape(cap.span("with_skip_all")), (vec!["n"], String::new()));
}

#[instrument]
#[allow(unused_variables)]
fn cut_down(
    #[cfg_attr(test, cfg(not(test)))] removed: u8,
    #[cfg_attr(not(test), cfg(not(test)))] kept: u8,
    #[cfg_attr(test, cfg_attr(test, cfg(test)))] nested: u8,
    #[cfg_attr(test, allow(unused_variables))] unconditional: u8,
) {
}

#[test]
fn cfg_attr_decides_as_the_cfg_it_gives() {
    let cap = collector::capture(|| cut_down(1, 2, 3));
    assert_eq!(
        shape(cap.span("cut_down")),
        (vec!["removed", "kept", "nested", "unconditional"], "kept=1 nested=2 unconditional=3".to_owned())
    );
}

// Conditions that reach the attribute as a declarative macro's `meta` fragments.
macro_rules! with_meta {
    ($whole:meta, $listed:meta) => {
        #[instrument]
        fn from_macro(#[$whole] gone: u8, #[cfg_attr(test, $listed)] also_gone: u8, kept: u8) -> u8 {
            kept
        }
    };
}
with_meta!(cfg(not(test)), cfg(not(test)));

#[test]
fn conditions_from_macro_fragments() {
    let cap = collector::capture(|| from_macro(1));
    assert_eq!(shape(cap.span("from_macro")), (vec!["gone", "also_gone", "kept"], "kept=1".to_owned()));
}

#[instrument(err, ret)]
fn sync_events(#[cfg(test)] on: u32, #[cfg(not(test))] off: u32) -> Result<u32, Failure> {
    if on == 0 {
        return Err(Failure::new("zero"));
    }
    Ok(on)
}

#[instrument]
async fn async_plain(#[cfg(test)] on: &str, #[cfg(not(test))] off: &str) -> usize {
    on.len()
}

#[instrument(err, ret, skip(off), fields(doubled = on * 2))]
async fn async_events(#[cfg(test)] on: u32, #[cfg(not(test))] off: u32) -> Result<u32, Failure> {
    if on == 0 {
        return Err(Failure::new("zero"));
    }
    Ok(on)
}

// The shape the async-trait package generates.
#[instrument]
fn boxed(#[cfg(test)] on: u8, #[cfg(not(test))] off: u8) -> Pin<Box<dyn Future<Output = u8>>> {
    Box::pin(async move { on })
}

#[test]
fn sync_with_events_async_and_async_trait_shapes() {
    let cap = collector::capture(|| {
        assert_eq!(sync_events(5), Ok(5));
        assert!(sync_events(0).is_err());
        assert_eq!(block_on(async_plain("four")), 4);
        assert_eq!(block_on(async_events(3)), Ok(3));
        assert_eq!(block_on(boxed(7)), 7);
    });
    let sync = cap.spans_named("sync_events");
    assert_eq!(shape(sync[0]), (vec!["on", "off"], "on=5".to_owned()));
    assert_eq!(cap.event_texts_in(sync[0]), ["return=5"]);
    assert_eq!(cap.event_texts_in(sync[1]), ["error=bad input: zero"]);
    assert_eq!(shape(cap.span("async_plain")), (vec!["on", "off"], "on=four".to_owned()));
    let span = cap.span("async_events");
    assert_eq!(shape(span), (vec!["on", "doubled"], "on=3 doubled=6".to_owned()));
    assert_eq!(cap.event_texts_in(span), ["return=3"]);
    assert_eq!(shape(cap.span("boxed")), (vec!["on", "off"], "on=7".to_owned()));
}

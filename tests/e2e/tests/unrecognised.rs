//! Input that is no argument does not stop the expansion: the function still compiles (with a
//! warning at the unrecognised tokens, checked by the compile-fail tests) and the arguments
//! around the unrecognised input still apply.
#![deny(warnings)]

use wendle::collector::{self, OwnedValue};
use wendle::Level;

// The warnings are on purpose. The generated code sets `deprecated` to warn itself, which an
// `allow(deprecated)` around it cannot undo; only allowing the `warnings` group can.
#[allow(warnings)]
mod given {
    use wendle::instrument;

    #[instrument(foo = 1)]
    pub fn key_value(n: u8) -> u8 {
        n
    }

    #[instrument(Name = "x")]
    pub fn capitalised_keyword() {}

    #[instrument(r#name = "raw", level = "debug")]
    pub fn raw_keyword() {}

    #[instrument(a::b, level = "warn", foo(c, d) ret)]
    pub fn path_and_group() -> u8 {
        3
    }

    #[instrument(err = nothing_is_evaluated)]
    pub fn event_with_equals() -> Result<(), &'static str> {
        Err("still reported")
    }
}

use given::*;

#[test]
fn unrecognised_input_leaves_the_rest_of_the_arguments_working() {
    let cap = collector::capture(|| {
        assert_eq!(key_value(4), 4);
        capitalised_keyword();
        raw_keyword();
        assert_eq!(path_and_group(), 3);
        assert!(event_with_equals().is_err());
    });
    let names: Vec<&str> = cap.spans().iter().map(|s| s.name).collect();
    assert_eq!(names, ["key_value", "x", "raw", "path_and_group", "event_with_equals"]);
    assert_eq!(cap.span("key_value").fields, [("n", OwnedValue::U64(4))]);
    assert_eq!(cap.span("raw").level, Level::DEBUG);
    let span = cap.span("path_and_group");
    assert_eq!(span.level, Level::WARN);
    assert_eq!(cap.events_in(span)[0].fields_text(), "return=3");
    let span = cap.span("event_with_equals");
    assert_eq!(cap.events_in(span)[0].fields_text(), "error=still reported");
}

//! The events of `err` and `ret`: their level, field, formatting and the span they happen in,
//! in every option form, and with bodies that leave early through `return` or `?`.
#![deny(warnings)]

use std::error::Error;
use wendle::collector::{self, Capture, Collector, EventRecord, OwnedValue};
use wendle::{instrument, Level, LevelFilter};
use wendle_e2e::{Failure, Ticket};

const VERBOSE: Level = Level::TRACE;

fn debug(text: &str) -> OwnedValue {
    OwnedValue::Debug(text.to_owned())
}

fn display(text: &str) -> OwnedValue {
    OwnedValue::Display(text.to_owned())
}

fn discard<T>(_: T) {}

/// The only event of the only span called `name`, with the check that it happened there.
fn only_event<'c>(cap: &'c Capture, name: &str) -> &'c EventRecord {
    let span = cap.span(name);
    let events = cap.events_in(span);
    assert_eq!(events.len(), 1, "events of {name}:\n{}", cap.tree());
    assert_eq!(cap.events().len(), 1, "{}", cap.tree());
    events[0]
}

#[instrument(err)]
fn err_default(fail: bool) -> Result<u8, Failure> {
    if fail {
        Err(Failure::new("default"))
    } else {
        Ok(1)
    }
}

#[instrument(err(Debug))]
fn err_debug() -> Result<u8, Failure> {
    Err(Failure::new("debug"))
}

#[instrument(err(Display))]
fn err_display() -> Result<u8, Failure> {
    Err(Failure::new("display"))
}

#[instrument(level = "trace", err(level = "warn"))]
fn err_warn() -> Result<u8, Failure> {
    Err(Failure::new("warn"))
}

#[instrument(err(level = 2, Debug))]
fn err_numbered_debug() -> Result<u8, Failure> {
    Err(Failure::new("numbered"))
}

#[instrument(err(Debug, level = VERBOSE))]
fn err_const_level() -> Result<u8, Failure> {
    Err(Failure::new("const"))
}

#[instrument(err, err(Debug))]
fn err_last_wins() -> Result<u8, Failure> {
    Err(Failure::new("last"))
}

#[instrument(err())]
fn err_empty_options() -> Result<u8, Failure> {
    Err(Failure::new("empty"))
}

#[instrument(ret)]
fn ret_default() -> Ticket {
    Ticket(1)
}

#[instrument(ret(Display))]
fn ret_display() -> Ticket {
    Ticket(2)
}

#[instrument(ret(Debug))]
fn ret_debug() -> Ticket {
    Ticket(3)
}

#[instrument(level = "debug", ret)]
fn ret_span_level() -> Ticket {
    Ticket(4)
}

#[instrument(level = "debug", ret(level = "warn"))]
fn ret_own_level() -> Ticket {
    Ticket(5)
}

#[instrument(ret(Display, level = Level::ERROR))]
fn ret_display_path_level() -> Ticket {
    Ticket(6)
}

#[instrument(ret)]
fn ret_of_result() -> Result<u8, Failure> {
    Ok(7)
}

#[instrument(ret)]
fn ret_unit() {}

#[test]
fn event_level_field_and_format_for_every_option_form() {
    type Case = (&'static str, fn(), Level, &'static str, OwnedValue);
    let cases: [Case; 15] = [
        ("err_default", || discard(err_default(true)), Level::ERROR, "error", display("bad input: default")),
        ("err_debug", || discard(err_debug()), Level::ERROR, "error", debug("Failure { reason: \"debug\" }")),
        ("err_display", || discard(err_display()), Level::ERROR, "error", display("bad input: display")),
        ("err_warn", || discard(err_warn()), Level::WARN, "error", display("bad input: warn")),
        (
            "err_numbered_debug",
            || discard(err_numbered_debug()),
            Level::DEBUG,
            "error",
            debug("Failure { reason: \"numbered\" }"),
        ),
        (
            "err_const_level",
            || discard(err_const_level()),
            Level::TRACE,
            "error",
            debug("Failure { reason: \"const\" }"),
        ),
        ("err_last_wins", || discard(err_last_wins()), Level::ERROR, "error", debug("Failure { reason: \"last\" }")),
        ("err_empty_options", || discard(err_empty_options()), Level::ERROR, "error", display("bad input: empty")),
        ("ret_default", || discard(ret_default()), Level::INFO, "return", debug("Ticket(1)")),
        ("ret_display", || discard(ret_display()), Level::INFO, "return", display("#2")),
        ("ret_debug", || discard(ret_debug()), Level::INFO, "return", debug("Ticket(3)")),
        ("ret_span_level", || discard(ret_span_level()), Level::DEBUG, "return", debug("Ticket(4)")),
        ("ret_own_level", || discard(ret_own_level()), Level::WARN, "return", debug("Ticket(5)")),
        ("ret_display_path_level", || discard(ret_display_path_level()), Level::ERROR, "return", display("#6")),
        // `ret` alone records the whole `Result`.
        ("ret_of_result", || discard(ret_of_result()), Level::INFO, "return", debug("Ok(7)")),
    ];
    for (name, call, level, field, value) in cases {
        let cap = collector::capture(call);
        let event = only_event(&cap, name);
        assert_eq!(event.level, level, "{name}");
        assert_eq!(event.fields, [(field, value)], "{name}");
        assert_eq!(event.target, module_path!(), "{name}");
    }

    let cap = collector::capture(ret_unit);
    assert_eq!(only_event(&cap, "ret_unit").fields, [("return", debug("()"))]);
    let cap = collector::capture(|| assert_eq!(err_default(false).unwrap(), 1));
    assert!(cap.events().is_empty());
}

#[instrument(err, ret)]
fn both(n: i32) -> Result<Ticket, Failure> {
    if n < 0 {
        return Err(Failure::new("negative"));
    }
    Ok(Ticket(n as u32))
}

#[instrument(level = "debug", err(Debug, level = "info"), ret(Display, level = "trace"))]
fn both_with_options(n: i32) -> Result<Ticket, Failure> {
    u32::try_from(n).map(Ticket).map_err(|_| Failure::new("negative"))
}

#[test]
fn err_and_ret_together_record_one_event_per_call() {
    let cap = collector::capture(|| {
        assert_eq!(both(3), Ok(Ticket(3)));
        assert!(both(-1).is_err());
        assert_eq!(both_with_options(4), Ok(Ticket(4)));
        assert!(both_with_options(-4).is_err());
    });
    let spans = cap.spans_named("both");
    let ok = cap.events_in(spans[0]);
    assert_eq!(ok.len(), 1);
    // With `err`, `ret` records the value inside `Ok`.
    assert_eq!((ok[0].level, &ok[0].fields), (Level::INFO, &vec![("return", debug("Ticket(3)"))]));
    let failed = cap.events_in(spans[1]);
    assert_eq!((failed[0].level, &failed[0].fields), (Level::ERROR, &vec![("error", display("bad input: negative"))]));
    assert_eq!(failed.len(), 1);

    let spans = cap.spans_named("both_with_options");
    assert_eq!(cap.events_in(spans[0])[0].level, Level::TRACE);
    assert_eq!(cap.events_in(spans[0])[0].fields, [("return", display("#4"))]);
    assert_eq!(cap.events_in(spans[1])[0].level, Level::INFO);
    assert_eq!(cap.events_in(spans[1])[0].fields, [("error", debug("Failure { reason: \"negative\" }"))]);
    assert_eq!(cap.events().len(), 4);
}

#[instrument(err)]
fn parse_sum(a: &str, b: &str) -> Result<u32, Failure> {
    let a: u32 = a.parse()?;
    if a == 0 {
        return Err(Failure::new("zero"));
    }
    let b: u32 = b.parse()?;
    Ok(a + b)
}

#[instrument(err, ret)]
fn boxed_error(s: &str) -> Result<u32, Box<dyn Error>> {
    let n: u32 = s.parse()?;
    Ok(n.checked_mul(2).ok_or("overflow")?)
}

#[instrument(err)]
fn read_config(path: &str) -> std::io::Result<usize> {
    let text = std::fs::read_to_string(path)?;
    Ok(text.len())
}

#[instrument(ret)]
fn classify(n: u32) -> &'static str {
    if n == 0 {
        return "zero";
    }
    for i in 2..n {
        if n.is_multiple_of(i) {
            return "composite";
        }
    }
    "prime"
}

#[instrument(ret)]
fn first_even(v: &[u32]) -> Option<u32> {
    let first = *v.first()?;
    if first % 2 == 0 {
        return Some(first);
    }
    v.iter().copied().find(|n| n % 2 == 0)
}

#[instrument(ret)]
fn loop_value(limit: u32) -> u32 {
    let mut i = 0;
    loop {
        i += 1;
        if i * i > limit {
            break i;
        }
    }
}

#[test]
fn early_return_and_question_mark_still_fire_the_events_with_the_value() {
    let cap = collector::capture(|| {
        assert_eq!(parse_sum("2", "3").unwrap(), 5);
        assert_eq!(parse_sum("x", "3").unwrap_err().reason, "invalid digit found in string");
        assert_eq!(parse_sum("0", "3").unwrap_err().reason, "zero");
        assert_eq!(parse_sum("1", "").unwrap_err().reason, "cannot parse integer from empty string");
    });
    let errors: Vec<String> = cap.spans_named("parse_sum").iter().map(|s| cap.event_texts_in(s).concat()).collect();
    assert_eq!(
        errors,
        [
            "",
            "error=bad input: invalid digit found in string",
            "error=bad input: zero",
            "error=bad input: cannot parse integer from empty string"
        ]
    );

    let cap = collector::capture(|| {
        assert_eq!(boxed_error("21").unwrap(), 42);
        assert!(boxed_error("4000000000").is_err());
        assert!(boxed_error("-").is_err());
    });
    let events: Vec<String> = cap.events().iter().map(|e| e.fields_text()).collect();
    assert_eq!(events, ["return=42", "error=overflow", "error=invalid digit found in string"]);

    let missing = std::env::temp_dir().join("wendle-e2e-no-such-file");
    let cap = collector::capture(|| {
        let error = read_config(missing.to_str().unwrap()).unwrap_err();
        assert_eq!(error.kind(), std::io::ErrorKind::NotFound);
    });
    let expected = std::fs::read_to_string(&missing).unwrap_err().to_string();
    assert_eq!(cap.events()[0].field("error"), Some(&display(&expected)));

    let cap = collector::capture(|| {
        assert_eq!(classify(0), "zero");
        assert_eq!(classify(9), "composite");
        assert_eq!(classify(7), "prime");
        assert_eq!(first_even(&[]), None);
        assert_eq!(first_even(&[4, 1]), Some(4));
        assert_eq!(first_even(&[1, 6]), Some(6));
        assert_eq!(loop_value(10), 4);
    });
    let events: Vec<String> = cap.events().iter().map(|e| e.fields_text()).collect();
    assert_eq!(
        events,
        [
            "return=\"zero\"",
            "return=\"composite\"",
            "return=\"prime\"",
            "return=None",
            "return=Some(4)",
            "return=Some(6)",
            "return=4"
        ]
    );
    // Every event happened inside the span of its own call.
    for event in cap.events() {
        assert!(cap.event_span(event).is_some());
    }
    assert!(cap.spans().iter().all(|s| cap.events_in(s).len() == 1));
}

// Parameters whose names the generated code also binds.
#[instrument(ret)]
fn param_x(x: u32) -> u32 {
    x + 1
}

#[instrument(err)]
fn param_e(e: Failure) -> Result<(), Failure> {
    Err(e)
}

#[instrument(err, ret)]
fn params_x_and_e(x: u32, e: u32) -> Result<u32, u32> {
    if x > e {
        Ok(x - e)
    } else {
        Err(e - x)
    }
}

#[instrument(follows_from = cause, ret)]
fn param_cause(cause: Option<wendle::Id>, x: u8) -> u8 {
    x
}

#[test]
fn parameters_named_like_the_generated_bindings() {
    let cap = collector::capture(|| {
        assert_eq!(param_x(1), 2);
        assert!(param_e(Failure::new("given")).is_err());
        assert_eq!(params_x_and_e(5, 2), Ok(3));
        assert_eq!(params_x_and_e(2, 5), Err(3));
        let cause = wendle::span!(target: "t", Level::INFO, "cause");
        assert_eq!(param_cause(cause.id(), 9), 9);
    });
    assert_eq!(only_of(&cap, "param_x"), ["return=2"]);
    assert_eq!(cap.span("param_x").fields_text(), "x=1");
    assert_eq!(only_of(&cap, "param_e"), ["error=bad input: given"]);
    let spans = cap.spans_named("params_x_and_e");
    assert_eq!(spans[0].fields_text(), "x=5 e=2");
    assert_eq!(cap.events_in(spans[0])[0].fields_text(), "return=3");
    assert_eq!(cap.events_in(spans[1])[0].fields_text(), "error=3");
    assert_eq!(only_of(&cap, "param_cause"), ["return=9"]);
    assert_eq!(cap.span("param_cause").follows_from, [cap.span("cause").id]);
}

fn only_of(cap: &Capture, name: &str) -> Vec<String> {
    cap.event_texts_in(cap.span(name))
}

#[test]
fn events_are_recorded_even_when_the_span_is_filtered_out() {
    let collector = Collector::new().with_max_level(LevelFilter::WARN);
    wendle::subscriber::with_default(collector.clone(), || {
        assert!(err_default(true).is_err());
        assert_eq!(ret_default(), Ticket(1));
    });
    let cap = collector.snapshot();
    assert!(cap.spans().is_empty());
    // The error event (ERROR) passes the filter and, with no span, happens at the root; the
    // return-value event (INFO) does not.
    let events = cap.root_events();
    assert_eq!(events.len(), 1);
    assert_eq!((events[0].level, events[0].fields_text()), (Level::ERROR, "error=bad input: default".to_owned()));
}

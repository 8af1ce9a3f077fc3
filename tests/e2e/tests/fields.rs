//! Custom fields in every form `fields(...)` takes, and how they sit with the parameters:
//! their order, claiming a parameter's name, and fields declared empty and recorded later.
#![deny(warnings)]

use wendle::collector::{self, OwnedValue};
use wendle::{instrument, Span};
use wendle_e2e::Ticket;

const KEY: &str = "computed.key";

fn debug(text: &str) -> OwnedValue {
    OwnedValue::Debug(text.to_owned())
}

fn display(text: &str) -> OwnedValue {
    OwnedValue::Display(text.to_owned())
}

fn text(s: &str) -> OwnedValue {
    OwnedValue::Str(s.to_owned())
}

#[instrument(fields(a = 1, b = "text", c = true, d = 2.5, e = -3i64, f = format!("{}-{}", n, n + 1)))]
fn plain_values(n: u8) {}

#[instrument(fields(%t, ?u))]
fn shorthand(t: Ticket, u: Ticket) {}

#[instrument(fields(shown = %t, dbg = ?t, ?moved = t, %both = ?t))]
fn sigil_values(t: Ticket) {}

#[derive(Debug)]
struct Limits {
    retries: u8,
}

#[instrument(fields(user.id = id, user.name = "ann", ?cfg.retries))]
fn dotted(id: u32, cfg: Limits) {}

#[instrument(fields({ KEY } = 1, { "literal.key" } = %Ticket(2)))]
fn braced() {}

#[instrument(fields(r#type = "kind", r#fn = 1))]
fn raw_names() {}

#[instrument(fields(a, b = 1,))]
fn trailing_comma() {}

#[instrument(fields())]
fn empty_list(n: u8) {}

#[test]
fn field_forms_and_value_kinds() {
    let cap = collector::capture(|| {
        plain_values(4);
        shorthand(Ticket(1), Ticket(2));
        sigil_values(Ticket(3));
        dotted(7, Limits { retries: 8 });
        braced();
        raw_names();
        trailing_comma();
        empty_list(5);
    });
    let table: [(&str, Vec<(&str, OwnedValue)>); 8] = [
        (
            "plain_values",
            vec![
                ("n", OwnedValue::U64(4)),
                ("a", OwnedValue::I64(1)),
                ("b", text("text")),
                ("c", OwnedValue::Bool(true)),
                ("d", OwnedValue::F64(2.5)),
                ("e", OwnedValue::I64(-3)),
                ("f", text("4-5")),
            ],
        ),
        // `%t` and `?u` name the parameters and so take their place.
        ("shorthand", vec![("t", display("#1")), ("u", debug("Ticket(2)"))]),
        (
            "sigil_values",
            vec![
                ("t", debug("Ticket(3)")),
                ("shown", display("#3")),
                ("dbg", debug("Ticket(3)")),
                ("moved", debug("Ticket(3)")),
                ("both", debug("Ticket(3)")),
            ],
        ),
        // `cfg.retries` does not claim `cfg`: the first and last parts of its name differ.
        (
            "dotted",
            vec![
                ("id", OwnedValue::U64(7)),
                ("cfg", debug("Limits { retries: 8 }")),
                ("user.id", OwnedValue::U64(7)),
                ("user.name", text("ann")),
                ("cfg.retries", debug("8")),
            ],
        ),
        ("braced", vec![(KEY, OwnedValue::I64(1)), ("literal.key", display("#2"))]),
        ("raw_names", vec![("type", text("kind")), ("fn", OwnedValue::I64(1))]),
        ("trailing_comma", vec![("a", OwnedValue::Empty), ("b", OwnedValue::I64(1))]),
        ("empty_list", vec![("n", OwnedValue::U64(5))]),
    ];
    for (name, fields) in table {
        assert_eq!(cap.span(name).fields, fields, "{name}");
    }
}

#[instrument(fields(a = a * 10))]
fn claims(a: u32, b: u32) {}

#[instrument(fields(a.a = 1))]
fn claims_with_repeated_name(a: u32) {
    let _ = a;
}

#[instrument(fields(a.len = a.len()))]
fn does_not_claim(a: &str) {}

#[instrument(fields({ "a" } = 2))]
fn braced_does_not_claim(a: u32) {}

#[instrument(fields(a))]
fn empty_claims(a: u32) {
    let _ = a;
}

#[test]
fn a_custom_field_named_like_a_parameter_replaces_it() {
    let cap = collector::capture(|| {
        claims(2, 3);
        claims_with_repeated_name(2);
        does_not_claim("abc");
        braced_does_not_claim(1);
        empty_claims(1);
    });
    let table: [(&str, Vec<(&str, OwnedValue)>); 5] = [
        ("claims", vec![("b", OwnedValue::U64(3)), ("a", OwnedValue::U64(20))]),
        ("claims_with_repeated_name", vec![("a.a", OwnedValue::I64(1))]),
        ("does_not_claim", vec![("a", text("abc")), ("a.len", OwnedValue::U64(3))]),
        ("braced_does_not_claim", vec![("a", OwnedValue::U64(1)), ("a", OwnedValue::I64(2))]),
        ("empty_claims", vec![("a", OwnedValue::Empty)]),
    ];
    for (name, fields) in table {
        assert_eq!(cap.span(name).fields, fields, "{name}");
    }
}

#[instrument(fields(status, attempts = wendle::field::Empty, note))]
fn record_later(code: u16) -> u16 {
    let span = Span::current();
    span.record("status", code);
    span.record("attempts", 2u8);
    code
}

#[instrument(fields(outcome), err)]
fn record_before_err(fail: bool) -> Result<(), String> {
    Span::current().record("outcome", if fail { "failed" } else { "ok" });
    if fail {
        return Err("no".into());
    }
    Ok(())
}

#[test]
fn empty_fields_are_recorded_later_from_the_body() {
    let cap = collector::capture(|| {
        assert_eq!(record_later(404), 404);
        let _ = record_before_err(true);
    });
    let span = cap.span("record_later");
    assert_eq!(
        span.fields,
        [
            ("code", OwnedValue::U64(404)),
            ("status", OwnedValue::U64(404)),
            ("attempts", OwnedValue::U64(2)),
            ("note", OwnedValue::Empty)
        ]
    );
    assert_eq!(span.fields_text(), "code=404 status=404 attempts=2");
    let span = cap.span("record_before_err");
    assert_eq!(span.field("outcome"), Some(&text("failed")));
    assert_eq!(cap.events_in(span)[0].field("error"), Some(&display("no")));
}

#[test]
fn field_values_are_evaluated_once_per_call_when_the_span_is_made() {
    use std::cell::Cell;
    thread_local!(static CALLS: Cell<u32> = const { Cell::new(0) });
    fn next() -> u32 {
        CALLS.with(|c| {
            c.set(c.get() + 1);
            c.get()
        })
    }

    #[instrument(fields(call = next()))]
    fn counted() -> u32 {
        CALLS.with(Cell::get)
    }

    let cap = collector::capture(|| {
        assert_eq!(counted(), 1);
        assert_eq!(counted(), 2);
    });
    let calls: Vec<String> = cap.spans_named("counted").iter().map(|s| s.fields_text()).collect();
    assert_eq!(calls, ["call=1", "call=2"]);
    // Without a subscriber the span is disabled and its field values are not evaluated.
    assert_eq!(counted(), 2);
}

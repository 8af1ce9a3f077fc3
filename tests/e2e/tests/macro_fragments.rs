//! Arguments written by a declarative macro: `literal`, `expr` and `path` fragments reach the
//! attribute inside invisible groups, and each means the value it holds.
#![deny(warnings)]

use wendle::collector;
use wendle::{instrument, span, Level, Span};

const SPAN_NAME: &str = "named by a constant fragment";
const LOUD: Level = Level::ERROR;

macro_rules! leveled_by_literal {
    ($f:ident, $l:literal) => {
        #[instrument(level = $l)]
        fn $f() {}
    };
}

macro_rules! leveled_by_expr {
    ($f:ident, $l:expr) => {
        #[instrument(level = $l)]
        fn $f() {}
    };
}

macro_rules! leveled_by_path {
    ($f:ident, $l:path) => {
        #[instrument(level = $l)]
        fn $f() {}
    };
}

macro_rules! named {
    ($f:ident, $n:expr) => {
        #[instrument(name = $n)]
        fn $f() {}
    };
}

macro_rules! with_events {
    ($f:ident, $n:literal, $t:literal, $l:literal, $e:expr) => {
        #[instrument(name = $n, target = $t, ret(level = $l), fields(extra = $e))]
        fn $f() -> u8 {
            7
        }
    };
}

macro_rules! linked {
    ($f:ident($a:ident, $b:ident), $p:expr, $causes:expr, $l:literal) => {
        #[instrument(parent = $p, follows_from = $causes, skip_all, err(level = $l))]
        fn $f($a: &Span, $b: &Span) -> Result<(), &'static str> {
            Err("refused")
        }
    };
}

leveled_by_literal!(literal_debug, "debug");
leveled_by_literal!(literal_five, 5);
leveled_by_expr!(expr_warn, "WARN");
leveled_by_expr!(expr_two, 2);
leveled_by_expr!(expr_runtime_const, Level::TRACE);
leveled_by_expr!(expr_user_const, LOUD);
leveled_by_path!(path_runtime_const, wendle::Level::DEBUG);
named!(named_by_literal, "named by a literal fragment");
named!(named_by_const, SPAN_NAME);
with_events!(returns_seven, "with events", "fragments::target", "warn", 2 + 3);
linked!(linked_child(chosen, cause), chosen, [cause.id()], "debug");

#[test]
fn fragments_give_the_level_and_name_they_hold() {
    let cap = collector::capture(|| {
        literal_debug();
        literal_five();
        expr_warn();
        expr_two();
        expr_runtime_const();
        expr_user_const();
        path_runtime_const();
        named_by_literal();
        named_by_const();
        returns_seven();
    });
    let levels = [
        ("literal_debug", Level::DEBUG),
        ("literal_five", Level::ERROR),
        ("expr_warn", Level::WARN),
        ("expr_two", Level::DEBUG),
        ("expr_runtime_const", Level::TRACE),
        ("expr_user_const", Level::ERROR),
        ("path_runtime_const", Level::DEBUG),
    ];
    for (name, level) in levels {
        assert_eq!(cap.span(name).level, level, "{name}");
    }
    let names: Vec<&str> = cap.spans().iter().skip(levels.len()).map(|s| s.name).collect();
    assert_eq!(names, ["named by a literal fragment", SPAN_NAME, "with events"]);

    let span = cap.span("with events");
    assert_eq!(span.target, "fragments::target");
    assert_eq!(span.fields_text(), "extra=5");
    let events = cap.events_in(span);
    assert_eq!(events.len(), 1);
    assert_eq!(events[0].level, Level::WARN);
    assert_eq!(events[0].target, "fragments::target");
}

#[test]
fn expression_fragments_give_the_parent_and_causes_they_hold() {
    let cap = collector::capture(|| {
        let chosen = span!(target: "t", Level::INFO, "chosen");
        let cause = span!(target: "t", Level::INFO, "cause");
        let _ = linked_child(&chosen, &cause);
    });
    let span = cap.span("linked_child");
    assert_eq!(span.parent, Some(cap.span("chosen").id));
    assert_eq!(span.follows_from, [cap.span("cause").id]);
    let events = cap.events_in(span);
    assert_eq!(events.len(), 1);
    assert_eq!(events[0].level, Level::DEBUG);
}

// Expression fragments used as operands: each keeps its own grouping, as it
// does in the function body the same macro writes.
macro_rules! operands {
    ($f:ident, $e:expr, $n:expr) => {
        #[instrument(fields(product = $e * 3, negated = -$e, method = $n.abs(), cast = $e as u8 * 2, whole = $e))]
        fn $f() -> (i32, i32, i32, u8) {
            ($e * 3, -$e, $n.abs(), $e as u8 * 2)
        }
    };
}

operands!(operand_fragments, 1 + 1, -4i32);

#[test]
fn expression_fragments_keep_their_grouping_as_operands() {
    let cap = collector::capture(|| assert_eq!(operand_fragments(), (6, -2, 4, 4)));
    assert_eq!(cap.span("operand_fragments").fields_text(), "product=6 negated=-2 method=4 cast=4 whole=2");
}

//! Field lists in every form the attribute writes (and a user may write), and the values that
//! are recorded as typed values.
#![deny(warnings)]

use std::cell::Cell;
use std::num::{
    NonZeroI128, NonZeroI16, NonZeroI32, NonZeroI64, NonZeroI8, NonZeroIsize, NonZeroU128, NonZeroU16, NonZeroU32,
    NonZeroU64, NonZeroU8, NonZeroUsize, Wrapping,
};
use wendle::collector::{self, OwnedValue as V};
use wendle::field::{self, AsValue, Empty, Value};
use wendle::{event, span, Level};

const KEY: &str = "computed.key";
const NAME: &str = "named_by_constant";

#[test]
fn typed_values_keep_their_type() {
    let mut owned = String::from("owned");
    let text = String::from("text");
    let byte = 7u8;
    let cap = collector::capture(|| {
        span!(target: "t", Level::INFO, "values",
            bool = true, str = "s", u8 = 8u8, i8 = -8i8, u16 = 16u16, i16 = -16i16, u32 = 32u32, i32 = -32i32,
            u64 = 64u64, i64 = -64i64, u128 = u128::MAX, i128 = i128::MIN, f32 = 0.5f32, f64 = 0.25f64,
            usize = 9usize, isize = -9isize, String = text,
            NonZeroU8 = NonZeroU8::MIN, NonZeroI8 = NonZeroI8::new(-1).unwrap(), NonZeroU16 = NonZeroU16::MAX,
            NonZeroI16 = NonZeroI16::new(-2).unwrap(), NonZeroU32 = NonZeroU32::new(3).unwrap(),
            NonZeroI32 = NonZeroI32::new(-3).unwrap(), NonZeroU64 = NonZeroU64::new(4).unwrap(),
            NonZeroI64 = NonZeroI64::new(-4).unwrap(), NonZeroU128 = NonZeroU128::new(5).unwrap(),
            NonZeroI128 = NonZeroI128::new(-5).unwrap(), NonZeroUsize = NonZeroUsize::new(6).unwrap(),
            NonZeroIsize = NonZeroIsize::new(-6).unwrap(), Wrapping = Wrapping(250u8),
            ref_str = &"r", ref_ref_u8 = &&byte, mut_string = &mut owned, char = 'c',
            some = Some(1u8), none = None::<u8>, boxed = Box::new(2i16), integer_literal = 1, float_literal = 1.5,
        );
    });
    let span = cap.span("values");
    let expected: &[(&str, V)] = &[
        ("bool", V::Bool(true)),
        ("str", V::Str("s".into())),
        ("u8", V::U64(8)),
        ("i8", V::I64(-8)),
        ("u16", V::U64(16)),
        ("i16", V::I64(-16)),
        ("u32", V::U64(32)),
        ("i32", V::I64(-32)),
        ("u64", V::U64(64)),
        ("i64", V::I64(-64)),
        ("u128", V::U128(u128::MAX)),
        ("i128", V::I128(i128::MIN)),
        ("f32", V::F32(0.5)),
        ("f64", V::F64(0.25)),
        ("usize", V::U64(9)),
        ("isize", V::I64(-9)),
        ("String", V::Str("text".into())),
        ("NonZeroU8", V::U64(1)),
        ("NonZeroI8", V::I64(-1)),
        ("NonZeroU16", V::U64(65535)),
        ("NonZeroI16", V::I64(-2)),
        ("NonZeroU32", V::U64(3)),
        ("NonZeroI32", V::I64(-3)),
        ("NonZeroU64", V::U64(4)),
        ("NonZeroI64", V::I64(-4)),
        ("NonZeroU128", V::U128(5)),
        ("NonZeroI128", V::I128(-5)),
        ("NonZeroUsize", V::U64(6)),
        ("NonZeroIsize", V::I64(-6)),
        ("Wrapping", V::U64(250)),
        ("ref_str", V::Str("r".into())),
        ("ref_ref_u8", V::U64(7)),
        ("mut_string", V::Str("owned".into())),
        ("char", V::Char('c')),
        ("some", V::U64(1)),
        ("none", V::Empty),
        ("boxed", V::I64(2)),
        ("integer_literal", V::I64(1)),
        ("float_literal", V::F64(1.5)),
    ];
    assert_eq!(span.fields.len(), expected.len());
    for ((name, value), (want_name, want)) in span.fields.iter().zip(expected) {
        assert_eq!((name, value), (want_name, want));
    }
    // Recording borrows: the values are still usable.
    owned.push('!');
    assert_eq!((owned.as_str(), text.as_str()), ("owned!", "text"));
}

#[derive(Debug)]
struct Point {
    x: i32,
    y: i32,
}

impl std::fmt::Display for Point {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        write!(f, "({}, {})", self.x, self.y)
    }
}

struct Holder {
    point: Point,
}

#[test]
fn every_field_form() {
    let point = Point { x: 1, y: 2 };
    let holder = Holder { point: Point { x: 3, y: 4 } };
    let plain = 5u8;
    let cap = collector::capture(|| {
        span!(target: "t", Level::INFO, "forms",
            a = plain,
            b = %point,
            c = ?point,
            %point,
            ?plain,
            plain,
            empty = Empty,
            a.b.c = 1u8,
            %holder.point,
            ?holder.point.x,
            { KEY } = 2u8,
            { KEY } = ?point,
            { "literal.key" } = %point,
            self = 3u8,
            type = 4u8,
            r#type = 5u8,
            return = 6u8,
            r#match.x = 7u8,
        );
    });
    let span = cap.span("forms");
    let expected: &[(&str, V)] = &[
        ("a", V::U64(5)),
        ("b", V::Display("(1, 2)".into())),
        ("c", V::Debug("Point { x: 1, y: 2 }".into())),
        ("point", V::Display("(1, 2)".into())),
        ("plain", V::Debug("5".into())),
        ("plain", V::U64(5)),
        ("empty", V::Empty),
        ("a.b.c", V::U64(1)),
        ("holder.point", V::Display("(3, 4)".into())),
        ("holder.point.x", V::Debug("3".into())),
        ("computed.key", V::U64(2)),
        ("computed.key", V::Debug("Point { x: 1, y: 2 }".into())),
        ("literal.key", V::Display("(1, 2)".into())),
        ("self", V::U64(3)),
        ("type", V::U64(4)),
        ("type", V::U64(5)),
        ("return", V::U64(6)),
        ("match.x", V::U64(7)),
    ];
    assert_eq!(span.fields.len(), expected.len(), "{:?}", span.fields);
    for ((name, value), (want_name, want)) in span.fields.iter().zip(expected) {
        assert_eq!((name, value), (want_name, want));
    }
}

#[test]
fn the_three_ways_through_a_field_list_record_the_same() {
    // `name = value` fields only; with `?name` and `%name` too; with a bare or braced name.
    let (p, q, n) = (Point { x: 1, y: 2 }, Point { x: 3, y: 4 }, 5u8);
    let cap = collector::capture(|| {
        let _ = span!(target: "t", Level::INFO, "flat", p = ?p, q = %q, n = n);
        let _ = span!(target: "t", Level::INFO, "sigil_names", ?p, %q, n = n,);
        let _ = span!(target: "t", Level::INFO, "bare_name", ?p, %q, n);
        let _ = span!(target: "t", Level::INFO, "braced_name", { "p" } = ?p, %q, n = n);
        event!(target: "t", Level::INFO, p = ?p, q = %q, n = n);
        event!(target: "t", Level::INFO, ?p, %q, n = n,);
        event!(target: "t", Level::INFO, ?p, %q, n);
    });
    let want =
        vec![("p", V::Debug("Point { x: 1, y: 2 }".into())), ("q", V::Display("(3, 4)".into())), ("n", V::U64(5))];
    for span in cap.spans() {
        assert_eq!(span.fields, want, "{}", span.name);
    }
    assert_eq!(cap.spans().len(), 4);
    for event in cap.events() {
        assert_eq!(event.fields, want);
    }
    assert_eq!(cap.events().len(), 3);
}

#[test]
fn dotted_names_after_sigils_and_values_with_commas() {
    let holder = Holder { point: Point { x: 3, y: 4 } };
    let cap = collector::capture(|| {
        let _ = span!(target: "t", Level::INFO, "dotted", %holder.point, ?holder.point.x, n = holder.point.y,);
        let _ = span!(target: "t", Level::INFO, "commas",
            map = std::collections::HashMap::<u8, u8>::new().len(),
            block = { let (a, b) = (1u8, 2u8); a + b },
            call = ?u8::max(3, 4),
        );
    });
    assert_eq!(cap.span("dotted").fields_text(), "holder.point=(3, 4) holder.point.x=3 n=4");
    assert_eq!(cap.span("commas").fields_text(), "map=0 block=3 call=4");
}

#[test]
fn flat_lists_take_every_name_form_too() {
    // Only `name = value` fields: keywords, raw identifiers, dotted names, `Empty`, no trailing comma.
    let cap = collector::capture(
        || span!(target: "t", Level::INFO, NAME, self = 1u8, r#type = 2u8, a.b = 3u8, later = ::wendle::field::Empty),
    );
    let span = cap.span("named_by_constant");
    assert_eq!(span.field_names(), ["self", "type", "a.b", "later"]);
    assert!(span.field("later").unwrap().is_empty());
}

#[test]
fn no_fields_with_and_without_trailing_comma() {
    let cap = collector::capture(|| {
        let _a = span!(target: "t", Level::INFO, "bare");
        let _b = span!(target: "t", Level::INFO, "comma",);
        let _c = span!(Level::INFO, "no_target");
    });
    for name in ["bare", "comma"] {
        assert!(cap.span(name).fields.is_empty());
        assert_eq!(cap.span(name).target, "t");
    }
    assert_eq!(cap.span("no_target").target, "fields");
}

#[test]
fn empty_fields_are_recorded_later_and_unknown_ones_appended() {
    let cap = collector::capture(|| {
        let span = span!(target: "t", Level::INFO, "job", id = 1u8, outcome = Empty, cost = Empty);
        span.record("outcome", "ok").record("extra", 'x');
        span.record("id", 2u8);
    });
    let job = cap.span("job");
    assert_eq!(
        job.fields,
        vec![("id", V::U64(2)), ("outcome", V::Str("ok".into())), ("cost", V::Empty), ("extra", V::Char('x'))]
    );
    assert_eq!(job.fields_text(), "id=2 outcome=ok extra=x");
}

#[test]
fn event_field_forms() {
    let x = vec![1u8];
    let e = std::io::Error::other("disk full");
    let cap = collector::capture(|| {
        event!(target: "t", Level::DEBUG, return = ?x);
        event!(target: "t", Level::INFO, return = %e);
        event!(target: "t", Level::ERROR, error = %e);
        event!(target: "t", Level::WARN, error = ?e.kind());
        event!(target: "t", Level::INFO, message = "two fields", n = x.len(), skipped = Empty);
        event!(target: "t", Level::INFO, %e, ?x, { KEY } = 1u8, a.b = true);
        event!(Level::TRACE, no_target = 1u8);
        event!(target: "t", Level::INFO);
    });
    let got: Vec<_> = cap.events().iter().map(|e| (e.level, e.target, e.fields_text())).collect();
    assert_eq!(
        got,
        [
            (Level::DEBUG, "t", "return=[1]".to_owned()),
            (Level::INFO, "t", "return=disk full".to_owned()),
            (Level::ERROR, "t", "error=disk full".to_owned()),
            (Level::WARN, "t", "error=Other".to_owned()),
            (Level::INFO, "t", "message=two fields n=1".to_owned()),
            (Level::INFO, "t", "e=disk full x=[1] computed.key=1 a.b=true".to_owned()),
            (Level::TRACE, "fields", "no_target=1".to_owned()),
            (Level::INFO, "t", String::new()),
        ]
    );
    assert_eq!(cap.events()[0].field("return"), Some(&V::Debug("[1]".into())));
    assert_eq!(cap.events()[2].field("error"), Some(&V::Display("disk full".into())));
}

#[test]
fn values_are_evaluated_only_when_the_level_is_enabled() {
    let calls = Cell::new(0);
    let costly = || {
        calls.set(calls.get() + 1);
        1u8
    };
    let _ = span!(target: "t", Level::ERROR, "s", a = costly(), b = ?costly());
    event!(target: "t", Level::ERROR, a = costly());
    assert_eq!(calls.get(), 0, "evaluated without a subscriber");

    let cap = collector::capture(|| {
        let _ = span!(target: "t", Level::ERROR, "s", a = costly(), b = ?costly());
        event!(target: "t", Level::ERROR, a = costly());
    });
    assert_eq!(calls.get(), 3);
    assert_eq!(cap.span("s").fields_text(), "a=1 b=1");
}

struct Celsius(f64);

impl AsValue for Celsius {
    fn as_value(&self) -> Value<'_> {
        Value::F64(self.0)
    }
}

#[test]
fn wrappers_and_user_values() {
    let temp = Celsius(21.5);
    let cap = collector::capture(|| {
        span!(target: "t", Level::INFO, "w", temp = temp, d = field::debug("q"), s = field::display('z'),
            args = format_args!("{}-{}", 1, 2))
    });
    let span = cap.span("w");
    assert_eq!(span.field("temp"), Some(&V::F64(21.5)));
    assert_eq!(span.field("d"), Some(&V::Debug("\"q\"".into())));
    assert_eq!(span.field("s"), Some(&V::Display("z".into())));
    assert_eq!(span.field("args"), Some(&V::Display("1-2".into())));
}

#[test]
fn sigils_take_unsized_values() {
    // `%*s` and `?*s` borrow a `str`: the general arms record it through the wrappers.
    let owned = String::from("name");
    let s: &str = &owned;
    let cap = collector::capture(|| {
        let _span = span!(target: "t", Level::INFO, "unsized", shown = %*s, quoted = ?*s);
        event!(target: "t", Level::INFO, shown = %*s, quoted = ?*s);
    });
    let span = cap.span("unsized");
    assert_eq!(span.field("shown").unwrap().to_string(), "name");
    assert_eq!(span.field("quoted").unwrap().to_string(), "\"name\"");
    let event = &cap.events()[0];
    assert_eq!(event.field("shown").unwrap().to_string(), "name");
    assert_eq!(event.field("quoted").unwrap().to_string(), "\"name\"");
}

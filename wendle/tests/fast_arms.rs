//! The macros take what `#[instrument]` writes through arms that match tokens alone; every
//! other form goes through the general arms. Each case here is written twice: once in those
//! tokens, and once with the level passed through a function, which only the general arms
//! take. Both must record the same.
#![deny(warnings)]

use std::cell::Cell;
use wendle::collector::{self, Collector, SpanRecord};
use wendle::{event, if_log_enabled, level_enabled, span, subscriber, Level, LevelFilter, Span};

const NET: &str = "net";
const NAME: &str = "named";
const VERBOSE: Level = Level::TRACE;

/// A level the token-only arms cannot take.
const fn same(level: Level) -> Level {
    level
}

mod levels {
    pub const LOUD: wendle::Level = wendle::Level::ERROR;
}

fn same_span(fast: &SpanRecord, general: &SpanRecord) {
    assert_eq!(
        (fast.name, fast.target, fast.level, &fast.fields, fast.parent),
        (general.name, general.target, general.level, &general.fields, general.parent),
        "{}",
        fast.name
    );
}

#[derive(Debug)]
struct Account {
    owner: &'static str,
}

impl Account {
    fn spans(&self, amount: u32) -> [Span; 2] {
        [
            span!(target: "bank", ::wendle::Level::INFO, "deposit", self = ::wendle::field::debug(&self), amount = amount,),
            span!(target: "bank", same(::wendle::Level::INFO), "deposit", self = ::wendle::field::debug(&self), amount = amount,),
        ]
    }
}

#[test]
fn spans_in_the_attributes_shapes_record_what_the_general_arms_record() {
    let (a, b, r#type) = (7u32, vec![1u8], "t");
    let cap = collector::capture(|| {
        let outer = span!(target: "t", Level::INFO, "outer");
        let _in_outer = outer.enter();
        let _ = [
            // Parameter fields, the trailing comma the attribute writes, and `module_path!()`.
            span!(target: module_path!(), ::wendle::Level::DEBUG, "params", a = a, b = ::wendle::field::debug(&b),),
            span!(target: module_path!(), same(::wendle::Level::DEBUG), "params", a = a, b = ::wendle::field::debug(&b),),
            // No trailing comma, a relative level path, a keyword as a binding's name.
            span!(target: "app", Level::WARN, "no_comma", a = a, r#type = r#type),
            span!(target: "app", same(Level::WARN), "no_comma", a = a, r#type = r#type),
            // No fields: a target and a name given by constants, a level constant.
            span!(target: NET, VERBOSE, NAME,),
            span!(target: NET, same(VERBOSE), NAME,),
            span!(target: NET, levels::LOUD, "bare"),
            span!(target: NET, same(levels::LOUD), "bare"),
            // Custom fields after the parameters: the token-only arm gives way part-way through.
            span!(target: "t", wendle::Level::DEBUG, "mixed", a = a, len = b.len(), c = %a, b = ::wendle::field::debug(&b),),
            span!(target: "t", same(wendle::Level::DEBUG), "mixed", a = a, len = b.len(), c = %a, b = ::wendle::field::debug(&b),),
            // Parents.
            span!(target: "t", parent: None, ::wendle::Level::INFO, "root", a = a,),
            span!(target: "t", parent: None, same(::wendle::Level::INFO), "root", a = a,),
            span!(target: "t", parent: None, ::wendle::Level::INFO, "root_bare",),
            span!(target: "t", parent: None, same(::wendle::Level::INFO), "root_bare",),
            span!(target: "t", parent: &outer, ::wendle::Level::INFO, "child", a = a,),
            span!(target: "t", parent: &outer, same(::wendle::Level::INFO), "child", a = a,),
            span!(target: "t", parent: Span::none(), ::wendle::Level::INFO, "orphan"),
            span!(target: "t", parent: Span::none(), same(::wendle::Level::INFO), "orphan"),
        ];
        let account = Account { owner: "ada" };
        let _ = account.spans(account.owner.len() as u32);
    });
    let spans = &cap.spans()[1..];
    assert_eq!(spans.len(), 20);
    for pair in spans.chunks(2) {
        same_span(&pair[0], &pair[1]);
    }
    let first = |name| cap.find_span(name).unwrap();
    let outer = first("outer").id;
    assert_eq!((first("params").target, first("params").level), (module_path!(), Level::DEBUG));
    assert_eq!(first("params").fields_text(), "a=7 b=[1]");
    assert_eq!(first("params").parent, Some(outer));
    assert_eq!((first("named").target, first("named").level), (NET, Level::TRACE));
    assert_eq!(first("bare").level, Level::ERROR);
    assert_eq!(first("mixed").fields_text(), "a=7 len=1 c=7 b=[1]");
    assert_eq!((first("root").parent, first("root_bare").parent, first("orphan").parent), (None, None, None));
    assert_eq!(first("child").parent, Some(outer));
    assert_eq!(first("deposit").fields_text(), "self=Account { owner: \"ada\" } amount=3");
    assert_eq!(first("no_comma").field_names(), ["a", "type"]);
}

#[test]
fn events_in_the_attributes_shapes_record_what_the_general_arms_record() {
    let (x, n) = (vec![1u8], 3u8);
    let e = std::fmt::Error;
    let cap = collector::capture(|| {
        event!(target: module_path!(), ::wendle::Level::INFO, return = ?x);
        event!(target: module_path!(), same(::wendle::Level::INFO), return = ?x);
        event!(target: "t", ::wendle::Level::DEBUG, return = %e);
        event!(target: "t", same(::wendle::Level::DEBUG), return = %e);
        event!(target: NET, ::wendle::Level::ERROR, error = %e);
        event!(target: NET, same(::wendle::Level::ERROR), error = %e);
        event!(target: NET, levels::LOUD, error = ?e,);
        event!(target: NET, same(levels::LOUD), error = ?e,);
        event!(target: "t", VERBOSE, return = n);
        event!(target: "t", same(VERBOSE), return = n);
    });
    let got: Vec<_> = cap.events().iter().map(|e| (e.target, e.level, e.fields.clone(), e.span)).collect();
    assert_eq!(got.len(), 10);
    for pair in got.chunks(2) {
        assert_eq!(pair[0], pair[1]);
    }
    let texts: Vec<_> = cap.events().iter().step_by(2).map(|e| e.fields_text()).collect();
    assert_eq!(
        texts,
        [
            "return=[1]",
            "return=an error occurred when formatting an argument",
            "error=an error occurred when formatting an argument",
            "error=Error",
            "return=3"
        ]
    );
    assert_eq!(cap.events()[0].target, module_path!());
}

#[test]
fn level_checks_in_the_attributes_shapes_agree_with_the_general_arms() {
    subscriber::with_default(Collector::new().with_max_level(LevelFilter::WARN), || {
        let fast = [
            level_enabled!(::wendle::Level::TRACE),
            level_enabled!(VERBOSE),
            level_enabled!(Level::WARN),
            level_enabled!(levels::LOUD,),
            if_log_enabled!(::wendle::Level::ERROR, { true } else { false }),
            if_log_enabled!(VERBOSE, { true } else { false }),
        ];
        let general = [
            level_enabled!(same(::wendle::Level::TRACE)),
            level_enabled!(same(VERBOSE)),
            level_enabled!(same(Level::WARN)),
            level_enabled!(same(levels::LOUD),),
            if_log_enabled!(same(::wendle::Level::ERROR), { true } else { false }),
            if_log_enabled!(same(VERBOSE), { true } else { false }),
        ];
        assert_eq!(fast, [false, false, true, true, false, false]);
        assert_eq!(fast, general);
    });
}

#[test]
fn a_parent_is_evaluated_only_when_the_level_is_enabled() {
    let calls = Cell::new(0);
    let parent = || {
        calls.set(calls.get() + 1);
        Span::none()
    };
    let a = 1u8;
    let _ = span!(target: "t", parent: parent(), ::wendle::Level::ERROR, "p", a = a,);
    assert_eq!(calls.get(), 0);
    let cap = collector::capture(|| span!(target: "t", parent: parent(), ::wendle::Level::ERROR, "p", a = a,));
    assert_eq!(calls.get(), 1);
    assert!(cap.span("p").is_root());
}

const LIMIT: u16 = 3;
static COUNT: u32 = 11;

/// A binding of each kind the token arms copy (primitives, references, constants) or borrow
/// (other owned values, a generic or unsized value behind a reference), and literal fields,
/// suffixed or not: each records what the general arms record, and nothing is moved.
#[test]
fn copied_borrowed_and_literal_values_record_what_the_general_arms_record() {
    use std::num::{NonZeroU8, Wrapping};
    use wendle::field::{AsValue, Empty};

    fn generic<S: AsValue + ?Sized, T: AsValue, C: Copy + AsValue>(behind: &S, owned: T, copy: C) -> [Span; 2] {
        [
            span!(target: "t", ::wendle::Level::INFO, "generic", behind = behind, owned = owned, copy = copy,),
            span!(target: "t", same(::wendle::Level::INFO), "generic", behind = behind, owned = owned, copy = copy,),
        ]
    }

    let cap = collector::capture(|| {
        let (small, negative, wide, float, flag, letter) = (7u8, -3i64, u128::MAX, 1.5f32, true, 'x');
        let (text, owned, nz, wrapped) = ("t", String::from("owned"), NonZeroU8::new(4).unwrap(), Wrapping(9u16));
        let (owned_ref, text_ref, boxed, none, empty) = (&owned, &text, Box::<str>::from("boxed"), None::<u8>, Empty);
        let mut counter = 5u32;
        let counter_ref = &mut counter;
        let _ = [
            span!(target: "t", ::wendle::Level::INFO, "bindings", small = small, negative = negative, wide = wide,
                float = float, flag = flag, letter = letter, text = text, owned = owned, nz = nz, wrapped = wrapped,
                owned_ref = owned_ref, text_ref = text_ref, counter_ref = counter_ref, boxed = boxed, none = none,
                empty = empty, limit = LIMIT, count = COUNT,),
            span!(target: "t", same(::wendle::Level::INFO), "bindings", small = small, negative = negative, wide = wide,
                float = float, flag = flag, letter = letter, text = text, owned = owned, nz = nz, wrapped = wrapped,
                owned_ref = owned_ref, text_ref = text_ref, counter_ref = counter_ref, boxed = boxed, none = none,
                empty = empty, limit = LIMIT, count = COUNT,),
            span!(target: "t", ::wendle::Level::INFO, "literals", i = 5, n = -5, f = 1.5, e = 1e3, b = false,
                c = 'c', s = "s", u = 7u8, w = 300u64, x = 1u128,),
            span!(target: "t", same(::wendle::Level::INFO), "literals", i = 5, n = -5, f = 1.5, e = 1e3, b = false,
                c = 'c', s = "s", u = 7u8, w = 300u64, x = 1u128,),
        ];
        *counter_ref += 1;
        let _ = generic("behind", owned, small);
        assert_eq!((text, boxed.len(), counter), ("t", 5, 6));
    });
    let spans = cap.spans();
    assert_eq!(spans.len(), 6);
    for pair in spans.chunks(2) {
        same_span(&pair[0], &pair[1]);
    }
    assert_eq!(
        spans[0].fields_text(),
        format!(
            "small=7 negative=-3 wide={} float=1.5 flag=true letter=x text=t owned=owned nz=4 wrapped=9 \
                 owned_ref=owned text_ref=t counter_ref=5 boxed=boxed limit=3 count=11",
            u128::MAX
        )
    );
    assert_eq!(spans[2].fields_text(), "i=5 n=-5 f=1.5 e=1000.0 b=false c=c s=s u=7 w=300 x=1");
    assert_eq!(spans[4].fields_text(), "behind=behind owned=owned copy=7");
}

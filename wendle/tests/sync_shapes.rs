//! Plain functions written out as `#[instrument]` expands them: no events (the body inlined in
//! a block), a return-value event, an error event, and both, with parents, causes, custom
//! fields and a user's level constant.
#![deny(warnings)]
// rustc does not report lints at tokens from another crate's macro; written out by hand, the
// empty `#[allow()]` before the body is reported as an attribute without effect.
#![allow(unused_attributes)]

use std::num::ParseIntError;
use wendle::collector::{self, OwnedValue};
use wendle::{Level, Span};

const VERBOSE: Level = Level::TRACE;

// #[instrument]
fn checked_half(n: u32) -> Option<u32> {
    {}
    #[allow(clippy::suspicious_else_formatting)]
    {
        let __wendle_attr_span;
        let __wendle_attr_guard;
        if ::wendle::level_enabled!(::wendle::Level::INFO)
            || ::wendle::if_log_enabled!(::wendle::Level::INFO, { true } else { false })
        {
            __wendle_attr_span = ::wendle::span!(target: module_path!(), ::wendle::Level::INFO, "checked_half", n = n,);
            __wendle_attr_guard = __wendle_attr_span.enter();
        }
        #[warn(clippy::suspicious_else_formatting)]
        {
            #[allow(
                clippy::diverging_sub_expression,
                clippy::let_unit_value,
                clippy::let_with_type_underscore,
                clippy::needless_return
            )]
            if false {
                let __wendle_attr_fake_return: Option<u32> = ::wendle::__fake_return();
                return __wendle_attr_fake_return;
            }
            #[allow()]
            {
                if n % 2 == 1 {
                    return None;
                }
                let half = n.checked_div(2)?;
                ::wendle::event!(target: module_path!(), ::wendle::Level::INFO, half = half);
                Some(half)
            }
        }
    }
}

// #[instrument]
fn tick() {
    {}
    #[allow(clippy::suspicious_else_formatting)]
    {
        let __wendle_attr_span;
        let __wendle_attr_guard;
        if ::wendle::level_enabled!(::wendle::Level::INFO)
            || ::wendle::if_log_enabled!(::wendle::Level::INFO, { true } else { false })
        {
            __wendle_attr_span = ::wendle::span!(target: module_path!(), ::wendle::Level::INFO, "tick",);
            __wendle_attr_guard = __wendle_attr_span.enter();
        }
        #[warn(clippy::suspicious_else_formatting)]
        {
            #[allow(
                clippy::diverging_sub_expression,
                clippy::let_unit_value,
                clippy::let_with_type_underscore,
                clippy::needless_return
            )]
            if false {
                let __wendle_attr_fake_return: () = ::wendle::__fake_return();
                return __wendle_attr_fake_return;
            }
            #[allow()]
            {}
        }
    }
}

#[derive(Debug)]
struct Account {
    owner: String,
    balance: i64,
}

impl Account {
    // #[instrument(name = "account.deposit", target = "bank", level = VERBOSE, skip(memo),
    //              fields(owner = %self.owner, memo.len = memo.len()), ret(Display))]
    fn deposit(&mut self, amount: i64, memo: &str) -> i64 {
        {}
        let __wendle_attr_span;
        let __wendle_attr_guard;
        if ::wendle::level_enabled!(VERBOSE) || ::wendle::if_log_enabled!(VERBOSE, { true } else { false }) {
            __wendle_attr_span = ::wendle::span!(target: "bank", VERBOSE, "account.deposit", self = ::wendle::field::debug(&self), amount = amount, owner = %self.owner, memo.len = memo.len());
            __wendle_attr_guard = __wendle_attr_span.enter();
        }
        #[allow(clippy::redundant_closure_call)]
        let x = ::wendle::__call_once(move || {
            #[allow(
                clippy::diverging_sub_expression,
                clippy::let_unit_value,
                clippy::let_with_type_underscore,
                clippy::needless_return
            )]
            if false {
                let __wendle_attr_fake_return: i64 = ::wendle::__fake_return();
                return __wendle_attr_fake_return;
            }
            #[allow()]
            {
                self.balance += amount;
                self.balance
            }
        });
        ::wendle::event!(target: "bank", VERBOSE, return = %x);
        x
    }
}

// #[instrument(err)]
fn parse(text: &str) -> Result<u8, ParseIntError> {
    {}
    let __wendle_attr_span;
    let __wendle_attr_guard;
    if ::wendle::level_enabled!(::wendle::Level::INFO)
        || ::wendle::if_log_enabled!(::wendle::Level::INFO, { true } else { false })
    {
        __wendle_attr_span = ::wendle::span!(target: module_path!(), ::wendle::Level::INFO, "parse", text = text,);
        __wendle_attr_guard = __wendle_attr_span.enter();
    }
    #[allow(clippy::redundant_closure_call)]
    match ::wendle::__call_once(move || {
        #[allow(
            clippy::diverging_sub_expression,
            clippy::let_unit_value,
            clippy::let_with_type_underscore,
            clippy::needless_return
        )]
        if false {
            let __wendle_attr_fake_return: Result<u8, ParseIntError> = ::wendle::__fake_return();
            return __wendle_attr_fake_return;
        }
        #[allow()]
        {
            let n: u8 = text.trim().parse()?;
            Ok(n)
        }
    }) {
        #[allow(clippy::unit_arg)]
        Ok(x) => Ok(x),
        Err(e) => {
            ::wendle::event!(target: module_path!(), ::wendle::Level::ERROR, error = %e);
            Err(e)
        }
    }
}

#[derive(Debug, PartialEq)]
enum Refusal {
    TooLarge(u64),
}

// #[instrument(level = "debug", parent = parent, follows_from = causes, err(Debug, level = "warn"), ret)]
fn reserve(parent: &Span, causes: &[Span], n: u64) -> Result<(), Refusal> {
    {}
    let __wendle_attr_span;
    let __wendle_attr_guard;
    if ::wendle::level_enabled!(::wendle::Level::DEBUG)
        || ::wendle::if_log_enabled!(::wendle::Level::DEBUG, { true } else { false })
    {
        __wendle_attr_span = ::wendle::span!(target: module_path!(), parent: parent, ::wendle::Level::DEBUG, "reserve", parent = ::wendle::field::debug(&parent), causes = ::wendle::field::debug(&causes), n = n,);
        for cause in ::wendle::__causes(causes) {
            __wendle_attr_span.follows_from(cause);
        }
        __wendle_attr_guard = __wendle_attr_span.enter();
    }
    #[allow(clippy::redundant_closure_call)]
    match ::wendle::__call_once(move || {
        #[allow(
            clippy::diverging_sub_expression,
            clippy::let_unit_value,
            clippy::let_with_type_underscore,
            clippy::needless_return
        )]
        if false {
            let __wendle_attr_fake_return: Result<(), Refusal> = ::wendle::__fake_return();
            return __wendle_attr_fake_return;
        }
        #[allow()]
        {
            if n > 10 {
                return Err(Refusal::TooLarge(n));
            }
            Ok(())
        }
    }) {
        #[allow(clippy::unit_arg)]
        Ok(x) => {
            ::wendle::event!(target: module_path!(), ::wendle::Level::DEBUG, return = ?x);
            Ok(x)
        }
        Err(e) => {
            ::wendle::event!(target: module_path!(), ::wendle::Level::WARN, error = ?e);
            Err(e)
        }
    }
}

#[test]
fn inlined_body_keeps_its_early_returns_and_question_marks() {
    let cases: [(u32, Option<u32>, &str); 3] = [
        (8, Some(4), "checked_half [INFO sync_shapes] n=8\n  event [INFO sync_shapes] half=4\n"),
        (7, None, "checked_half [INFO sync_shapes] n=7\n"),
        (0, Some(0), "checked_half [INFO sync_shapes] n=0\n  event [INFO sync_shapes] half=0\n"),
    ];
    for (n, expected, tree) in cases {
        let (got, cap) = collector::capture_with(|| checked_half(n));
        assert_eq!(got, expected, "n = {n}");
        assert_eq!(cap.tree(), tree, "n = {n}");
        let span = cap.span("checked_half");
        assert_eq!((span.enters, span.exits, span.closed), (1, 1, true), "n = {n}");
    }
}

#[test]
fn a_function_without_parameters_has_a_span_without_fields() {
    let cap = collector::capture(tick);
    let span = cap.span("tick");
    assert!(span.fields.is_empty());
    assert_eq!(span.level, Level::INFO);
    assert!(cap.events().is_empty());
}

#[test]
fn method_with_custom_name_target_level_fields_and_display_return() {
    let mut account = Account { owner: "ann".into(), balance: 5 };
    let (balance, cap) = collector::capture_with(|| account.deposit(10, "salary"));
    assert_eq!(balance, 15);

    let span = cap.span("account.deposit");
    assert_eq!((span.target, span.level), ("bank", Level::TRACE));
    assert_eq!(span.field_names(), ["self", "amount", "owner", "memo.len"]);
    assert_eq!(span.field("self"), Some(&OwnedValue::Debug(r#"Account { owner: "ann", balance: 5 }"#.into())));
    assert_eq!(span.field("amount"), Some(&OwnedValue::I64(10)));
    assert_eq!(span.field("owner"), Some(&OwnedValue::Display("ann".into())));
    assert_eq!(span.field("memo.len"), Some(&OwnedValue::U64(6)));

    let [event] = cap.events() else { panic!("{}", cap.tree()) };
    assert_eq!((event.level, event.target, event.span), (Level::TRACE, "bank", Some(span.id)));
    assert_eq!(event.field("return"), Some(&OwnedValue::Display("15".into())));
}

#[test]
fn error_event_only_for_errors_at_error_level() {
    let cap = collector::capture(|| parse(" 42 "));
    assert_eq!(cap.span("parse").field("text"), Some(&OwnedValue::Str(" 42 ".into())));
    assert!(cap.events().is_empty(), "{}", cap.tree());

    let (result, cap) = collector::capture_with(|| parse("300"));
    assert!(result.is_err());
    let span = cap.span("parse");
    assert_eq!(span.level, Level::INFO);
    let [event] = cap.events() else { panic!("{}", cap.tree()) };
    assert_eq!(event.level, Level::ERROR);
    assert_eq!(event.span, Some(span.id));
    assert_eq!(event.field("error"), Some(&OwnedValue::Display("number too large to fit in target type".into())));
}

#[test]
fn both_events_explicit_parent_and_causes() {
    let cap = collector::capture(|| {
        let parent = wendle::span!(target: "jobs", Level::INFO, "batch");
        let causes = vec![
            wendle::span!(target: "jobs", Level::INFO, "request", id = 1u8),
            wendle::span!(target: "jobs", Level::INFO, "request", id = 2u8),
        ];
        let unrelated = wendle::span!(target: "jobs", Level::INFO, "unrelated");
        let _inside = unrelated.enter();
        assert_eq!(reserve(&parent, &causes, 3), Ok(()));
        assert_eq!(reserve(&parent, &causes, 30), Err(Refusal::TooLarge(30)));
    });
    let batch = cap.span("batch");
    let requests: Vec<_> = cap.spans_named("request").iter().map(|s| s.id).collect();
    let reserves = cap.spans_named("reserve");
    assert_eq!(reserves.len(), 2);
    for span in &reserves {
        assert_eq!(span.parent, Some(batch.id), "the explicit parent wins over the entered span");
        assert_eq!(span.follows_from, requests);
        assert_eq!(span.level, Level::DEBUG);
    }
    assert_eq!(reserves[0].field("n"), Some(&OwnedValue::U64(3)));

    let ok = cap.events_in(reserves[0]);
    assert_eq!(ok.len(), 1);
    assert_eq!((ok[0].level, ok[0].fields_text()), (Level::DEBUG, "return=()".to_owned()));
    let err = cap.events_in(reserves[1]);
    assert_eq!(err.len(), 1);
    assert_eq!((err[0].level, err[0].fields_text()), (Level::WARN, "error=TooLarge(30)".to_owned()));
}

#[test]
fn disabled_prelude_leaves_span_and_guard_unset() {
    // No subscriber: the function runs, its body included, and nothing is created.
    assert_eq!(checked_half(6), Some(3));
    assert_eq!(parse("x").map_err(|e| e.to_string()), Err("invalid digit found in string".to_owned()));
    let mut account = Account { owner: "bo".into(), balance: 0 };
    assert_eq!(account.deposit(1, ""), 1);
}

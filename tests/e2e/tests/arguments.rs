//! The span-shaping arguments, each in every form it is written in: `name`, `target`,
//! `level`, `parent`, `follows_from`, `skip` and `skip_all`.
#![deny(warnings)]

use wendle::collector::{self, Capture, Collector, OwnedValue};
use wendle::{instrument, span, Id, Level, LevelFilter, Span};

const SPAN_NAME: &str = "named by a constant";
const NET: &str = "net::tcp";
const VERBOSE: Level = Level::TRACE;

mod levels {
    pub const LOUD: wendle::Level = wendle::Level::ERROR;
}

#[instrument(name = "renamed")]
fn by_name() {}

#[instrument("bare literal")]
fn by_bare_literal() {}

#[instrument(name = SPAN_NAME)]
fn by_const_name() {}

#[instrument(name = r"raw\name")]
fn by_raw_name() {}

#[instrument(target = "custom::target", ret)]
fn by_target() -> u8 {
    1
}

#[instrument(target = NET, err)]
fn by_const_target() -> Result<(), &'static str> {
    Err("refused")
}

#[test]
fn name_and_target_forms() {
    let cap = collector::capture(|| {
        by_name();
        by_bare_literal();
        by_const_name();
        by_raw_name();
        by_target();
        let _ = by_const_target();
    });
    let names: Vec<&str> = cap.spans().iter().map(|s| s.name).collect();
    assert_eq!(names, ["renamed", "bare literal", SPAN_NAME, "raw\\name", "by_target", "by_const_target"]);
    // The events of `ret` and `err` carry the span's target.
    let span = cap.span("by_target");
    assert_eq!(span.target, "custom::target");
    assert_eq!(cap.events_in(span)[0].target, "custom::target");
    let span = cap.span("by_const_target");
    assert_eq!(span.target, NET);
    assert_eq!(cap.events_in(span)[0].target, NET);
    assert_eq!(cap.span("renamed").target, module_path!());
}

#[instrument(level = "trace")]
fn lower_trace() {}
#[instrument(level = "DEBUG")]
fn upper_debug() {}
#[instrument(level = "Info")]
fn mixed_info() {}
#[instrument(level = r"wArN")]
fn raw_warn() {}
#[instrument(level = "error")]
fn lower_error() {}
#[instrument(level = 1)]
fn one() {}
#[instrument(level = 2)]
fn two() {}
#[instrument(level = 0x3)]
fn hex_three() {}
#[instrument(level = 4u8)]
fn suffixed_four() {}
#[instrument(level = 5)]
fn five() {}
#[instrument(level = VERBOSE)]
fn user_const() {}
#[instrument(level = levels::LOUD)]
fn user_const_path() {}
#[instrument(level = Level::WARN)]
fn runtime_const() {}
#[instrument]
fn default_level() {}

#[test]
fn level_forms() {
    let cap = collector::capture(|| {
        lower_trace();
        upper_debug();
        mixed_info();
        raw_warn();
        lower_error();
        one();
        two();
        hex_three();
        suffixed_four();
        five();
        user_const();
        user_const_path();
        runtime_const();
        default_level();
    });
    let table = [
        ("lower_trace", Level::TRACE),
        ("upper_debug", Level::DEBUG),
        ("mixed_info", Level::INFO),
        ("raw_warn", Level::WARN),
        ("lower_error", Level::ERROR),
        ("one", Level::TRACE),
        ("two", Level::DEBUG),
        ("hex_three", Level::INFO),
        ("suffixed_four", Level::WARN),
        ("five", Level::ERROR),
        ("user_const", Level::TRACE),
        ("user_const_path", Level::ERROR),
        ("runtime_const", Level::WARN),
        ("default_level", Level::INFO),
    ];
    for (name, level) in table {
        assert_eq!(cap.span(name).level, level, "{name}");
    }
}

#[test]
fn a_filtered_out_level_makes_no_span_but_the_body_still_runs() {
    let collector = Collector::new().with_max_level(LevelFilter::INFO);
    let ran = wendle::subscriber::with_default(collector.clone(), || {
        lower_trace();
        upper_debug();
        mixed_info();
        hex_three_returning()
    });
    assert_eq!(ran, 3);
    let names: Vec<&str> = collector.snapshot().spans().iter().map(|s| s.name).collect();
    assert_eq!(names, ["mixed_info"]);
}

#[instrument(level = "debug", ret)]
fn hex_three_returning() -> u8 {
    3
}

#[instrument(parent = parent)]
fn under(parent: &Span) {}

#[instrument(parent = None)]
fn orphan() {}

#[instrument(parent = parent_id, skip(parent_id))]
fn under_id(parent_id: Option<Id>) {}

#[instrument]
fn contextual() {}

struct Connection {
    span: Span,
}

impl Connection {
    #[instrument(parent = &self.span, skip(self))]
    fn send(&self, bytes: usize) {}
}

#[test]
fn parent_forms() {
    let cap = collector::capture(|| {
        let chosen = span!(target: "t", Level::INFO, "chosen");
        let current = span!(target: "t", Level::INFO, "current");
        let _entered = current.enter();
        under(&chosen);
        orphan();
        under_id(chosen.id());
        under_id(None);
        contextual();
        let conn = Connection { span: span!(target: "t", parent: None, Level::INFO, "connection") };
        conn.send(3);
    });
    let chosen = cap.span("chosen").id;
    let current = cap.span("current").id;
    assert_eq!(cap.span("under").parent, Some(chosen));
    // The parameter named in `parent` is still recorded, through `Debug`.
    assert!(matches!(cap.span("under").field("parent"), Some(OwnedValue::Debug(_))));
    assert!(cap.span("orphan").is_root());
    let by_id = cap.spans_named("under_id");
    assert_eq!(by_id[0].parent, Some(chosen));
    assert!(by_id[1].is_root());
    assert_eq!(cap.span("contextual").parent, Some(current));
    assert_eq!(cap.span("send").parent, Some(cap.span("connection").id));
    assert_eq!(cap.span("send").fields_text(), "bytes=3");
}

#[instrument(follows_from = [a.id(), b.id()])]
fn after_array(a: &Span, b: &Span) {}

// An `Option` of causes, looped over without a lint.
#[instrument(follows_from = cause)]
fn after_option(cause: Option<&Span>) {}

#[instrument(follows_from = causes.clone(), skip(causes))]
fn after_vec(causes: Vec<Id>) {}

#[instrument(follows_from = causes, skip_all)]
async fn after_async(causes: &[Id]) {}

fn causes_of(cap: &Capture, name: &str) -> Vec<&'static str> {
    cap.spans_named(name)
        .iter()
        .map(|s| s.follows_from.iter().map(|id| cap.get(*id).unwrap().name).collect::<Vec<_>>().join(","))
        .map(|s| &*Box::leak(s.into_boxed_str()))
        .collect()
}

#[test]
fn follows_from_forms() {
    let cap = collector::capture(|| {
        let a = span!(target: "t", Level::INFO, "a");
        let b = span!(target: "t", Level::INFO, "b");
        after_array(&a, &b);
        after_option(Some(&b));
        after_option(None);
        after_vec(vec![b.id().unwrap(), a.id().unwrap()]);
        wendle::testing::block_on(after_async(&[a.id().unwrap()]));
    });
    assert_eq!(causes_of(&cap, "after_array"), ["a,b"]);
    assert_eq!(causes_of(&cap, "after_option"), ["b", ""]);
    assert_eq!(causes_of(&cap, "after_vec"), ["b,a"]);
    assert_eq!(causes_of(&cap, "after_async"), ["a"]);
    // A cause is not a parent.
    assert!(cap.span("after_array").is_root());
}

#[derive(Debug)]
struct Secret;

#[instrument(skip(password))]
fn login(user: &str, password: &str) {
    let _ = password;
}

#[instrument(skip(a, b), fields(kept = a + b))]
fn skip_two(a: u8, b: u8, c: u8) {}

#[instrument(skip_all)]
fn skip_everything(a: u8, b: Secret) {
    let _ = (a, b);
}

#[instrument(skip_all, fields(sum = a + b))]
fn skip_all_keeps_custom(a: u8, b: u8) {}

#[instrument(skip())]
fn empty_skip(a: u8) {}

struct Vault;

impl Vault {
    #[instrument(skip(self))]
    fn open(&self, code: u16) {}
}

#[test]
fn skip_and_skip_all() {
    let cap = collector::capture(|| {
        login("ann", "hunter2");
        skip_two(1, 2, 3);
        skip_everything(1, Secret);
        skip_all_keeps_custom(1, 2);
        empty_skip(9);
        Vault.open(1234);
    });
    let table: [(&str, &[&str]); 6] = [
        ("login", &["user"]),
        ("skip_two", &["c", "kept"]),
        ("skip_everything", &[]),
        ("skip_all_keeps_custom", &["sum"]),
        ("empty_skip", &["a"]),
        ("open", &["code"]),
    ];
    for (name, fields) in table {
        assert_eq!(cap.span(name).field_names(), fields, "{name}");
    }
    assert_eq!(cap.span("skip_two").field("kept"), Some(&OwnedValue::U64(3)));
}

//! Filters by target on the global subscriber, whose decision is cached per target, and
//! `WENDLE_LEVEL` as `fmt::init` reads it, typos included (in a child process, whose stderr
//! the test reads).
#![deny(warnings)]

use std::process::Command;
use std::sync::OnceLock;
use wendle::collector::Collector;
use wendle::{event, instrument, level_enabled, span, Level};

#[instrument(level = "trace", target = "app::db::pool")]
fn checkout() {}

#[instrument(level = "debug", target = "app::http")]
fn request() {}

/// One callsite whose target changes from call to call.
fn at(target: &'static str, level: Level) -> bool {
    !span!(target: target, level, "varying").is_disabled()
}

/// The global subscriber that the tests share, installed by the first to run.
fn global() -> Collector {
    static GLOBAL: OnceLock<Collector> = OnceLock::new();
    GLOBAL
        .get_or_init(|| {
            let collector = Collector::new().with_filter("warn,app::db=trace,app::db::noisy=off".parse().unwrap());
            wendle::subscriber::set_global(collector.clone()).unwrap();
            collector
        })
        .clone()
}

#[test]
fn directives_decide_per_target_and_callsites_remember_rightly() {
    let collector = global();
    assert!(level_enabled!(Level::TRACE), "some target wants trace");

    for _ in 0..3 {
        checkout();
        request();
        event!(target: "app::db::noisy", Level::ERROR, dropped = true);
        event!(target: "app::http", Level::WARN, kept = true);
    }
    let cap = collector.snapshot();
    assert_eq!(cap.spans_named("checkout").len(), 3);
    assert!(cap.find_span("request").is_none());
    assert_eq!(cap.events().len(), 3);
    assert!(cap.events().iter().all(|e| e.target == "app::http"));

    // (target, level, recorded), from one callsite; the second round reads what the first
    // cached. `app::db` as a slice of a longer literal has that literal's address.
    const NOISY: &str = "app::db::noisy";
    let cases = [
        ("app::db", Level::TRACE, true),
        ("app::dbx", Level::TRACE, false),
        ("app::db", Level::DEBUG, true),
        (NOISY, Level::ERROR, false),
        (&NOISY[..7], Level::TRACE, true),
        (NOISY, Level::ERROR, false),
        ("other", Level::WARN, true),
        ("other", Level::INFO, false),
        ("app::db", Level::TRACE, true),
    ];
    for _ in 0..2 {
        for (target, level, recorded) in cases {
            assert_eq!(at(target, level), recorded, "{target} at {level}");
        }
    }
}

#[test]
fn more_targets_than_the_cache_holds_are_each_decided_by_the_filter() {
    global();
    // Targets of one length, so that a slot read for the wrong target would pass the check of
    // the length and give a wrong answer.
    let targets: Vec<(&'static str, bool)> = (0..3000)
        .map(|i| match i % 3 {
            0 => (format!("app::db::{i:05}"), true),
            1 => (format!("app::dx::{i:05}"), false),
            _ => (format!("app::db::noisy::{i:05}"), false),
        })
        .map(|(t, trace)| (&*Box::leak(t.into_boxed_str()), trace))
        .collect();
    for _ in 0..2 {
        for &(target, trace) in &targets {
            assert_eq!(at(target, Level::TRACE), trace, "{target} at TRACE");
            assert_eq!(at(target, Level::ERROR), !target.starts_with("app::db::noisy"), "{target} at ERROR");
        }
    }
}

#[test]
fn wendle_level_typos_are_reported_once_and_the_rest_applies() {
    if std::env::var_os("WENDLE_FILTER_CHILD").is_some() {
        wendle::fmt::init();
        span!(target: "app::db", Level::DEBUG, "query").in_scope(|| ());
        span!(target: "app::http", Level::DEBUG, "hidden").in_scope(|| ());
        span!(target: "app::http", Level::WARN, "shown").in_scope(|| ());
        return;
    }
    let out = Command::new(std::env::current_exe().unwrap())
        .args([
            "--exact",
            "wendle_level_typos_are_reported_once_and_the_rest_applies",
            "--nocapture",
            "--test-threads=1",
        ])
        .env("WENDLE_FILTER_CHILD", "1")
        .env("WENDLE_LEVEL", "wran, app::db=debug,app=tarce,warn")
        .env("NO_COLOR", "1")
        .output()
        .unwrap();
    let stderr = String::from_utf8_lossy(&out.stderr);
    assert!(out.status.success(), "{stderr}");
    let reports: Vec<_> = stderr.lines().filter(|l| l.starts_with("wendle: WENDLE_LEVEL: ignoring")).collect();
    assert_eq!(
        reports,
        [
            "wendle: WENDLE_LEVEL: ignoring `wran`: expected a level (`trace`, `debug`, `info`, `warn`, `error` or `off`) or `target=level`",
            "wendle: WENDLE_LEVEL: ignoring `app=tarce`: expected a level after `=` (`trace`, `debug`, `info`, `warn`, `error` or `off`)",
        ]
    );
    assert!(stderr.contains("DEBUG -> query  app::db"), "{stderr}");
    assert!(stderr.contains(" WARN -> shown  app::http"), "{stderr}");
    assert!(!stderr.contains("hidden"), "{stderr}");
}

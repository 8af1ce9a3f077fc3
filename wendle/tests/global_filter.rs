//! Filters by target on the global subscriber, where each callsite caches its decision, and
//! `WENDLE_LEVEL` as `fmt::init` reads it, typos included (in a child process, whose stderr
//! the test reads).
#![deny(warnings)]

use std::process::Command;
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

#[test]
fn directives_decide_per_target_and_callsites_remember_rightly() {
    let filter = "warn,app::db=trace,app::db::noisy=off".parse().unwrap();
    let collector = Collector::new().with_filter(filter);
    wendle::subscriber::set_global(collector.clone()).unwrap();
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

    // (target, level, recorded): the callsite caches its first target and asks for the others.
    let cases = [
        ("app::db", Level::TRACE, true),
        ("app::dbx", Level::TRACE, false),
        ("app::db", Level::DEBUG, true),
        ("app::db::noisy", Level::ERROR, false),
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

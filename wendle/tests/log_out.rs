//! Spans and events sent to a `log` logger of the program's own while no wendle subscriber is
//! installed: a logger that panics on one record loses that record and no later one.
#![cfg(feature = "log")]

use std::panic::{catch_unwind, AssertUnwindSafe};
use std::sync::Mutex;
use wendle::{info, info_span, warn};

/// Keeps every record's level, target and text; panics on a text containing "boom".
struct Lines(Mutex<Vec<String>>);

impl log::Log for Lines {
    fn enabled(&self, _: &log::Metadata<'_>) -> bool {
        true
    }
    fn log(&self, record: &log::Record<'_>) {
        let text = record.args().to_string();
        if text.contains("boom") {
            panic!("the logger panics");
        }
        self.0.lock().unwrap().push(format!("{} {} {text}", record.level(), record.target()));
    }
    fn flush(&self) {}
}

static LINES: Lines = Lines(Mutex::new(Vec::new()));

#[test]
fn a_logger_that_panics_on_one_record_gets_the_next_ones() {
    log::set_logger(&LINES).unwrap();
    log::set_max_level(log::LevelFilter::Trace);
    info!(target: "app", "before");
    assert!(catch_unwind(AssertUnwindSafe(|| warn!(target: "app", "boom"))).is_err());
    info_span!(target: "app", "after", n = 1).in_scope(|| info!(target: "app", "inside"));
    assert_eq!(
        *LINES.0.lock().unwrap(),
        ["INFO app before", "INFO app -> after n=1", "INFO app inside", "INFO app <- after"]
    );
}

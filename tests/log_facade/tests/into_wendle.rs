//! A library that logs through `log` (globset logs the glob set it built, at debug), seen in
//! wendle's readable and JSON outputs under the span that called it, each output filtered on
//! its own.

use std::io::{self, Write};
use std::sync::{Arc, Mutex};
use wendle::fmt::FmtSubscriber;
use wendle::json::JsonSubscriber;
use wendle::{instrument, subscriber};

#[derive(Clone, Default)]
struct Buffer(Arc<Mutex<Vec<u8>>>);

impl Write for Buffer {
    fn write(&mut self, b: &[u8]) -> io::Result<usize> {
        self.0.lock().unwrap().extend_from_slice(b);
        Ok(b.len())
    }
    fn flush(&mut self) -> io::Result<()> {
        Ok(())
    }
}

impl Buffer {
    fn text(&self) -> String {
        String::from_utf8(self.0.lock().unwrap().clone()).unwrap()
    }
}

#[instrument]
fn load_rules(patterns: &[&str]) -> usize {
    let mut set = globset::GlobSetBuilder::new();
    for p in patterns {
        set.add(globset::Glob::new(p).unwrap());
    }
    set.build().unwrap().len()
}

#[test]
fn records_of_a_library_appear_in_each_output_that_wants_them_under_the_right_span() {
    let (readable, json) = (Buffer::default(), Buffer::default());
    let stack = subscriber::stack()
        .with(
            FmtSubscriber::new()
                .with_writer(readable.clone())
                .with_span_times(false)
                .with_filter("info,globset=debug".parse().unwrap()),
        )
        .with(JsonSubscriber::new(json.clone()).with_filter("debug".parse().unwrap()));
    subscriber::set_global(stack).unwrap();
    wendle::log::init().unwrap();
    assert_eq!(log::max_level(), log::LevelFilter::Debug, "log lets through what a wendle output wants");

    // Installed twice, or over another logger: an error, and the first logger stays.
    assert!(wendle::log::init().is_err());
    assert!(env_logger::Builder::new().try_init().is_err());

    assert_eq!(load_rules(&["*.rs", "src/**"]), 2);
    log::info!(target: "app", "done with {} rules", 2);
    log::debug!(target: "app", "for the JSON file only");
    log::trace!(target: "app", "for nobody");

    let json = json.text();
    let built = json.lines().find(|l| l.contains(r#""target":"globset""#)).unwrap_or_else(|| panic!("{json}"));
    assert!(built.contains(r#""level":"DEBUG""#), "{built}");
    assert!(built.contains(r#""message":"built glob set;"#), "{built}");
    assert!(built.contains(r#""log.module_path":"globset""#) && built.contains(r#""log.line":"#), "{built}");
    assert!(built.contains(r#""span":"load_rules""#), "{built}");
    assert!(json.contains("for the JSON file only") && !json.contains("for nobody"), "{json}");

    // The readable output: globset's record indented under the span it happened in, the app's
    // info record, and nothing below info from the app.
    let readable: Vec<&str> = readable.text().leak().lines().collect();
    let at = readable.iter().position(|l| l.contains("-> load_rules")).unwrap_or_else(|| panic!("{readable:?}"));
    assert!(readable[at + 1].starts_with("DEBUG    built glob set;"), "{readable:?}");
    assert!(readable[at + 1].ends_with("  globset"), "{readable:?}");
    assert!(readable[at + 2].starts_with(" INFO <- load_rules"), "{readable:?}");
    assert!(readable[at + 3].starts_with(" INFO done with 2 rules log.module_path=into_wendle"), "{readable:?}");
    assert_eq!(readable.len(), at + 4, "{readable:?}");
}

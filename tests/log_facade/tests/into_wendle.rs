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
                .with_filter("info".parse().unwrap()),
        )
        .with(JsonSubscriber::new(json.clone()).with_filter("info,globset=debug".parse().unwrap()));
    subscriber::set_global(stack).unwrap();
    wendle::log::init().unwrap();
    assert_eq!(log::max_level(), log::LevelFilter::Debug, "log lets through what a wendle output wants");

    // Installed twice, or over another logger: an error, and the first logger stays.
    assert!(wendle::log::init().is_err());
    assert!(env_logger::Builder::new().try_init().is_err());

    assert_eq!(load_rules(&["*.rs", "src/**"]), 2);
    log::info!(target: "app", "done with {} rules", 2);

    let json = json.text();
    let built = json.lines().find(|l| l.contains(r#""target":"globset""#)).unwrap_or_else(|| panic!("{json}"));
    assert!(built.contains(r#""level":"DEBUG""#), "{built}");
    assert!(built.contains(r#""message":"built glob set;"#), "{built}");
    assert!(built.contains(r#""log.module_path":"globset""#) && built.contains(r#""log.line":"#), "{built}");
    assert!(built.contains(r#""span":"load_rules""#), "{built}");
    // The readable output is at info: globset's debug record is not there, the app's is.
    let readable = readable.text();
    assert!(!readable.contains("glob set"), "{readable}");
    assert!(readable.contains(" INFO done with 2 rules log.module_path=into_wendle"), "{readable}");
}

//! The global subscriber: installed once, seen by every thread, filtered by level, and put
//! behind a thread's scoped subscriber while one is installed. One test, since it is global.
#![deny(warnings)]

use wendle::collector::Collector;
use wendle::{event, level_enabled, span, subscriber, Level, LevelFilter};

#[test]
fn global_subscriber() {
    assert!(!level_enabled!(Level::ERROR));
    let global = Collector::new().with_max_level(LevelFilter::INFO);
    subscriber::set_global(global.clone()).unwrap();
    assert!(subscriber::set_global(Collector::new()).is_err());

    assert!(level_enabled!(Level::INFO));
    assert!(!level_enabled!(Level::DEBUG));
    std::thread::spawn(|| {
        let s = span!(target: "t", Level::WARN, "from_thread");
        let _g = s.enter();
        let _ = span!(target: "t", Level::DEBUG, "too_verbose");
        event!(target: "t", Level::INFO, n = 1u8);
    })
    .join()
    .unwrap();

    let scoped = Collector::new();
    subscriber::with_default(scoped.clone(), || {
        assert!(level_enabled!(Level::TRACE));
        let _ = span!(target: "t", Level::TRACE, "scoped_only");
    });
    assert!(!level_enabled!(Level::DEBUG));
    let _ = span!(target: "t", Level::ERROR, "after_scope");

    let cap = global.snapshot();
    assert_eq!(cap.spans().iter().map(|s| s.name).collect::<Vec<_>>(), ["from_thread", "after_scope"]);
    assert_eq!(cap.events()[0].span, Some(cap.span("from_thread").id));
    assert_eq!(scoped.snapshot().spans().len(), 1);
}

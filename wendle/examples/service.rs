//! The README's service set-up: readable lines on stderr, JSON lines to a file, and `log`
//! records from libraries in both. `cargo run -p wendle --example service`.

use wendle::{filter::Filter, fmt::FmtSubscriber, json::JsonSubscriber, subscriber};

fn main() -> std::io::Result<()> {
    let path = std::env::temp_dir().join("wendle-service-example.jsonl");
    let json = JsonSubscriber::create(&path)?.with_filter("debug".parse().unwrap());
    let flush = json.sink().clone(); // flush it at the end: a global subscriber is never dropped
    let readable = FmtSubscriber::new().with_filter(Filter::from_env("WENDLE_LEVEL"));
    subscriber::set_global(subscriber::stack().with(readable).with(json)).unwrap();
    wendle::log::init().unwrap(); // `log::info!` from libraries becomes events in the current span
    wendle::info!(port = 8080, "listening");
    wendle::info_span!("request", id = 1).in_scope(|| log::warn!("a library's record, inside the request"));
    flush.flush()
}

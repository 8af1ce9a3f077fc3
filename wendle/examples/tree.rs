//! The default output: `WENDLE_LEVEL=debug cargo run -p wendle --example tree`.

use wendle::{event, field, span, Instrument, Level};

fn load(user: &str) -> Result<u32, String> {
    let span = span!(Level::DEBUG, "load", user, rows = field::Empty);
    let _guard = span.enter();
    if user.is_empty() {
        let e = String::from("no user");
        event!(Level::ERROR, error = %e);
        return Err(e);
    }
    span.record("rows", 3u32);
    event!(Level::DEBUG, message = "cache miss", key = user);
    Ok(3)
}

fn main() {
    wendle::fmt::init();
    let request = span!(Level::INFO, "handle_request", id = 7u32, path = "/users/ann");
    let _guard = request.enter();
    let rows = load("ann");
    event!(Level::INFO, return = ?rows);
    let _ = load("");
    let work = async {
        event!(Level::WARN, slow = true, millis = 250u64);
    };
    wendle::testing::block_on(work.instrument(span!(Level::INFO, "background")));
}

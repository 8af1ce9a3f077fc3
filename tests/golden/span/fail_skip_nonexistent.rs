#[instrument(skip(a, nonexistent))]
fn f(a: u8) {}

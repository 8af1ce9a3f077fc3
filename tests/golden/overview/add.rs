#[instrument(level = "debug", ret)]
fn add(a: u32, b: u32) -> u32 { a + b }

#[instrument(fields(a = 1, b.len = 2, c.c = 3, { KEY } = 4, d))]
fn f(a: u8, b: &str, c: u8, d: u8, e: u8) {}

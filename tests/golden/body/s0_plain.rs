#[instrument]
fn f(a: u8) { let _ = a; }

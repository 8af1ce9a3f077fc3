#[instrument]
fn f() { let a = 1; * }

#[instrument(name = "a", name = "b")]
fn f() {}

#[instrument(foo = 1, a::b)]
fn f() {}

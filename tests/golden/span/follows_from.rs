#[instrument("work", follows_from = [a, b], level = 2)]
fn f(a: Id, b: Id) {}

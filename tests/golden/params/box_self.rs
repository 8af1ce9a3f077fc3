#[instrument]
fn f(self: Box<Self>) {}

#[instrument]
fn f();

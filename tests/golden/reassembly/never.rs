#[instrument]
fn f() -> ! { loop {} }

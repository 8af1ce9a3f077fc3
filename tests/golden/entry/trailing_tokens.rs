#[instrument]
fn f() {} extra

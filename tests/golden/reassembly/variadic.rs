#[instrument]
unsafe extern "C" fn f(n: i32, args: ...) {}

#[instrument(skip_all, fields(n = 1))]
async fn f(#[cfg(unix)] a: u8, #[cfg(not(unix))] b: u8) {}

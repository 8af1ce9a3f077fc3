#[instrument(ret)]
async fn f(#[cfg(unix)] a: &str, #[cfg(not(unix))] (b, c): (u8, u8)) -> usize {
    0
}

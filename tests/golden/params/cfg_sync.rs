#[instrument(skip(c), fields(d = 1))]
fn f(#[cfg(unix)] a: u32, #[cfg(not(unix))] b: Vec<u8>, c: u8, #[cfg(unix)] d: u8, #[cfg_attr(test, allow(unused))] e: u8) {}

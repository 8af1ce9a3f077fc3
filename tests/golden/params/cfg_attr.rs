#[instrument]
fn f(
    #[cfg_attr(feature = "x", cfg(test), allow(unused))] a: u8,
    #[cfg_attr(p, cfg_attr(q, cfg(r), allow(x)), inline)] b: u8,
    #[cfg_attr(p, cfg_attr(q, allow(x)))] c: u8,
    #[cfg(x)] #[cfg_attr(y, cfg(z))] d: u8,
) {}

#[instrument]
fn f(s: &str, t: &mut String, n: core::num::NonZeroUsize, w: Wrapping<i32>, q: &&str, c: char, o: Option<u8>, p: *const u8, a: [u8; 4], t2: (u8), g: <T as Tr>::Assoc, i: impl Clone) {}

use wendle::instrument;

// The never-taken branch in front of the body declares a local of the return type, and `!` is
// not yet accepted as the type of a local on stable Rust.
#[instrument]
pub fn diverges(reason: &str) -> ! {
    panic!("{reason}")
}

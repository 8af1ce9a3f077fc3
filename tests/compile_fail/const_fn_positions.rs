use wendle::instrument;

// A `const fn` gets the one error wherever it stands: as an item, as an associated item and as
// a statement in a function body.

#[instrument]
pub const fn at_module_level() -> u8 {
    1
}

pub struct Meter;

impl Meter {
    #[instrument(level = "debug")]
    pub const fn in_an_impl(&self) -> u8 {
        2
    }
}

pub fn outer() -> u8 {
    #[instrument]
    const fn in_a_body() -> u8 {
        3
    }
    4
}

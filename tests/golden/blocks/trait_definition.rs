// A trait definition: default bodies instrumented (with no self type),
// declarations left as they are; `_self` keeps its name.
#[instrument(skip(extra))]
pub unsafe trait Shape: Debug + Sized {
    const SIDES: u32;
    type Unit;

    fn sides(&self) -> u32;

    fn perimeter(&self, side: u32, extra: u32) -> u32 {
        self.sides() * side + extra
    }

    fn named(_self: &Self) -> &'static str {
        "shape"
    }
}

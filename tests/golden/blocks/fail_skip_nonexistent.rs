// A skipped name that no method has: the usual error, once, in the first
// method; `skip(b)` applies to the method that has `b`.
#[instrument(skip(nope, b))]
impl S {
    fn one(&self, a: u8) {}
    fn two(&self, b: u8) {}
}

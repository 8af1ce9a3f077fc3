// With the block's self type, a parameter `_self` is recorded as `self` and
// `self` in a field value means it, as for an async-trait inner function.
#[instrument(fields(value = self.0))]
impl Worker {
    fn run(_self: &Worker, n: u8) {}
}

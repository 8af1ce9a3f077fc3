// No method with a body: the block comes back as written.
#[instrument]
trait Empty {
    fn a(&self);
    const fn b() {}
    #[instrument]
    fn c() {}
}

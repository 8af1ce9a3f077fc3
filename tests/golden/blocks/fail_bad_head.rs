// A block head that does not parse: its error alone.
#[instrument]
impl S for {
    fn one(&self) {}
}

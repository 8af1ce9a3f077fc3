// Arguments that do not parse: the error alone, the block dropped.
#[instrument(level = 7)]
impl S {
    fn one(&self) {}
}

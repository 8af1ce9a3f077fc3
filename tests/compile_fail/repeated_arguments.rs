use wendle::instrument;

#[instrument(name = "a", name = "b")]
pub fn name_twice() {}

#[instrument("a", name = "b")]
pub fn literal_then_name() {}

#[instrument(level = "info", target = "t", level = "debug")]
pub fn level_twice() {}

#[instrument(skip_all, skip(a))]
pub fn skip_after_skip_all(a: u8) {}

#[instrument(fields(a = 1), fields(b = 2))]
pub fn fields_twice() {}

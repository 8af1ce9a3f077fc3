use wendle::instrument;

#[instrument(level = "verbose")]
pub fn unknown_name_at_the_end() {}

#[instrument(level = "verbose", skip_all)]
pub fn unknown_name_before_more() {}

#[instrument(level = 6, ret)]
pub fn out_of_range() {}

#[instrument(level = 2.0)]
pub fn float() {}

#[instrument(level = crate::LEVEL)]
pub fn keyword_path() {}

pub const LEVEL: wendle::Level = wendle::Level::INFO;

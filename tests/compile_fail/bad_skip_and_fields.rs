use wendle::instrument;

#[instrument(skip(a,,b))]
pub fn double_comma(a: u8, b: u8) {}

#[instrument(skip(a, b, a))]
pub fn skipped_twice(a: u8, b: u8) {}

#[instrument(skip)]
pub fn skip_without_list(a: u8) {}

#[instrument(fields(a b))]
pub fn fields_without_comma() {}

#[instrument(fields("a" = 1))]
pub fn literal_field_name() {}

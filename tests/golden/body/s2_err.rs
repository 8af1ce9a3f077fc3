#[instrument(err)]
fn f(s: &str) -> Result<u8, std::num::ParseIntError> { s.parse() }

#[instrument(level = "debug", err(Debug), ret(Display, level = "trace"))]
fn f(s: &str) -> Result<u8, std::num::ParseIntError> { let v = s.parse()?; Ok(v) }

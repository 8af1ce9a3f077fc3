#[instrument(err)]
async fn f(a: u8) -> Result<u8, String> { Ok(a) }

#[instrument]
fn run() { Box::pin(async move { work().await }); let done = true; note!(done); }

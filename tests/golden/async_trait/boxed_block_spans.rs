#[instrument]
fn run(&self, n: u8) -> Pin<Box<dyn Future<Output = ()>>> { let x = prepare(); Box::pin(async { work(x, n).await }); }

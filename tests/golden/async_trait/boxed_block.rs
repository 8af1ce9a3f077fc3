#[instrument(fields(n = n))]
fn run(&self, n: u8) -> Pin<Box<dyn Future<Output = u8> + Send + '_>> { let x = prepare(); Box::pin(async move { work(x, n).await }) }

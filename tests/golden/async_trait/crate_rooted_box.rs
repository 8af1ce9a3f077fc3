#[instrument]
fn run(&self) -> Pin<::Box<dyn Future<Output = ()>>> { ::Box::pin(async move { work().await }, extra) }

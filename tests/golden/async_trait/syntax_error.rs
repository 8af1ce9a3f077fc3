#[instrument]
fn run() -> Pin<Box<dyn Future<Output = ()>>> { let = ; Box::pin(async move {}) }

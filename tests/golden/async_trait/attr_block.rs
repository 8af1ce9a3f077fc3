#[instrument]
fn run(&self) -> Pin<Box<dyn Future<Output = ()>>> { Box::pin(#[allow(dead_code)] async move { work().await }); }

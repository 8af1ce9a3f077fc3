#[instrument(fields(v = self))]
fn run(&self) -> Pin<Box<dyn Future<Output = ()>>> { async fn __run(_self: &[u8]) {} Box::pin(__run(self)) }

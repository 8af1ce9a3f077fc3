#[instrument(skip(self))]
fn run(&self) -> Pin<Box<dyn Future<Output = ()>>> { async fn __run(_self: (A, B)) {} Box::pin(__run(self.pair())) }

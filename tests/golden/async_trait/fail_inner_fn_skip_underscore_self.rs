#[instrument(skip(_self))]
fn run(&self) -> Pin<Box<dyn Future<Output = ()>>> { async fn __run(_self: &Worker) {} Box::pin(__run(self)) }

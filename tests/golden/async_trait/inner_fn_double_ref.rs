#[instrument(fields(v = self.0, t = std::any::type_name::<Self>()))]
fn run(&self) -> Pin<Box<dyn Future<Output = ()>>> { async fn __run(_self: &&Worker) {} Box::pin(__run(&self)) }

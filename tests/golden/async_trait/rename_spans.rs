#[instrument(fields(value = self.0, kind = std::any::type_name::<Self>()))]
fn run(&self) -> Pin<Box<dyn Future<Output = ()>>> { async fn __run(_self: &Worker) {} Box::pin(__run(self)) }

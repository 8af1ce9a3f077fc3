#[instrument(skip(self), fields(size = std::mem::size_of::<Self>(), name = <Self as Named>::NAME, id = self.id()))]
fn run(self) -> Pin<Box<dyn Future<Output = ()> + Send>> { async fn __run(mut _self: Worker) { _self.finish().await } Box::pin(__run(self)) }

#[instrument(fields(kind = std::any::type_name::<Self>()))]
fn run<T>(&mut self, n: u8) { Box::pin(__run::<T>(self, n)); async fn __run<T>(_self: &mut Worker<T>, n: u8) { _self.step(n).await } }

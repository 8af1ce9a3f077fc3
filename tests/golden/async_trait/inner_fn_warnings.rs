#[instrument(ret, unknown)]
fn run(&self, n: u8) -> Pin<Box<dyn Future<Output = u8>>> { #![allow(unused_mut)] async fn __run(_self: &Worker, n: u8) -> u8 { n } Box::pin(__run(self, n)) }

#[instrument(err, foo)]
fn run(&self) -> impl Future<Output = Result<(), E>> { #![allow(unused)] async { work().await } }

#[instrument(err, ret)]
fn run(&self) -> Pin<Box<dyn Future<Output = Result<u8, E>>>> { ::std::boxed::Box::pin(async move { work().await }) }

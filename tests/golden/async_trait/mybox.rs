#[instrument]
fn run(&self) -> MyBox<dyn Future<Output = ()>> { MyBox::pin(async move { work().await }) }

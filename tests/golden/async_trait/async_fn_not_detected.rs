#[instrument]
async fn run() { async move {} }

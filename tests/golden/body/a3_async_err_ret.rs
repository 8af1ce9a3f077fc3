#[instrument(err, ret, follows_from = [a_span.id()])]
async fn f(a_span: &Span) -> Result<(), String> { Ok(()) }

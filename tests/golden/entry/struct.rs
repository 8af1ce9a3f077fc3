#[instrument]
struct S;

#[instrument(skip(self))]
fn f(&self, x: u8) {}

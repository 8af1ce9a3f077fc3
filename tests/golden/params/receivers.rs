#[instrument]
fn f(&self, x: u8, mut n: u64, ref r: i32) {}

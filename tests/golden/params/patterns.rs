#[instrument]
fn f(_: u32, _count: u32, (a, b): (u8, String), Point { x, y: py, .. }: Point, Wrapper(inner): Wrapper, &v: &u16, whole @ Pair(c, d): Pair, (e): u8) {}

#[instrument(name = SPAN_NAME, target = NET, parent = None, level = MY_LEVEL)]
fn f() {}

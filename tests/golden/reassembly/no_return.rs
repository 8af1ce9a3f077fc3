#[instrument(skip_all)]
fn f() { #![allow(unused)] let a = 1; }

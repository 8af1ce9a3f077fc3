#[instrument]
fn f() {
    #![allow(unused)]
    g(1 2);
}

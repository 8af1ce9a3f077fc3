use wendle::instrument;

#[derive(Debug)]
pub struct S;

// `b` is skipped where it is a parameter; `missing` is no parameter of any method, and is
// reported once.
#[instrument(skip(missing, b))]
impl S {
    pub fn one(&self, a: u8) {}
    pub fn two(&self, b: u8) {
        let _ = b;
    }
}

// Not a function, an `impl` block or a trait: the error of any other item.
#[instrument]
pub enum E {
    A,
}

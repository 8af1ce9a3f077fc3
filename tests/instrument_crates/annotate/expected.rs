//! Every kind of place a function item can be, and the ones that are left alone.

/// A doc comment, with “wide” characters before the attribute goes in.
#[inline]
#[a] pub(crate) unsafe extern "C" fn free(x: u8) -> u8 {
    #[a] fn nested() {}
    let closure = |y: u8| -> u8 { y };
    closure(x)
}

const fn constant() -> u8 { 1 }
pub const unsafe fn constant_unsafe() {}

pub trait Shape {
    fn declared(&self);
    /** é */ #[a] fn provided(&self) -> u8 { 0 }
}

impl<T: Fn() -> u8> Shape for T where T: Copy {
    #[a] fn declared(&self) { m! { fn in_macro() {} } }
}

macro_rules! make { () => { fn in_macro_rules() {} }; }
extern "C" { fn foreign(); }
#[cfg(test)] mod tests { #[test] #[a] fn case() { #[a] async fn inner() {} } }
#[a] fn opaque() -> impl Fn() -> u8 { || 1 }
#[a] fn local() { struct Local; unsafe impl Send for Local {} }

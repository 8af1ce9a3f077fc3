#[instrument]
#[inline]
/// docs
pub(crate) unsafe extern "C" fn f<'a, T: Clone + 'a, const N: usize>(a: &'a T, b: [u8; N],) -> Result<impl Iterator<Item = impl Clone>, (impl Sized, Vec<impl Clone>)> where T: Send { loop {} }

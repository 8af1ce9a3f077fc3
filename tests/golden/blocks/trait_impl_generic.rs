// A generic trait implementation: the self type is the type after `for`,
// generics and where clause kept as written; an `async fn` becomes an
// instrumented future; a body that does not parse goes the speculative way.
#[instrument(ret, fields(this = ?self))]
impl<T: Clone, const N: usize> Store<T> for [T; N]
where
    T: Send,
{
    fn put(&mut self, at: usize, value: T) -> bool {
        self[at] = value;
        true
    }

    async fn fetch(&self, at: usize) -> T {
        self[at].clone()
    }

    fn odd(&self) -> u8 {
        weird tokens here
    }
}

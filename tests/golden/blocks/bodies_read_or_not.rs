// Bodies a rule must see into (inner attributes, an async-trait shape) and
// bodies nothing reads (a const fn's, a method's with its own attribute):
// the output is the same whether the host sends the groups opaque or whole.
#[instrument(ret)]
impl S {
    fn inner(&self) -> u8 {
        #![allow(unused)]
        let x = (1, [2]);
        x.0
    }

    fn boxed(&self) -> Pin<Box<dyn Future<Output = u8> + Send + '_>> {
        Box::pin(async move { let (a) = (1); a })
    }

    const fn c() -> u8 {
        (1)
    }

    #[instrument(skip_all)]
    fn own(&self) {
        g((1), [2])
    }

    fn plain(&self, v: (u8, [u8; 2])) -> u8 {
        h((v.0), { 3 })
    }
}

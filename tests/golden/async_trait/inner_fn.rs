#[instrument(fields(value = self.0, kind = std::any::type_name::<Self>(), n = std::mem::size_of::<Option<Self>>(), c = Self::LIMIT, s = format!("{}", self.0)), skip(n))]
fn run<'a>(&'a self, n: u8) -> Pin<Box<dyn Future<Output = ()> + Send + 'a>> { async fn __run(_self: &Worker, n: u8) { let _ = n; } Box::pin(__run(self, n)) }

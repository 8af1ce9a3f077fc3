// A crate that forbids lints the generated code could otherwise trip over: every shape of
// instrumented function builds without a diagnostic. (The clippy check builds this file as a
// module under `forbid(clippy::all)` too.)
#![forbid(unreachable_code, for_loops_over_fallibles, warnings)]

use std::fmt;
use wendle::instrument;

#[derive(Debug)]
pub struct Refused;

impl fmt::Display for Refused {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("refused")
    }
}

#[instrument]
pub fn plain(n: u8) -> u8 {
    n
}

#[instrument]
pub fn unit(n: u8) {
    let _ = n;
}

#[instrument(ret)]
pub fn value(n: u8) -> u8 {
    n
}

#[instrument(err)]
pub fn error(n: u8) -> Result<u8, Refused> {
    if n == 0 {
        Err(Refused)
    } else {
        Ok(n)
    }
}

#[instrument(err, ret, skip_all, fields(doubled = n * 2))]
pub fn both(n: u8) -> Result<u8, Refused> {
    Ok(n)
}

#[instrument]
pub fn early_return(n: u8) -> u8 {
    if n > 1 {
        return 1;
    }
    n
}

#[instrument(ret)]
pub fn question_mark(n: Option<u8>) -> Option<u8> {
    let n = n?;
    Some(n)
}

#[instrument]
pub fn opaque(n: u8) -> impl fmt::Debug + Clone {
    vec![n]
}

#[instrument]
pub fn diverges(n: u8) -> ! {
    panic!("{n}")
}

#[instrument]
pub async fn future(n: u8) -> u8 {
    n
}

#[instrument(err, ret)]
pub async fn future_both(n: u8) -> Result<u8, Refused> {
    Ok(n)
}

#[instrument(ret)]
pub async fn future_opaque(n: u8) -> impl fmt::Debug {
    n
}

#[instrument(follows_from = cause)]
pub fn caused(cause: Option<wendle::Id>) {}

#[instrument(follows_from = [a.id(), b.id()], skip(a, b))]
pub async fn caused_twice(a: &wendle::Span, b: &wendle::Span) {}

pub struct Worker(pub u8);

impl Worker {
    #[instrument(skip(self))]
    pub fn method(&self, n: u8) -> u8 {
        self.0 + n
    }

    #[instrument(ret)]
    pub fn generic<T: fmt::Debug + Clone>(&self, t: &T) -> T {
        t.clone()
    }

    // The shape the async-trait package generates.
    #[instrument(skip(self))]
    pub fn boxed(&self, n: u8) -> std::pin::Pin<Box<dyn std::future::Future<Output = u8> + '_>> {
        Box::pin(async move { self.0 + n })
    }
}

impl fmt::Debug for Worker {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("Worker")
    }
}

//! With no subscriber installed, instrumented functions of every shape behave exactly as
//! their bodies do: same values, same early returns, same errors, same panics.
#![deny(warnings)]

use wendle::testing::{block_on, yield_now};
use wendle::{instrument, Span};
use wendle_e2e::Failure;

#[instrument(fields(current_disabled = Span::current().is_disabled()))]
fn s0(n: u32) -> u32 {
    assert!(Span::current().is_disabled());
    if n == 0 {
        return 100;
    }
    n + 1
}

#[instrument(ret)]
fn s1(n: u32) -> u32 {
    if n == 0 {
        return 100;
    }
    n + 1
}

#[instrument(err)]
fn s2(s: &str) -> Result<u32, Failure> {
    let n: u32 = s.parse()?;
    Ok(n)
}

#[instrument(err, ret)]
fn s3(s: &str) -> Result<u32, Failure> {
    if s.is_empty() {
        return Err(Failure::new("empty"));
    }
    Ok(s.parse::<u32>()? * 2)
}

#[instrument]
async fn a0(n: u32) -> u32 {
    yield_now().await;
    n + 1
}

#[instrument(ret)]
async fn a1(n: u32) -> u32 {
    if n == 0 {
        return 100;
    }
    n + 1
}

#[instrument(err)]
async fn a2(s: &str) -> Result<u32, Failure> {
    Ok(s.parse::<u32>()?)
}

#[instrument(err, ret)]
async fn a3(s: &str) -> Result<u32, Failure> {
    yield_now().await;
    Ok(s.parse::<u32>()? * 2)
}

#[instrument]
fn diverges() -> u32 {
    panic!("as written")
}

#[test]
fn every_shape_returns_what_its_body_returns() {
    assert!(!wendle::subscriber::has_subscriber());
    assert_eq!((s0(0), s0(1)), (100, 2));
    assert_eq!((s1(0), s1(1)), (100, 2));
    assert_eq!(s2("7"), Ok(7));
    assert_eq!(s2("x").unwrap_err().reason, "invalid digit found in string");
    assert_eq!(s3("4"), Ok(8));
    assert_eq!(s3("").unwrap_err().reason, "empty");
    assert_eq!(block_on(a0(1)), 2);
    assert_eq!((block_on(a1(0)), block_on(a1(1))), (100, 2));
    assert_eq!(block_on(a2("3")), Ok(3));
    assert!(block_on(a2("-")).is_err());
    assert_eq!(block_on(a3("5")), Ok(10));
    let panicked = std::panic::catch_unwind(diverges).unwrap_err();
    assert_eq!(panicked.downcast_ref::<&str>(), Some(&"as written"));
}

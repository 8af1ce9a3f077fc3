//! `#[wendle::instrument]` once on an `#[async_trait]` impl. `#[async_trait]`, written above it,
//! expands first and boxes every async method's body; the attribute on the block then instruments
//! each method in the shape async-trait wrote, and a plain method as a plain one.
#![deny(warnings)]

use async_trait::async_trait;
use wendle::collector::{self, OwnedValue};
use wendle::testing::{block_on, yield_now};
use wendle::{event, Level};

#[async_trait]
trait Account {
    async fn deposit(&mut self, by: u32) -> u32;
    async fn balance(&self) -> u32;
    fn owner(&self) -> &'static str;
}

struct Wallet {
    total: u32,
}

#[async_trait]
#[wendle::instrument(skip(self), fields(amount = by), ret)]
impl Account for Wallet {
    async fn deposit(&mut self, by: u32) -> u32 {
        yield_now().await;
        event!(Level::INFO, step = 1);
        self.total += by;
        self.total
    }

    async fn balance(&self) -> u32 {
        self.total
    }

    fn owner(&self) -> &'static str {
        "ada"
    }
}

#[test]
fn every_method_of_an_async_trait_impl_is_instrumented_from_the_block() {
    let cap = collector::capture(|| {
        let mut w = Wallet { total: 1 };
        assert_eq!(block_on(w.deposit(2)), 3);
        assert_eq!(block_on(w.balance()), 3);
        assert_eq!(w.owner(), "ada");
    });
    let deposit = cap.span("deposit");
    assert_eq!(deposit.fields, [("by", OwnedValue::U64(2)), ("amount", OwnedValue::U64(2))]);
    assert_eq!((deposit.enters, deposit.exits), (2, 2), "entered on each poll of the boxed future");
    assert_eq!(cap.event_texts_in(deposit), ["step=1", "return=3"]);
    let balance = cap.span("balance");
    assert!(balance.fields.is_empty(), "`self` skipped, and no `by` to record");
    assert_eq!(cap.event_texts_in(balance), ["return=3"]);
    assert_eq!(cap.event_texts_in(cap.span("owner")), ["return=\"ada\""]);
}

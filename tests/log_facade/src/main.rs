//! A program that uses `env_logger` and no wendle subscriber: its instrumented functions reach
//! `env_logger`'s output through the `log` facade, filtered by `RUST_LOG`.

use wendle::instrument;

#[instrument(ret)]
fn fulfil(order: u32) -> u32 {
    ship(order) + 1
}

#[instrument(level = "debug", ret)]
fn ship(order: u32) -> u32 {
    wendle::warn!(order, "slow carrier");
    order * 2
}

/// A value whose `Display` panics.
struct Bomb;

impl std::fmt::Display for Bomb {
    fn fmt(&self, _: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        panic!("Display of Bomb")
    }
}

fn main() {
    env_logger::Builder::from_default_env().format_timestamp(None).init();
    // After another logger, the bridge is an error and that logger stays.
    assert!(wendle::log::init().is_err());
    log::info!("starting");
    println!("{}", fulfil(7));
    // A message whose `Display` panics: the panic reaches the caller, the record is lost, and
    // the records after it go through.
    let bomb = std::panic::catch_unwind(|| wendle::error!("bad value {}", Bomb));
    assert_eq!(bomb.is_err(), log::log_enabled!(log::Level::Error));
    wendle::error!(target: "shop", "after the bomb");
}

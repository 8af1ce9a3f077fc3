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

fn main() {
    env_logger::Builder::from_default_env().format_timestamp(None).init();
    // After another logger, the bridge is an error and that logger stays.
    assert!(wendle::log::init().is_err());
    log::info!("starting");
    println!("{}", fulfil(7));
}

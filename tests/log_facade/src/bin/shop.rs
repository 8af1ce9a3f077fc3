//! A small service as a user would set it up: two worker threads fulfil orders through
//! instrumented functions, with messages, errors and returned values; readable lines go to
//! stderr, JSON lines and a trace file to a directory, each output with its own filter read from
//! the environment (`SHOP_LOG`, `SHOP_JSON`, `SHOP_TRACE`); a library (globset) logs through
//! `log`. `SHOP_BROKEN=fail|panic` adds a fourth output whose writer fails or panics;
//! `SHOP_BOMB` logs a message whose `Display` panics. `tests/shop.rs` runs it and
//! `tests/shop_check.py` compares each output with what its filter lets through.

use std::fmt;
use std::io;
use std::panic::{catch_unwind, AssertUnwindSafe};
use wendle::filter::Filter;
use wendle::fmt::FmtSubscriber;
use wendle::json::JsonSubscriber;
use wendle::output::Sink;
use wendle::trace::TraceSubscriber;
use wendle::{error, info, info_span, instrument, subscriber, trace_span, warn, LevelFilter};

#[derive(Debug)]
pub struct Order {
    id: u32,
    items: Vec<&'static str>,
}

#[derive(Debug)]
pub enum ShopError {
    OutOfStock(u32),
}

impl fmt::Display for ShopError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            ShopError::OutOfStock(id) => write!(f, "order {id}: out of stock"),
        }
    }
}

pub mod db {
    use super::ShopError;
    use wendle::{debug, instrument, trace};

    #[instrument(level = "debug", ret, err)]
    pub fn lookup(order: u32) -> Result<u32, ShopError> {
        trace!("raw key {:?}", order.to_be_bytes());
        if order == 5 {
            return Err(ShopError::OutOfStock(order));
        }
        debug!(rows = 1, table = "stock", "row {order} found");
        Ok(order * 100)
    }
}

pub mod pack {
    use wendle::{trace_span, warn};

    pub fn pack(items: &[&'static str]) {
        let _weigh = trace_span!("weigh", n = items.len()).entered();
        if items.len() > 2 {
            warn!(count = items.len(), ?items, "heavy parcel: {} items", items.len());
        }
    }
}

#[instrument(skip(order), fields(id = order.id), err)]
fn fulfil(order: &Order) -> Result<u32, ShopError> {
    info!(customer = "ann", "order {} accepted", order.id);
    let price = db::lookup(order.id)?;
    info_span!(target: "shop::pack", "pack", items = order.items.len()).in_scope(|| pack::pack(&order.items));
    log::debug!(target: "shop::legacy", "legacy bookkeeping for {}", order.id);
    Ok(price)
}

#[instrument(ret(Display))]
fn load_rules(pattern: &str) -> usize {
    let mut set = globset::GlobSetBuilder::new();
    set.add(globset::Glob::new(pattern).unwrap());
    set.build().unwrap().len()
}

struct Bomb;

impl fmt::Display for Bomb {
    fn fmt(&self, _: &mut fmt::Formatter<'_>) -> fmt::Result {
        panic!("Display of Bomb")
    }
}

/// Fails every write, or panics in it.
struct Broken(bool);

impl io::Write for Broken {
    fn write(&mut self, _: &[u8]) -> io::Result<usize> {
        if self.0 {
            panic!("writer panics");
        }
        Err(io::ErrorKind::BrokenPipe.into())
    }
    fn flush(&mut self) -> io::Result<()> {
        Ok(())
    }
}

fn main() {
    let dir = std::path::PathBuf::from(std::env::args().nth(1).expect("an output directory"));
    let json = JsonSubscriber::create(dir.join("shop.jsonl")).unwrap().with_filter(Filter::from_env("SHOP_JSON"));
    let trace =
        TraceSubscriber::create(dir.join("shop.trace.json")).unwrap().with_filter(Filter::from_env("SHOP_TRACE"));
    let readable = FmtSubscriber::new().with_filter(Filter::from_env("SHOP_LOG"));
    let mut stack = subscriber::stack().with(readable.clone()).with(json.clone()).with(trace.clone());
    let broken = std::env::var("SHOP_BROKEN").ok().map(|how| {
        FmtSubscriber::new().with_max_level(LevelFilter::TRACE).with_sink(Sink::new(Broken(how == "panic")))
    });
    if let Some(broken) = &broken {
        stack = stack.with(broken.clone());
    }
    subscriber::set_global(stack).unwrap();
    wendle::log::init().unwrap();
    assert!(wendle::log::init().is_err(), "the bridge installed twice");
    assert!(env_logger::Builder::new().try_init().is_err(), "another logger after the bridge");

    info!(version = "1.0", "shop starting with {} workers", 2);
    let orders = [
        Order { id: 1, items: vec!["tea"] },
        Order { id: 2, items: vec!["tea", "cup", "pot"] },
        Order { id: 3, items: vec!["cup"] },
        Order { id: 4, items: vec!["pot", "lid"] },
        Order { id: 5, items: vec!["kettle"] },
        Order { id: 6, items: vec!["tea", "tea", "tea", "cup"] },
    ];
    std::thread::scope(|s| {
        for (w, chunk) in orders.chunks(3).enumerate() {
            std::thread::Builder::new()
                .name(format!("worker-{}", w + 1))
                .spawn_scoped(s, move || {
                    for order in chunk {
                        if let Err(e) = fulfil(order) {
                            error!(order = order.id, "giving up on order: {e}");
                        }
                    }
                })
                .unwrap();
        }
    });
    load_rules("*.rs");
    if std::env::var_os("SHOP_BOMB").is_some() {
        let hit = catch_unwind(AssertUnwindSafe(|| warn!(target: "shop::bomb", "bad value {}", Bomb)));
        assert!(hit.is_err(), "the panic reaches the caller");
    }
    trace_span!("shutdown").in_scope(|| log::trace!("trace from log"));
    info!("shop stopped");
    json.flush().unwrap();
    trace.flush().unwrap();
    println!(
        "dropped readable={} json={} trace={} broken={}",
        readable.dropped(),
        json.dropped(),
        trace.dropped(),
        broken.map_or(0, |b| b.dropped())
    );
}

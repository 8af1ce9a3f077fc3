//! A small order-processing program whose functions are instrumented: run it
//! to see their spans (with the parameters as fields) and the events of `err`
//! and `ret` through the default formatter, or with `--trace FILE` to write
//! them as a trace file that Perfetto, Chrome's trace viewer and speedscope
//! draw, or with `--otlp URL` (built with the `otlp` feature) to send them to an
//! OpenTelemetry collector at that base URL. Orders are handled on worker threads, and a delivery is an `async`
//! task that moves to another thread at each `await`.

use std::fmt;
use std::future::Future;
use std::task::{Context, Poll, Waker};
use std::thread;
use std::time::Duration;

use wendle::instrument;
use wendle::trace::{FlushGuard, TraceSubscriber};

#[derive(Debug, Clone)]
struct Order {
    id: u32,
    items: Vec<&'static str>,
}

#[derive(Debug)]
enum OrderError {
    Empty(u32),
}

impl fmt::Display for OrderError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            OrderError::Empty(id) => write!(f, "order {id} has no items"),
        }
    }
}

struct Warehouse {
    name: &'static str,
}

impl Warehouse {
    #[instrument(skip(self), fields(warehouse = self.name), ret)]
    fn stock(&self, item: &str) -> u32 {
        thread::sleep(Duration::from_millis(2));
        item.len() as u32
    }

    #[instrument(level = "debug", skip(self, order), fields(order.id = order.id), err)]
    fn validate(&self, order: &Order) -> Result<(), OrderError> {
        if order.items.is_empty() {
            return Err(OrderError::Empty(order.id));
        }
        Ok(())
    }
}

#[instrument(name = "price", ret(Display))]
fn price(count: u32, unit_cents: u64) -> u64 {
    thread::sleep(Duration::from_millis(1));
    count as u64 * unit_cents
}

#[instrument(skip(warehouse), fields(items = order.items.len()), err)]
fn process(warehouse: &Warehouse, order: Order) -> Result<u64, OrderError> {
    warehouse.validate(&order)?;
    let mut total = 0;
    for item in &order.items {
        total += price(warehouse.stock(item), 250);
    }
    Ok(total)
}

#[instrument(target = "demo::shipping", ret)]
async fn ship(order_id: u32, express: bool) -> &'static str {
    thread::sleep(Duration::from_millis(1));
    wendle::testing::yield_now().await;
    if express {
        "tomorrow"
    } else {
        "next week"
    }
}

#[instrument(err(Debug))]
async fn fulfil(order: Order) -> Result<&'static str, OrderError> {
    let warehouse = Warehouse { name: "north" };
    process(&warehouse, order.clone())?;
    Ok(ship(order.id, order.items.len() > 2).await)
}

#[instrument(level = "debug")]
fn drive(leg: u32) {
    thread::sleep(Duration::from_millis(3));
}

#[instrument(ret)]
async fn deliver(order_id: u32, legs: u32) -> u32 {
    for leg in 0..legs {
        drive(leg);
        wendle::testing::yield_now().await;
    }
    legs
}

/// Runs `future` to its end, each poll on a new thread: a task that moves between threads, as
/// it would on a multi-threaded executor.
fn run_on_couriers<F: Future + Send>(future: F) -> F::Output
where
    F::Output: Send,
{
    let mut future = Box::pin(future);
    let mut hop = 0;
    loop {
        hop += 1;
        let polled = thread::scope(|scope| {
            let courier = thread::Builder::new().name(format!("courier-{hop}"));
            let poll = || future.as_mut().poll(&mut Context::from_waker(Waker::noop()));
            courier.spawn_scoped(scope, poll).expect("a thread").join().expect("a poll")
        });
        if let Poll::Ready(output) = polled {
            return output;
        }
    }
}

/// With `--otlp URL`, the OTLP exporter (the returned guard sends what is left at the end).
#[cfg(feature = "otlp")]
fn install_exporter(url: &str) -> Box<dyn std::any::Any> {
    let exporter = wendle::otlp::Builder::from_env().endpoint(url).service_name("wendle-demo").build();
    let exporter = match exporter {
        Ok(exporter) => exporter.with_max_level(wendle::LevelFilter::TRACE),
        Err(e) => {
            eprintln!("{e}");
            std::process::exit(2);
        }
    };
    let guard = exporter.shutdown_guard(Duration::from_secs(5));
    eprintln!("sending the spans to {}", exporter.endpoint());
    wendle::subscriber::set_global(exporter).expect("the first subscriber");
    Box::new(guard)
}

#[cfg(not(feature = "otlp"))]
fn install_exporter(_: &str) -> Box<dyn std::any::Any> {
    eprintln!("--otlp needs the demo built with `--features otlp` (scripts/demo.sh --otlp URL does that)");
    std::process::exit(2);
}

/// With `--trace FILE`, a trace writer for the whole program, with `--otlp URL` the OTLP
/// exporter (the returned guard flushes either at the end); otherwise, or when the file cannot
/// be created, the default formatter on stderr.
fn install_subscriber() -> Option<Box<dyn std::any::Any>> {
    let args: Vec<String> = std::env::args().skip(1).collect();
    let path = match args.as_slice() {
        [] => None,
        [flag, path] if flag == "--trace" => Some(path),
        [flag, url] if flag == "--otlp" => return Some(install_exporter(url)),
        _ => {
            eprintln!("usage: demo [--trace FILE | --otlp URL]");
            std::process::exit(2);
        }
    };
    if let Some(path) = path {
        match TraceSubscriber::create(path) {
            Ok(trace) => {
                let flush: FlushGuard = trace.flush_guard();
                wendle::subscriber::set_global(trace).expect("the first subscriber");
                eprintln!("writing the trace to {path}");
                return Some(Box::new(flush));
            }
            Err(e) => eprintln!("cannot create the trace file {path}: {e}; printing the spans instead"),
        }
    }
    wendle::fmt::init();
    None
}

fn main() {
    let flush = install_subscriber();
    let orders = [
        Order { id: 1, items: vec!["tea", "cups", "saucers"] },
        Order { id: 2, items: vec![] },
        Order { id: 3, items: vec!["kettle", "spoons"] },
    ];
    // Each order on a worker thread of its own. The workers run at the same time when tracing;
    // for the formatter one after another, so that its indented tree stays readable.
    let concurrent = flush.is_some();
    thread::scope(|scope| {
        for order in orders {
            let worker = thread::Builder::new().name(format!("worker-{}", order.id));
            let work = move || match wendle::testing::block_on(fulfil(order)) {
                Ok(when) => println!("shipped, arrives {when}"),
                Err(e) => println!("refused: {e}"),
            };
            let handle = worker.spawn_scoped(scope, work).expect("a thread");
            if !concurrent {
                handle.join().expect("a worker");
            }
        }
    });
    let legs = run_on_couriers(deliver(1, 3));
    println!("delivered in {legs} legs");
}

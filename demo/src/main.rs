//! A small order-processing program whose functions are instrumented: run it
//! to see their spans (with the parameters as fields) and the events of `err`
//! and `ret` through the default formatter.

use std::fmt;

use wendle::instrument;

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

fn main() {
    wendle::fmt::init();
    let orders = [
        Order { id: 1, items: vec!["tea", "cups", "saucers"] },
        Order { id: 2, items: vec![] },
    ];
    for order in orders {
        match wendle::testing::block_on(fulfil(order)) {
            Ok(when) => println!("shipped, arrives {when}"),
            Err(e) => println!("refused: {e}"),
        }
    }
}

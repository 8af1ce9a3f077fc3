use wendle::{info, warn};

pub fn message_before_the_fields(id: u32) {
    info!("order shipped", id = id);
}

pub fn missing_format_argument() {
    warn!("order {} shipped after {} tries", 7);
}

pub fn message_on_a_span() {
    let _s = wendle::info_span!("name", "not a field");
}

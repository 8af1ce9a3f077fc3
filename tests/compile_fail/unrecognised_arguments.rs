use wendle::instrument;

#[instrument(foo = 1)]
pub fn key_value(n: u8) -> u8 {
    n
}

#[instrument(level = "debug", Name = "x", ret)]
pub fn capitalised_keyword() -> u8 {
    1
}

#[instrument(a::b)]
pub async fn path(n: u8) -> u8 {
    n
}

use wendle::instrument;

#[instrument]
pub const fn constant() -> u8 {
    1
}

#[instrument]
pub struct Config {
    pub level: u8,
}

#[instrument]
pub fn declaration_only();

pub trait Service {
    #[instrument]
    fn call(&self);
}

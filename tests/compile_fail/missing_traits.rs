// Each mistake is one error, in this file; a parameter's error is at the parameter.
use wendle::instrument;

pub struct Opaque;

#[instrument]
pub fn parameter_not_debug(count: u8, opaque: Opaque) {}

pub struct Service;

impl Service {
    #[instrument]
    pub fn receiver_not_debug(&self) {}
}

#[instrument(skip(opaque), fields(shown = %opaque))]
pub fn field_not_display(opaque: &Opaque) {}

#[instrument(ret)]
pub fn return_not_debug() -> Opaque {
    Opaque
}

#[instrument(err)]
pub fn error_not_display() -> Result<u8, Opaque> {
    Ok(1)
}

#[instrument]
pub async fn async_parameter_not_debug(opaque: Opaque) {}

use wendle::instrument;

pub struct NotDebug;

#[instrument]
pub fn parameter_without_debug(value: NotDebug) {}

#[instrument(err)]
pub fn err_without_result() -> u8 {
    1
}

#[instrument]
pub fn body_type_error() -> u8 {
    "not a number"
}

#[instrument(fields(n = missing_variable))]
pub fn field_value_error() {}

// The generated code binds the span to this name, so the parameter is shadowed.
#[instrument]
pub fn parameter_named_like_the_span(__wendle_attr_span: u8) -> u8 {
    __wendle_attr_span
}

pub struct Buffer {
    bytes: Vec<u8>,
}

pub struct OpaqueError;

impl Buffer {
    // A borrow through `&mut self` leaves the body; the error type is what fails `err(Debug)`.
    #[instrument(skip_all, err(Debug))]
    pub fn contents(&mut self) -> Result<&[u8], OpaqueError> {
        Ok(&self.bytes)
    }
}

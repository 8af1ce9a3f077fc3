use wendle::instrument;

#[instrument(skip(nonexistent))]
pub fn no_such_parameter(present: u8) {}

#[instrument(skip(self))]
pub fn no_receiver(present: u8) {}

#[instrument(skip(Present))]
pub fn names_are_case_sensitive(present: u8) {}

pub async fn async_too() {
    #[instrument(skip(missing))]
    async fn inner(here: u8) {}
    inner(1).await
}

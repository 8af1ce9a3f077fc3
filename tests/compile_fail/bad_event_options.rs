use wendle::instrument;

#[instrument(err(debug))]
pub fn lower_case_mode() -> Result<(), u8> {
    Ok(())
}

#[instrument(err(Debug, Display))]
pub fn two_modes() -> Result<(), u8> {
    Ok(())
}

#[instrument(ret(Debug,))]
pub fn mode_then_nothing() -> u8 {
    1
}

#[instrument(ret(level = "nope"))]
pub fn unknown_event_level() -> u8 {
    1
}

#[instrument(err(level = 1, level = 2))]
pub fn two_event_levels() -> Result<(), u8> {
    Ok(())
}

use wendle::instrument;

const KEY: &str = "k";

#[instrument(err(Debug, level = "warn", x))]
pub fn third_event_option() -> Result<(), u8> {
    Ok(())
}

#[instrument(fields({ KEY extra } = 1))]
pub fn braced_name_with_more() {}

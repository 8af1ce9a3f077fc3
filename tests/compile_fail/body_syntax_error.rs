use wendle::instrument;

#[instrument(ret)]
pub fn missing_operand(a: u8) -> u8 {
    let b = a + ;
    b
}

#[instrument]
pub fn fine_after_the_broken_one() {}

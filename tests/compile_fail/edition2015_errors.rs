// Compiled as a 2015-edition crate: every error reads as it does in later
// editions, and `async`, `await`, `dyn` and `try` are parameter names.
extern crate wendle;

use wendle::instrument;

#[instrument(level = "verbose")]
pub fn bad_argument(async: u32) -> u32 {
    async
}

#[instrument(skip(dyn, nope))]
pub fn skips_one_that_is_not_there(dyn: u32, try: u32) -> u32 {
    dyn + try
}

#[instrument]
pub struct NotAFunction;

#[instrument(fields(sum = async + await))]
pub fn compiles(async: u32, await: u32) -> u32 {
    async * await
}

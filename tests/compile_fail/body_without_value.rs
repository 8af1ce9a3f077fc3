// Bodies that give no value of the return type, each instrumented (`i_`) and plain (`p_`):
// the mismatch is reported at the same line and column for both.
use wendle::instrument;

#[instrument]
pub fn i_no_tail() -> u8 { let _x = 1; }
pub fn p_no_tail() -> u8 { let _x = 1; }

#[instrument]
pub fn i_empty() -> u8 {}
pub fn p_empty() -> u8 {}

#[instrument]
pub fn i_future() -> u8 { async move {} }
pub fn p_future() -> u8 { async move {} }

#[instrument(ret)]
pub fn i_ret_no_tail() -> u8 { let _x = 1; }
pub fn p_ret_no_tail() -> u8 { let _x = 1; }

#[instrument(err)]
pub fn i_err_empty() -> Result<u8, String> {}
pub fn p_err_empty() -> Result<u8, String> {}

#[instrument(ret)]
pub fn i_ret_future() -> u8 { async move {} }
pub fn p_ret_future() -> u8 { async move {} }

#[instrument]
pub async fn i_async_no_tail() -> u8 { let _x = 1; }
pub async fn p_async_no_tail() -> u8 { let _x = 1; }

#[instrument(err, ret)]
pub async fn i_async_empty() -> Result<u8, String> {}
pub async fn p_async_empty() -> Result<u8, String> {}

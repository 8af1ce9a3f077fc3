//! Every shape of instrumented function under `forbid` of rustc's lints (in the module) and of
//! clippy's default lints (here).
#![forbid(clippy::all)]

#[path = "../../../compile_fail/forbidden_lints.rs"]
pub mod cases;

//! The `#[instrument]` attribute of wendle.
//!
//! The expansion is done by an engine written in C++ (in `engine/`, built by
//! `build.rs`). This crate is glue only: it hands both token streams to the
//! engine in one flat buffer (groups opaque until the engine asks for their
//! contents) and rebuilds the tokens of its answer, re-emitting unchanged
//! input trees as the originals.
#![cfg_attr(wendle_nightly, feature(proc_macro_span))]

extern crate proc_macro;

mod bridge;
mod roundtrip;
mod wire;

use proc_macro::TokenStream;

/// Instruments a function with a diagnostic span of the `wendle` runtime.
#[proc_macro_attribute]
pub fn instrument(args: TokenStream, item: TokenStream) -> TokenStream {
    bridge::Request::new(args, item, false).expand()
}

/// Passes the item through the engine's buffer and back, unchanged, and fails
/// the expansion if anything changed on the way. `full` rebuilds every token,
/// `refs` re-emits every tree by handle, `streams` rebuilds the top-level
/// trees around the original contents of groups; `(mode, unchecked)` skips
/// the comparison. For the glue's own tests and timings.
#[doc(hidden)]
#[proc_macro_attribute]
pub fn __roundtrip(args: TokenStream, item: TokenStream) -> TokenStream {
    roundtrip::run(args, item)
}

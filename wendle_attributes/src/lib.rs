//! The `#[instrument]` attribute. Until the engine is wired in, the item passes through unchanged.
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn instrument(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}

//! The attribute that `bench/attr_cost.sh` measures beside the instrument
//! attribute: it hands the item back as it came, so what it costs is the
//! proc-macro bridge and rustc parsing the item again, nothing else.

use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn instrument(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}

//! The attribute that `bench/cold_build.sh` builds beside the engine: it
//! parses the whole function with syn (`full`) and prints it back with
//! quote, the least a syn-based attribute macro does.

use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn instrument(_args: TokenStream, item: TokenStream) -> TokenStream {
    let item: proc_macro2::TokenStream = item.into();
    match syn::parse2::<syn::ItemFn>(item) {
        Ok(function) => quote::quote!(#function).into(),
        Err(error) => error.to_compile_error().into(),
    }
}

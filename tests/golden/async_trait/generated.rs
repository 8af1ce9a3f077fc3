#[instrument(fields(v = self.0))]
#[allow(clippy::let_unit_value, clippy::no_effect_underscore_binding, clippy::shadow_same, clippy::type_complexity, clippy::type_repetition_in_bounds, clippy::used_underscore_binding)]
fn f<'life0, 'async_trait>(&'life0 self, n: u8) -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = u8> + ::core::marker::Send + 'async_trait>> where 'life0: 'async_trait, Self: 'async_trait {
    Box::pin(async move {
        if let ::core::option::Option::Some(__ret) = ::core::option::Option::None::<u8> {
            return __ret;
        }
        let __self = self;
        let n = n;
        let __ret: u8 = { __self.0 + n };
        #[allow(unreachable_code)]
        __ret
    })
}

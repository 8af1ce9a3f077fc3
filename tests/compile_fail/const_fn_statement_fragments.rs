use wendle::instrument;

// A `const fn` written by a macro, its statements handed over as `stmt` fragments (a typed `let`
// and a `let ... else`): its body is read like any other, so it gets the error for `const fn`s
// rather than code that cannot run in a constant.
macro_rules! const_with_steps {
    ($name:ident { $($step:stmt;)* } => $value:expr) => {
        #[instrument]
        pub const fn $name() -> u32 {
            $($step;)*
            $value
        }
    };
}

const_with_steps!(folded { let base: u32 = 40; let Some(two) = Some(2u32) else { return 0 }; } => base + two);

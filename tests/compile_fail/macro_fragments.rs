use wendle::instrument;

// `literal` and `expr` fragments reach the attribute wrapped in invisible groups, which the
// argument grammar does not look into.
macro_rules! with_level {
    ($level:literal) => {
        #[instrument(level = $level)]
        pub fn leveled() {}
    };
}

with_level!("debug");

macro_rules! with_name {
    ($name:expr) => {
        #[instrument(name = $name)]
        pub fn named() {}
    };
}

with_name!("custom");

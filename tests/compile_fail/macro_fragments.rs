use wendle::instrument;

// `literal`, `expr` and `path` fragments reach the attribute wrapped in invisible groups. A
// value position reads the value a group holds; a group that holds no such value is refused
// at the group, and a parameter name never comes as a group.
macro_rules! with_level {
    ($level:expr) => {
        #[instrument(level = $level)]
        pub fn leveled() {}
    };
}

with_level!(1 + 1);

macro_rules! with_skip {
    ($name:expr) => {
        #[instrument(skip($name))]
        pub fn skipping(a: u8) {}
    };
}

with_skip!(a);

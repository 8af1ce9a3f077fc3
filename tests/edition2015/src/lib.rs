//! Instrumented functions of a 2015-edition crate, run: `async`, `await`, `dyn` and `try` are
//! identifiers in this edition, and parameters with those names are recorded like any other.
#![deny(warnings)]

#[macro_use]
extern crate wendle;

/// A pair, for struct patterns.
pub struct Pair {
    /// The first.
    pub dyn: u32,
    /// The second.
    pub try: u32,
}

/// Every word as a plain parameter.
#[instrument(ret)]
pub fn plain(async: u32, await: u32, dyn: u32, try: u32) -> u32 {
    async + await + dyn + try
}

/// The words in patterns, in a skip list and in a field's value.
#[instrument(skip(try), fields(sum = async + await))]
pub fn in_patterns((async, await): (u32, u32), Pair { dyn, .. }: Pair, mut try: u32) -> u32 {
    try += 1;
    async + await + dyn + try
}

#[cfg(test)]
mod tests {
    use super::*;
    use wendle::collector::{self, OwnedValue};

    #[test]
    fn parameters_named_by_later_keywords_are_recorded() {
        let cap = collector::capture(|| {
            assert_eq!(plain(1, 2, 3, 4), 10);
            assert_eq!(in_patterns((1, 2), Pair { dyn: 3, try: 0 }, 4), 11);
        });
        let spans = cap.spans();
        assert_eq!(spans.len(), 2);
        for (name, value) in [("async", 1), ("await", 2), ("dyn", 3), ("try", 4)] {
            assert_eq!(spans[0].field(name), Some(&OwnedValue::U64(value)), "{name}");
        }
        assert_eq!(spans[1].field("sum"), Some(&OwnedValue::U64(3)));
        assert_eq!(spans[1].field("try"), None);
        let returned = cap.events().iter().find_map(|e| e.field("return").cloned());
        assert_eq!(returned, Some(OwnedValue::Debug("10".to_owned())));
    }
}

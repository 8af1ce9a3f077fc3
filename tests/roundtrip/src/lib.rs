//! The same code four times: as written (`plain`), and through the engine's
//! buffer rebuilt token by token (`full`), re-emitted by handle (`refs`), and
//! rebuilt at the top level around the original group contents (`streams`).
//! Each round trip fails the build if any token, spacing, delimiter or span
//! changed; the tests check that all four behave the same.
#![allow(clippy::all)]

/// Stamps out the sample module, with the round trip named by `$mode` or,
/// for `plain`, without it.
macro_rules! sample {
    (plain) => { sample!(@module plain,); };
    ($mode:ident) => { sample!(@module $mode, #[wendle_attributes::__roundtrip($mode)]); };
    (@module $name:ident, $($attr:tt)*) => {
        $($attr)*
        pub mod $name {
            //! Inner doc comment with "quotes", a \ backslash and ünïcödé.
            #![allow(dead_code, unused_labels)]

            /** Block doc comment. */
            #[derive(Debug, Clone, PartialEq, Default)]
            pub struct Größe<'a, T: ?Sized + 'a> {
                pub r#type: &'a str,
                pub value: Option<&'a T>,
            }

            /// Raw identifiers, lifetimes and joint punctuation (`->`, `::`, `'a`).
            pub fn r#match<'a>(x: &'a str) -> Größe<'a, str> {
                Größe::<'a, str> { r#type: x, value: Some(x) }
            }

            macro_rules! twice {
                ($t:ty, $e:expr) => {{ let v: $t = $e; (v, v) }};
            }

            /// Literals of every form, negative ones and their operators.
            pub fn literals() -> Vec<String> {
                let mut out = vec![];
                out.push(format!("{:?}", (-1i32, -2.5e-3f64, 0x_ff_u8, 0o17, 0b1010_1010u8, 1_000_000u64)));
                out.push(format!("{:?}", ('x', '\'', '\u{1F600}', b'a', b'\n')));
                out.push(format!("{:?}", ("tab\t\"q\"", r"raw \n", r##"hash "# raw"##, b"bytes\x00")));
                out.push(format!("{:?}", c"c string"));
                out.push(format!("{:?}", twice!(i64, -7 * 3)));
                out
            }

            /// Operators that are joint punctuation: `..=`, `>>=`, `<<=`, `&&`, `||`, `=>`, `::`.
            pub fn operators(mut n: u32) -> u32 {
                let mut total = 0;
                'outer: for i in 0..=n {
                    for j in (i..n).rev() {
                        if j % 7 == 3 && i != j || j == 11 {
                            continue 'outer;
                        }
                        total += j;
                    }
                }
                n >>= 1;
                n <<= 2;
                n ^= 0b11;
                let m = match total {
                    0 => 0,
                    x @ 1..=100 => x * 2,
                    _ => ::core::primitive::u32::MAX.min(total) / 3,
                };
                m.wrapping_add(n) - (total % 5 != 0) as u32
            }

            /// All four delimiters, nested, and closures.
            pub fn delimiters() -> [i64; 3] {
                let f = |a: i64, b: i64| -> i64 { (a - b) * [a, b][(a > b) as usize] };
                [f(3, 4), { let t = (1, (2, [3])); t.0 + (t.1).0 + (t.1).1[0] }, twice!(i64, f(-2, 5)).1]
            }

            pub fn all() -> Vec<String> {
                let mut out = literals();
                let g = r#match("text");
                out.push(format!("{:?}", (g.r#type, g.value, Größe::<u8>::default())));
                out.push(format!("{}", operators(40)));
                out.push(format!("{:?}", delimiters()));
                out
            }
        }
    };
}

sample!(plain);
sample!(full);
sample!(refs);
sample!(streams);

/// `$e * 2` with `$e` = `1 + 2`: the expression fragment reaches the macro
/// as an invisible group, which must come back as the very same group for
/// the product to stay 6.
macro_rules! doubled {
    ($name:ident, $mode:ident, $e:expr, $t:ty) => {
        #[wendle_attributes::__roundtrip($mode)]
        pub fn $name() -> $t {
            $e * 2
        }
    };
}
doubled!(doubled_refs, refs, 1 + 2, i32);
doubled!(doubled_streams, streams, 1 + 2, i32);
doubled!(doubled_full, full, 1 + 2, i32);

/// A negative literal fragment: it reaches the macro as an invisible group
/// around `-` and `12`.
macro_rules! negative {
    ($name:ident, $mode:ident, $l:literal) => {
        #[wendle_attributes::__roundtrip($mode)]
        pub fn $name() -> i32 {
            $l
        }
    };
}
negative!(negative_full, full, -12);
negative!(negative_refs, refs, -12);

#[cfg(test)]
mod tests {
    #[test]
    fn every_round_trip_behaves_as_the_code_as_written() {
        let want = super::plain::all();
        assert_eq!(want.len(), 8);
        for (mode, got) in
            [("full", super::full::all()), ("refs", super::refs::all()), ("streams", super::streams::all())]
        {
            assert_eq!(got, want, "{mode}");
        }
    }

    #[test]
    fn invisible_groups_keep_their_meaning() {
        assert_eq!(super::doubled_refs(), 6);
        assert_eq!(super::doubled_streams(), 6);
        // Rebuilt, the invisible group is flattened by the compiler into
        // `1 + 2 * 2`: the check above would catch a glue that rebuilt it.
        assert_eq!(super::doubled_full(), 5);
    }

    #[test]
    fn negative_literals_survive() {
        assert_eq!(super::negative_full(), -12);
        assert_eq!(super::negative_refs(), -12);
    }
}

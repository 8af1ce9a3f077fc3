//! Methods that return a borrow taken through `&mut self` (a reader's buffer, a builder that
//! holds on to its serializer, a slot to write into) compile and behave as written under `err`,
//! `ret` and both, and record the events of their results.
#![deny(warnings)]

use wendle::collector;

/// The same three methods in one module per attribute arguments, on types of their own.
macro_rules! borrowing_methods {
    ($($module:ident: ($($args:tt)*);)*) => {$(
        mod $module {
            use std::io;
            use wendle::instrument;
            use wendle_e2e::Failure;

            pub struct Reader {
                pub buf: Vec<u8>,
            }

            impl Reader {
                #[instrument(skip_all, $($args)*)]
                pub fn fill_buf(&mut self) -> io::Result<&[u8]> {
                    if self.buf.is_empty() {
                        return Err(io::Error::new(io::ErrorKind::UnexpectedEof, "drained"));
                    }
                    Ok(&self.buf)
                }
            }

            #[derive(Debug)]
            pub struct Serializer {
                pub open: bool,
                pub out: String,
            }

            #[derive(Debug)]
            pub struct Compound<'a> {
                pub ser: &'a mut Serializer,
            }

            impl Serializer {
                #[instrument(skip_all, $($args)*)]
                pub fn start(&mut self) -> Result<Compound<'_>, Failure> {
                    if !self.open {
                        return Err(Failure::new("closed"));
                    }
                    Ok(Compound { ser: self })
                }
            }

            pub struct Slots(pub Vec<u32>);

            impl Slots {
                #[instrument(skip(self), $($args)*)]
                pub fn slot(&mut self, i: usize) -> Result<&mut u32, Failure> {
                    self.0.get_mut(i).ok_or_else(|| Failure::new("no slot"))
                }
            }
        }
    )*};
}

borrowing_methods! {
    with_err: (err);
    with_ret: (ret);
    with_err_and_ret: (err, ret);
}

/// Calls each method of `$module` once to succeed (using the borrow it returns) and once to
/// fail, and gives, per span in call order, its name, fields and the fields of its events.
macro_rules! exercise {
    ($module:ident) => {{
        use $module::{Reader, Serializer, Slots};
        let cap = collector::capture(|| {
            let mut reader = Reader { buf: vec![1, 2] };
            assert_eq!(reader.fill_buf().unwrap(), [1, 2]);
            reader.buf.clear();
            assert_eq!(reader.fill_buf().unwrap_err().to_string(), "drained");

            let mut ser = Serializer { open: true, out: String::new() };
            ser.start().unwrap().ser.out.push_str("written");
            assert_eq!(ser.out, "written");
            ser.open = false;
            assert!(ser.start().is_err());

            let mut slots = Slots(vec![0, 0]);
            *slots.slot(1).unwrap() = 7;
            assert_eq!(slots.0, [0, 7]);
            assert!(slots.slot(2).is_err());
        });
        cap.spans()
            .iter()
            .map(|s| format!("{} {}: {}", s.name, s.fields_text(), cap.event_texts_in(s).join("; ")))
            .collect::<Vec<_>>()
    }};
}

#[test]
fn borrows_returned_through_mut_self_leave_the_instrumented_body() {
    let rows = [
        (
            "err",
            exercise!(with_err),
            [
                "fill_buf : ",
                "fill_buf : error=drained",
                "start : ",
                "start : error=bad input: closed",
                "slot i=1: ",
                "slot i=2: error=bad input: no slot",
            ],
        ),
        (
            "ret",
            exercise!(with_ret),
            [
                "fill_buf : return=Ok([1, 2])",
                "fill_buf : return=Err(Custom { kind: UnexpectedEof, error: \"drained\" })",
                "start : return=Ok(Compound { ser: Serializer { open: true, out: \"\" } })",
                "start : return=Err(Failure { reason: \"closed\" })",
                "slot i=1: return=Ok(0)",
                "slot i=2: return=Err(Failure { reason: \"no slot\" })",
            ],
        ),
        (
            "err, ret",
            exercise!(with_err_and_ret),
            [
                "fill_buf : return=[1, 2]",
                "fill_buf : error=drained",
                "start : return=Compound { ser: Serializer { open: true, out: \"\" } }",
                "start : error=bad input: closed",
                "slot i=1: return=0",
                "slot i=2: error=bad input: no slot",
            ],
        ),
    ];
    for (args, recorded, expected) in rows {
        assert_eq!(recorded, expected, "#[instrument({args})]");
    }
}

//! Protocol Buffers encoding of the few OTLP messages the exporter sends, written by hand.
//!
//! Messages are written front to back into one `Vec<u8>`. A nested message's length comes
//! before its contents, so [`Writer::nested`] writes the contents first after a one-byte
//! length, then widens the length in place when the contents took 128 bytes or more; most
//! nested messages (attributes, ids, statuses) are short and never move.
//!
//! Field numbers are those of `opentelemetry/proto/{common,resource,trace}/v1` and
//! `collector/trace/v1/trace_service.proto`.

use crate::field::Value;
use std::fmt::Write as _;

const VARINT: u32 = 0;
const FIXED64: u32 = 1;
const LEN: u32 = 2;

pub(crate) struct Writer<'a>(pub(crate) &'a mut Vec<u8>);

impl Writer<'_> {
    fn varint(&mut self, mut n: u64) {
        while n >= 0x80 {
            self.0.push(n as u8 | 0x80);
            n >>= 7;
        }
        self.0.push(n as u8);
    }

    fn tag(&mut self, field: u32, wire: u32) {
        self.varint(u64::from(field << 3 | wire));
    }

    pub(crate) fn bytes(&mut self, field: u32, bytes: &[u8]) {
        self.tag(field, LEN);
        self.varint(bytes.len() as u64);
        self.0.extend_from_slice(bytes);
    }

    pub(crate) fn string(&mut self, field: u32, s: &str) {
        self.bytes(field, s.as_bytes());
    }

    pub(crate) fn uint(&mut self, field: u32, n: u64) {
        self.tag(field, VARINT);
        self.varint(n);
    }

    pub(crate) fn fixed64(&mut self, field: u32, n: u64) {
        self.tag(field, FIXED64);
        self.0.extend_from_slice(&n.to_le_bytes());
    }

    fn double(&mut self, field: u32, v: f64) {
        self.fixed64(field, v.to_bits());
    }

    /// Writes the message that `contents` writes as field `field`.
    pub(crate) fn nested(&mut self, field: u32, contents: impl FnOnce(&mut Writer<'_>)) {
        self.tag(field, LEN);
        let at = self.0.len();
        self.0.push(0);
        contents(&mut Writer(self.0));
        let len = self.0.len() - at - 1;
        if len < 0x80 {
            self.0[at] = len as u8;
            return;
        }
        let mut prefix = Vec::with_capacity(5);
        Writer(&mut prefix).varint(len as u64);
        self.0.splice(at..at + 1, prefix);
    }
}

/// Writes a `KeyValue` (`key` = 1, `value` = 2, an `AnyValue`) as field `field` of the message
/// being written. Integers that fit an `int64` are integers, floats doubles, booleans booleans;
/// everything else (wider integers, characters, `Debug` and `Display` values) a string.
pub(crate) fn key_value(w: &mut Writer<'_>, field: u32, key: &str, value: Value<'_>) {
    w.nested(field, |w| {
        w.string(1, key);
        w.nested(2, |w| any_value(w, value));
    });
}

/// The `AnyValue` of `value`: `string_value` = 1, `bool_value` = 2, `int_value` = 3,
/// `double_value` = 4.
fn any_value(w: &mut Writer<'_>, value: Value<'_>) {
    match value {
        Value::Bool(v) => w.uint(2, u64::from(v)),
        Value::I64(v) => w.uint(3, v as u64),
        Value::U64(v) => match i64::try_from(v) {
            Ok(v) => w.uint(3, v as u64),
            Err(_) => string_value(w, format_args!("{v}")),
        },
        Value::I128(&v) => match i64::try_from(v) {
            Ok(v) => w.uint(3, v as u64),
            Err(_) => string_value(w, format_args!("{v}")),
        },
        Value::U128(&v) => match i64::try_from(v) {
            Ok(v) => w.uint(3, v as u64),
            Err(_) => string_value(w, format_args!("{v}")),
        },
        Value::F32(v) => w.double(4, f64::from(v)),
        Value::F64(v) => w.double(4, v),
        Value::Str(v) => w.string(1, v),
        Value::Char(v) => w.string(1, v.encode_utf8(&mut [0; 4])),
        Value::Debug(v) => string_value(w, format_args!("{v:?}")),
        Value::Display(v) => string_value(w, format_args!("{v}")),
        // An empty field is not written at all; should one get here, it is an empty string.
        Value::Empty => w.string(1, ""),
    }
}

/// A `string_value` formatted straight into the message.
fn string_value(w: &mut Writer<'_>, text: std::fmt::Arguments<'_>) {
    w.nested(1, |w| {
        let _ = Utf8Sink(w.0).write_fmt(text);
    });
}

struct Utf8Sink<'a>(&'a mut Vec<u8>);

impl std::fmt::Write for Utf8Sink<'_> {
    fn write_str(&mut self, s: &str) -> std::fmt::Result {
        self.0.extend_from_slice(s.as_bytes());
        Ok(())
    }
}

/// Reads protobuf back, for the tests of this module and of the exporter.
#[cfg(test)]
pub(crate) mod read {
    /// One field: number, and either its integer value or its bytes.
    #[derive(Debug, PartialEq)]
    pub(crate) enum Item<'a> {
        Int(u32, u64),
        Bytes(u32, &'a [u8]),
    }

    pub(crate) fn fields(mut b: &[u8]) -> Vec<Item<'_>> {
        fn varint(b: &mut &[u8]) -> u64 {
            let mut n = 0u64;
            for shift in (0..64).step_by(7) {
                let byte = b[0];
                *b = &b[1..];
                n |= u64::from(byte & 0x7f) << shift;
                if byte < 0x80 {
                    break;
                }
            }
            n
        }
        let mut out = Vec::new();
        while !b.is_empty() {
            let tag = varint(&mut b);
            let (field, wire) = ((tag >> 3) as u32, tag & 7);
            match wire {
                0 => out.push(Item::Int(field, varint(&mut b))),
                1 => {
                    out.push(Item::Int(field, u64::from_le_bytes(b[..8].try_into().unwrap())));
                    b = &b[8..];
                }
                2 => {
                    let len = varint(&mut b) as usize;
                    out.push(Item::Bytes(field, &b[..len]));
                    b = &b[len..];
                }
                _ => panic!("wire type {wire}"),
            }
        }
        out
    }
}

#[cfg(test)]
mod tests {
    use super::read::{fields, Item};
    use super::*;

    #[test]
    fn values_keep_their_types() {
        let wide = u128::MAX;
        let small = 5i128;
        let cases: [(Value<'_>, Item<'_>); 10] = [
            (Value::Bool(true), Item::Int(2, 1)),
            (Value::I64(-1), Item::Int(3, u64::MAX)),
            (Value::U64(7), Item::Int(3, 7)),
            (Value::U64(u64::MAX), Item::Bytes(1, b"18446744073709551615")),
            (Value::I128(&small), Item::Int(3, 5)),
            (Value::U128(&wide), Item::Bytes(1, b"340282366920938463463374607431768211455")),
            (Value::F64(0.5), Item::Int(4, 0.5f64.to_bits())),
            (Value::Char('é'), Item::Bytes(1, "é".as_bytes())),
            (Value::Debug(&"q"), Item::Bytes(1, b"\"q\"")),
            (Value::Str("s"), Item::Bytes(1, b"s")),
        ];
        for (value, want) in cases {
            let mut buf = Vec::new();
            key_value(&mut Writer(&mut buf), 9, "k", value);
            let outer = fields(&buf);
            let Item::Bytes(9, kv) = outer[0] else { panic!("{outer:?}") };
            let kv = fields(kv);
            assert_eq!(kv[0], Item::Bytes(1, b"k"));
            let Item::Bytes(2, any) = kv[1] else { panic!("{kv:?}") };
            assert_eq!(fields(any), [want], "{value:?}");
        }
    }

    #[test]
    fn nested_lengths_widen_past_one_byte() {
        for len in [0usize, 1, 127, 128, 300, 20_000] {
            let mut buf = Vec::new();
            let mut w = Writer(&mut buf);
            w.uint(1, 1);
            w.nested(2, |w| w.0.extend(std::iter::repeat_n(7u8, len)));
            w.uint(3, 3);
            let read = fields(&buf);
            assert_eq!(read.len(), 3, "{len}");
            assert_eq!(read[1], Item::Bytes(2, &vec![7u8; len][..]), "{len}");
            assert_eq!(read[2], Item::Int(3, 3));
        }
    }
}

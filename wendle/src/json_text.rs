//! JSON text, what the JSON-lines output and the trace file share: strings and field values,
//! borrowed or owned, as JSON.
//!
//! User code (`Debug` and `Display` of field values) runs only while text is built, never under
//! a lock.

use crate::field::{Field, OwnedValue, Value};
use std::fmt::{self, Write as _};

/// Appends `s` with the escapes JSON requires: `"`, `\` and U+0000 to U+001F.
pub(crate) fn push_escaped(out: &mut String, s: &str) {
    let mut start = 0;
    for (i, b) in s.bytes().enumerate() {
        let short = match b {
            b'"' => "\\\"",
            b'\\' => "\\\\",
            b'\n' => "\\n",
            b'\r' => "\\r",
            b'\t' => "\\t",
            0x08 => "\\b",
            0x0c => "\\f",
            0..=0x1f => "",
            _ => continue,
        };
        // `b` is ASCII, so `i` is on a character boundary.
        out.push_str(&s[start..i]);
        if short.is_empty() {
            let _ = write!(out, "\\u{:04x}", b);
        } else {
            out.push_str(short);
        }
        start = i + 1;
    }
    out.push_str(&s[start..]);
}

/// Appends `s` as a JSON string, quotes included.
pub(crate) fn push_str(out: &mut String, s: &str) {
    out.push('"');
    push_escaped(out, s);
    out.push('"');
}

/// Appends the `Display` text of `value` as a JSON string, quotes included.
pub(crate) fn push_display(out: &mut String, value: impl fmt::Display) {
    out.push('"');
    let _ = write!(Escaping(out), "{value}");
    out.push('"');
}

/// Escapes what is written through it, so `Debug` and `Display` output goes straight into a
/// JSON string without an intermediate copy.
struct Escaping<'a>(&'a mut String);

impl fmt::Write for Escaping<'_> {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        push_escaped(self.0, s);
        Ok(())
    }
}

/// Appends a float: its shortest exact form (a JSON number), or `"NaN"`, `"inf"`, `"-inf"` as
/// strings, since JSON has no number for them.
fn push_float(out: &mut String, finite: bool, value: impl fmt::Debug) {
    if finite {
        let _ = write!(out, "{value:?}");
    } else {
        out.push('"');
        let _ = write!(out, "{value:?}");
        out.push('"');
    }
}

/// Appends `value` as JSON: numbers and booleans as themselves, everything else as a string,
/// `Empty` as `null`.
pub(crate) fn push_value(out: &mut String, value: Value<'_>) {
    match value {
        Value::Bool(v) => out.push_str(if v { "true" } else { "false" }),
        Value::I64(v) => {
            let _ = write!(out, "{v}");
        }
        Value::U64(v) => {
            let _ = write!(out, "{v}");
        }
        Value::I128(v) => {
            let _ = write!(out, "{v}");
        }
        Value::U128(v) => {
            let _ = write!(out, "{v}");
        }
        Value::F32(v) => push_float(out, v.is_finite(), v),
        Value::F64(v) => push_float(out, v.is_finite(), v),
        Value::Char(v) => push_str(out, v.encode_utf8(&mut [0; 4])),
        Value::Str(v) => push_str(out, v),
        Value::Debug(v) => {
            out.push('"');
            let _ = write!(Escaping(out), "{v:?}");
            out.push('"');
        }
        Value::Display(v) => push_display(out, v),
        Value::Empty => out.push_str("null"),
    }
}

/// Appends an owned value as JSON, as [`push_value`] appends a borrowed one: a `Debug` or
/// `Display` value is the string it formatted to.
pub(crate) fn push_owned_value(out: &mut String, value: &OwnedValue) {
    match value {
        OwnedValue::Bool(v) => push_value(out, Value::Bool(*v)),
        OwnedValue::I64(v) => push_value(out, Value::I64(*v)),
        OwnedValue::U64(v) => push_value(out, Value::U64(*v)),
        OwnedValue::I128(v) => push_value(out, Value::I128(v)),
        OwnedValue::U128(v) => push_value(out, Value::U128(v)),
        OwnedValue::F32(v) => push_value(out, Value::F32(*v)),
        OwnedValue::F64(v) => push_value(out, Value::F64(*v)),
        OwnedValue::Char(v) => push_value(out, Value::Char(*v)),
        OwnedValue::Str(v) | OwnedValue::Debug(v) | OwnedValue::Display(v) => push_str(out, v),
        OwnedValue::Empty => out.push_str("null"),
    }
}

/// Appends the fields that have a value as a JSON object.
pub(crate) fn push_owned_object(out: &mut String, fields: &[(&'static str, OwnedValue)]) {
    out.push('{');
    let mut first = true;
    for (name, value) in fields.iter().filter(|(_, v)| !v.is_empty()) {
        if !std::mem::take(&mut first) {
            out.push(',');
        }
        push_str(out, name);
        out.push(':');
        push_owned_value(out, value);
    }
    out.push('}');
}

/// Appends `"name":value` for each field that has a value, each preceded by a comma unless it
/// is the first member of the object (`*first`).
pub(crate) fn push_members(out: &mut String, fields: &[Field<'_>], first: &mut bool) {
    for field in fields.iter().filter(|f| !f.value().is_empty()) {
        if !std::mem::take(first) {
            out.push(',');
        }
        push_str(out, field.name());
        out.push(':');
        push_value(out, field.value());
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn strings_escape_quotes_backslashes_and_every_control_character() {
        let cases = [
            ("plain", r#""plain""#),
            ("a\"b\\c", r#""a\"b\\c""#),
            ("\n\r\t\u{8}\u{c}", r#""\n\r\t\b\f""#),
            ("\0\u{1}\u{1f}\u{7f}", "\"\\u0000\\u0001\\u001f\u{7f}\""),
            ("é ∑ 🦀 /", "\"é ∑ 🦀 /\""),
        ];
        for (input, want) in cases {
            let mut out = String::new();
            push_str(&mut out, input);
            assert_eq!(out, want, "{input:?}");
        }
    }

    #[test]
    fn values_take_their_natural_json_type() {
        struct Quote;
        impl fmt::Display for Quote {
            fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
                f.write_str("say \"hi\"\n")
            }
        }
        let big = u128::MAX;
        let cases: [(Value<'_>, &str); 14] = [
            (Value::Bool(true), "true"),
            (Value::I64(-3), "-3"),
            (Value::U64(u64::MAX), "18446744073709551615"),
            (Value::U128(&big), "340282366920938463463374607431768211455"),
            (Value::F64(0.1), "0.1"),
            (Value::F64(1e300), "1e300"),
            (Value::F32(0.1), "0.1"),
            (Value::F64(f64::NAN), r#""NaN""#),
            (Value::F64(f64::NEG_INFINITY), r#""-inf""#),
            (Value::F32(f32::INFINITY), r#""inf""#),
            (Value::Char('"'), r#""\"""#),
            (Value::Debug(&"q\""), r#""\"q\\\"\"""#),
            (Value::Display(&Quote), r#""say \"hi\"\n""#),
            (Value::Empty, "null"),
        ];
        for (value, want) in cases {
            let mut out = String::new();
            push_value(&mut out, value);
            assert_eq!(out, want, "{value:?}");
        }
    }
}

//! JSON text, what the JSON-lines output and the trace file share: strings and field values
//! as JSON, and the fields of a live span kept as JSON.
//!
//! User code (`Debug` and `Display` of field values) runs only while text is built, never under
//! a lock.

use crate::field::{Field, Value};
use crate::output::lock;
use crate::scratch;
use std::fmt::{self, Write as _};
use std::sync::Mutex;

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

/// The fields of a span as JSON values, in the order they were first given a value. Recording
/// a field again replaces its value, so an object written from the set has each name once.
pub(crate) struct FieldSet {
    /// The JSON of every value, one after the other.
    text: String,
    /// Each field's name and the range of its value in `text`.
    fields: Vec<(&'static str, usize, usize)>,
}

impl FieldSet {
    /// The set of `fields`, its text rendered in the thread's scratch buffer and copied once.
    pub(crate) fn new(fields: &[Field<'_>]) -> FieldSet {
        let mut entries = Vec::with_capacity(fields.len());
        let text = scratch::owned_text(|text| record_into(text, &mut entries, fields));
        FieldSet { text, fields: entries }
    }

    /// Takes the values of `other`, rendered before, over those of the same names.
    pub(crate) fn merge(&mut self, other: &FieldSet) {
        for &(name, start, end) in &other.fields {
            let at = self.text.len();
            self.text.push_str(&other.text[start..end]);
            set_entry(&mut self.fields, (name, at, self.text.len()));
        }
    }

    /// Appends the members `"name":value,...` (no braces), with the comma rule of
    /// [`push_members`].
    pub(crate) fn push_members(&self, out: &mut String, first: &mut bool) {
        for &(name, start, end) in &self.fields {
            if !std::mem::take(first) {
                out.push(',');
            }
            push_str(out, name);
            out.push(':');
            out.push_str(&self.text[start..end]);
        }
    }

    /// Appends the set as a JSON object.
    pub(crate) fn push_object(&self, out: &mut String) {
        out.push('{');
        self.push_members(out, &mut true);
        out.push('}');
    }
}

/// Appends the JSON of each field's value to `text`, and its name and range to `entries`, over
/// an entry of the same name.
fn record_into(text: &mut String, entries: &mut Vec<(&'static str, usize, usize)>, fields: &[Field<'_>]) {
    for field in fields.iter().filter(|f| !f.value().is_empty()) {
        let start = text.len();
        push_value(text, field.value());
        set_entry(entries, (field.name(), start, text.len()));
    }
}

/// Puts `entry` in the place of the entry of the same name, or last.
fn set_entry(entries: &mut Vec<(&'static str, usize, usize)>, entry: (&'static str, usize, usize)) {
    match entries.iter_mut().find(|(name, ..)| *name == entry.0) {
        Some(old) => *old = entry,
        None => entries.push(entry),
    }
}

/// The fields of a live span, shared by the threads that record into it and write it.
pub(crate) struct SpanFields(Mutex<FieldSet>);

impl SpanFields {
    pub(crate) fn new(fields: &[Field<'_>]) -> SpanFields {
        SpanFields(Mutex::new(FieldSet::new(fields)))
    }

    /// Records `fields` over the ones given before. The values are rendered before the lock is
    /// taken: one whose `Debug` panics leaves the set as it was.
    pub(crate) fn record(&self, fields: &[Field<'_>]) {
        let update = FieldSet::new(fields);
        lock(&self.0).merge(&update);
    }

    /// Appends the fields as a JSON object.
    pub(crate) fn push_object(&self, out: &mut String) {
        lock(&self.0).push_object(out);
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

    #[test]
    fn a_field_recorded_again_keeps_its_place_and_its_last_value() {
        let set = SpanFields::new(&[
            Field::new("a", Value::U64(1)),
            Field::new("later", Value::Empty),
            Field::new("b", Value::Str("x")),
        ]);
        set.record(&[Field::new("a", Value::U64(2)), Field::new("later", Value::Bool(false))]);
        let mut out = String::new();
        set.push_object(&mut out);
        assert_eq!(out, r#"{"a":2,"b":"x","later":false}"#);
    }
}

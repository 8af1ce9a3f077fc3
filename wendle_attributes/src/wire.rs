//! The constants of the buffer format, as the engine's table
//! `engine/abi/wire.def` gives them: every entry there is one declaration
//! here, in the same order, and the test below fails when the two differ
//! (printing what this file should declare). The glue reads only some of them.
#![allow(dead_code)]

pub(crate) const MAGIC: &[u8; 4] = b"WNDL";
pub(crate) const VERSION: u16 = 2;
pub(crate) const KIND_REQUEST: u8 = 1;
pub(crate) const KIND_TOKENS: u8 = 2;
pub(crate) const KIND_ERROR: u8 = 3;
pub(crate) const KIND_NEED: u8 = 4;
pub(crate) const TAG_IDENT: u8 = 1;
pub(crate) const TAG_PUNCT: u8 = 2;
pub(crate) const TAG_LITERAL: u8 = 3;
pub(crate) const TAG_GROUP: u8 = 4;
pub(crate) const TAG_REF: u8 = 5;
pub(crate) const TAG_GROUP_WITH_STREAM_REF: u8 = 6;
pub(crate) const TAG_OPAQUE: u8 = 7;
pub(crate) const DELIMITER_PARENTHESIS: u8 = 0;
pub(crate) const DELIMITER_BRACE: u8 = 1;
pub(crate) const DELIMITER_BRACKET: u8 = 2;
pub(crate) const DELIMITER_NONE: u8 = 3;
pub(crate) const SPACING_ALONE: u8 = 0;
pub(crate) const SPACING_JOINT: u8 = 1;
pub(crate) const WALK_SHALLOW: u8 = 0;
pub(crate) const WALK_DEEP: u8 = 1;
pub(crate) const CALL_SITE: u32 = 0xFFFFFFFF;

#[cfg(test)]
mod tests {
    /// The declaration of the table's entry `WENDLE_WIRE_<group>(<args>)`.
    fn declaration(group: &str, args: &[&str]) -> String {
        let constant = |prefix: &str, ty: &str| {
            let [name, value] = args else { panic!("wire.def: {group} takes a name and a value, not {args:?}") };
            format!("pub(crate) const {prefix}_{}: {ty} = {value};", screaming(name))
        };
        match group {
            "MAGIC" => {
                let bytes: String = args
                    .iter()
                    .map(|a| a.strip_prefix('\'').and_then(|a| a.strip_suffix('\'')).expect("a character literal"))
                    .collect();
                format!("pub(crate) const MAGIC: &[u8; {}] = b\"{bytes}\";", args.len())
            }
            "VERSION" => format!("pub(crate) const VERSION: u16 = {};", args[0]),
            "CALL_SITE" => format!("pub(crate) const CALL_SITE: u32 = {};", args[0]),
            "KIND" | "TAG" | "DELIMITER" | "SPACING" | "WALK" => constant(group, "u8"),
            _ => panic!("wire.def: an entry of group {group} that this file does not know"),
        }
    }

    /// `GroupWithStreamRef` as `GROUP_WITH_STREAM_REF`.
    fn screaming(name: &str) -> String {
        let mut out = String::new();
        for (i, c) in name.chars().enumerate() {
            if c.is_ascii_uppercase() && i > 0 {
                out.push('_');
            }
            out.push(c.to_ascii_uppercase());
        }
        out
    }

    /// The declarations the table asks for, in its order.
    fn from_table(def: &str) -> Vec<String> {
        def.lines()
            .map(str::trim)
            .filter_map(|line| line.strip_prefix("WENDLE_WIRE_"))
            .map(|entry| {
                let (group, rest) = entry.split_once('(').expect("an entry opens its arguments");
                let args = rest.strip_suffix(')').expect("an entry closes its arguments");
                declaration(group, &args.split(',').map(str::trim).collect::<Vec<_>>())
            })
            .collect()
    }

    #[test]
    fn the_constants_are_the_engines() {
        let want = from_table(include_str!("../engine/abi/wire.def"));
        let have: Vec<String> = include_str!("wire.rs")
            .lines()
            .take_while(|line| !line.starts_with("#[cfg(test)]"))
            .filter(|line| line.starts_with("pub(crate) const "))
            .map(str::to_owned)
            .collect();
        assert!(want.len() > 20, "wire.def read as {want:?}");
        assert_eq!(have, want, "src/wire.rs should declare, as engine/abi/wire.def says:\n{}\n", want.join("\n"));
    }
}

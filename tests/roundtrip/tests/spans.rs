//! Compiler errors inside round-tripped code point where they point in the
//! source. A scratch crate whose every `"… error"` string is a type error is
//! built with cargo; each must be reported at that string's line and column,
//! in every round-trip mode, also when the string came through a
//! `macro_rules!` fragment.

use std::collections::BTreeSet;
use std::path::PathBuf;
use std::process::Command;

const MODES: [&str; 3] = ["full", "refs", "streams"];

fn source() -> String {
    let mut s = String::from(
        "macro_rules! through {\n    ($name:ident, $mode:ident, $e:expr) => {\n        \
         #[wendle_attributes::__roundtrip($mode)]\n        pub fn $name() -> u32 { $e }\n    };\n}\n\n",
    );
    for mode in MODES {
        s += &format!(
            "#[wendle_attributes::__roundtrip({mode})]\n\
             pub mod {mode} {{\n\
             \x20   pub const TOP: u32 = \"top error\";\n\
             \x20   pub fn leaf() -> u32 {{\n\
             \x20       \"leaf error\"\n\
             \x20   }}\n\
             \x20   pub fn nested() -> Option<(u32, u8)> {{\n\
             \x20       Some((1, {{ let v: u8 = \"nested error\"; v }}))\n\
             \x20   }}\n\
             \x20   pub fn after_unicode() -> u32 {{ let _größe = 'ü'; \"unicode error\" }}\n\
             }}\n\
             through!(fragment_{mode}, {mode}, \"fragment error\");\n\n"
        );
    }
    s
}

/// Line and column (1-based, in characters) of every `"… error"` string.
fn expected(source: &str) -> BTreeSet<(usize, usize)> {
    let mut out = BTreeSet::new();
    for (i, line) in source.lines().enumerate() {
        let mut from = 0;
        while let Some(at) = line[from..].find(" error\"") {
            let end = from + at;
            let start = line[..end].rfind('"').unwrap();
            out.insert((i + 1, line[..start].chars().count() + 1));
            from = end + 1;
        }
    }
    out
}

#[test]
fn errors_point_at_their_tokens_after_a_round_trip() {
    let dir = PathBuf::from(env!("CARGO_TARGET_TMPDIR")).join("span-fixture");
    std::fs::create_dir_all(dir.join("src")).unwrap();
    let glue = PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../../wendle_attributes");
    let manifest = format!(
        "[package]\nname = \"span_fixture\"\nversion = \"0.0.0\"\nedition = \"2021\"\npublish = false\n\n\
         [dependencies]\nwendle_attributes = {{ path = {:?} }}\n\n[workspace]\n",
        glue.canonicalize().unwrap()
    );
    std::fs::write(dir.join("Cargo.toml"), manifest).unwrap();
    let source = source();
    std::fs::write(dir.join("src/lib.rs"), &source).unwrap();

    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".into());
    let output = Command::new(cargo)
        .args(["build", "--offline", "--quiet", "--message-format", "short"])
        .arg("--target-dir")
        .arg(dir.join("target"))
        .current_dir(&dir)
        .output()
        .expect("run cargo");
    let stderr = String::from_utf8_lossy(&output.stderr);
    assert!(!output.status.success(), "the fixture has errors; cargo said:\n{stderr}");

    let mut got = BTreeSet::new();
    for line in stderr.lines() {
        let Some(rest) = line.strip_prefix("src/lib.rs:") else { continue };
        let mut parts = rest.splitn(3, ':');
        let (Some(l), Some(c), Some(message)) = (parts.next(), parts.next(), parts.next()) else { continue };
        assert!(
            message.contains("error[E0308]"),
            "unexpected diagnostic: {line}\n{stderr}"
        );
        got.insert((l.parse::<usize>().unwrap(), c.parse::<usize>().unwrap()));
    }
    let want = expected(&source);
    assert_eq!(want.len(), 5 * MODES.len());
    assert_eq!(got, want, "cargo said:\n{stderr}");
}

//! Compiler errors inside round-tripped code point where they point in the
//! source. A scratch crate whose every `"… error"` string is a type error is
//! compiled with rustc against the proc-macro crate this test was built with;
//! each error must be reported at that string's line and column, in every
//! round-trip mode, also when the string came through a `macro_rules!`
//! fragment.

use std::collections::BTreeSet;
use std::ffi::OsStr;
use std::path::{Path, PathBuf};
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

/// The newest build of the proc-macro crate in this test's own dependency
/// directory (older builds of other configurations may lie there too).
fn proc_macro_crate(deps: &Path) -> PathBuf {
    let prefix = format!("{}wendle_attributes-", std::env::consts::DLL_PREFIX);
    let mut found: Vec<(std::time::SystemTime, PathBuf)> = std::fs::read_dir(deps)
        .unwrap_or_else(|e| panic!("reading {}: {e}", deps.display()))
        .filter_map(Result::ok)
        .map(|entry| entry.path())
        .filter(|p| {
            let name = p.file_name().and_then(OsStr::to_str).unwrap_or("");
            name.starts_with(&prefix) && name.ends_with(std::env::consts::DLL_SUFFIX)
        })
        .map(|p| (std::fs::metadata(&p).and_then(|m| m.modified()).expect("mtime"), p))
        .collect();
    found.sort();
    found.pop().unwrap_or_else(|| panic!("no {prefix}* in {}", deps.display())).1
}

#[test]
fn errors_point_at_their_tokens_after_a_round_trip() {
    let dir = PathBuf::from(env!("CARGO_TARGET_TMPDIR")).join("span-fixture");
    std::fs::create_dir_all(&dir).unwrap();
    let source = source();
    std::fs::write(dir.join("lib.rs"), &source).unwrap();

    let exe = std::env::current_exe().expect("test executable");
    let deps = exe.parent().expect("deps directory");
    let rustc = std::env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let output = Command::new(rustc)
        .current_dir(&dir)
        .args(["--edition=2021", "--crate-type=lib", "--crate-name=span_fixture", "--emit=metadata"])
        .args(["--error-format=short", "--color=never"])
        .arg("--out-dir")
        .arg(&dir)
        .arg("--extern")
        .arg(format!("wendle_attributes={}", proc_macro_crate(deps).display()))
        .arg("lib.rs")
        .output()
        .expect("run rustc");
    let stderr = String::from_utf8_lossy(&output.stderr);
    assert!(!output.status.success(), "the fixture has errors; rustc said:\n{stderr}");

    let mut got = BTreeSet::new();
    for line in stderr.lines() {
        let Some(rest) = line.strip_prefix("lib.rs:") else { continue };
        let mut parts = rest.splitn(3, ':');
        let (Some(l), Some(c), Some(message)) = (parts.next(), parts.next(), parts.next()) else { continue };
        assert!(message.contains("error[E0308]"), "unexpected diagnostic: {line}\n{stderr}");
        got.insert((l.parse::<usize>().unwrap(), c.parse::<usize>().unwrap()));
    }
    let want = expected(&source);
    assert_eq!(want.len(), 5 * MODES.len());
    assert_eq!(got, want, "rustc said:\n{stderr}");
}

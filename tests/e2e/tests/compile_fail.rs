//! The compiler's output for misuses of the attribute. Every `*.rs` under `tests/compile_fail`
//! is compiled as a library crate against the `wendle` this test was built with, and its errors
//! and warnings (one line each, with line and column) are compared with the `.stderr` file
//! beside it. `UPDATE_GOLDEN=1` rewrites the `.stderr` files from what the compiler said.
//!
//! A case whose name starts with `edition2015_` is compiled as a 2015-edition crate, the others
//! as 2021-edition crates.
//!
//! The cases are checked only for metadata (`--emit=metadata`), which runs every check the
//! cases need and no code generation, and run in parallel.

use std::ffi::OsStr;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

fn cases_dir() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR")).join("../compile_fail")
}

/// The directory of this test's own dependencies, and in it the newest build of `wendle`
/// (the one this test was linked against; older builds of other configurations may lie there
/// too). Its dependencies, the proc-macro crate among them, are found beside it by rustc.
fn wendle_rlib(deps: &Path) -> PathBuf {
    let mut found: Vec<(std::time::SystemTime, PathBuf)> = fs::read_dir(deps)
        .unwrap_or_else(|e| panic!("reading {}: {e}", deps.display()))
        .filter_map(Result::ok)
        .map(|entry| entry.path())
        .filter(|p| {
            let name = p.file_name().and_then(OsStr::to_str).unwrap_or("");
            name.starts_with("libwendle-") && name.ends_with(".rlib")
        })
        .map(|p| (fs::metadata(&p).and_then(|m| m.modified()).expect("rlib mtime"), p))
        .collect();
    found.sort();
    found.pop().unwrap_or_else(|| panic!("no libwendle-*.rlib in {}", deps.display())).1
}

/// What the compiler said, made independent of where the repository and the toolchain live.
fn normalise(stderr: &str, root: &Path) -> String {
    let root = root.to_string_lossy().into_owned();
    stderr.lines().map(|line| line.replace(&root, "$ROOT").replace('\\', "/").trim_end().to_owned() + "\n").collect()
}

struct Outcome {
    case: String,
    expected_path: PathBuf,
    actual: String,
}

fn compile(case: &Path, deps: &Path, rlib: &Path, out_dir: &Path) -> String {
    let name = case.file_stem().and_then(OsStr::to_str).expect("case name");
    let rustc = std::env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let edition = if name.starts_with("edition2015_") { "--edition=2015" } else { "--edition=2021" };
    let output = Command::new(rustc)
        .current_dir(cases_dir())
        .arg(edition)
        .args(["--crate-type=lib", "--emit=metadata", "--error-format=short", "--color=never"])
        .arg(format!("--crate-name={name}"))
        .arg("--out-dir")
        .arg(out_dir)
        .arg("--extern")
        .arg(format!("wendle={}", rlib.display()))
        .arg("-L")
        .arg(format!("dependency={}", deps.display()))
        .arg(case.file_name().expect("case file"))
        .output()
        .expect("running rustc");
    let root = cases_dir().join("../..").canonicalize().expect("repository root");
    normalise(&String::from_utf8_lossy(&output.stderr), &root)
}

#[test]
fn compiler_output_matches_the_expected_files() {
    let exe = std::env::current_exe().expect("test executable");
    let deps = exe.parent().expect("deps directory").to_path_buf();
    let rlib = wendle_rlib(&deps);
    let out_dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("compile_fail");
    fs::create_dir_all(&out_dir).expect("scratch directory");

    let mut cases: Vec<PathBuf> = fs::read_dir(cases_dir())
        .expect("cases directory")
        .filter_map(Result::ok)
        .map(|e| e.path())
        .filter(|p| p.extension() == Some(OsStr::new("rs")))
        .collect();
    cases.sort();

    let workers = std::thread::available_parallelism().map_or(2, |n| n.get());
    let outcomes: Vec<Outcome> = std::thread::scope(|scope| {
        let chunks: Vec<&[PathBuf]> = cases.chunks(cases.len().div_ceil(workers)).collect();
        let handles: Vec<_> = chunks
            .into_iter()
            .map(|chunk| {
                let (deps, rlib, out_dir) = (&deps, &rlib, &out_dir);
                scope.spawn(move || {
                    chunk
                        .iter()
                        .map(|case| Outcome {
                            case: case.file_name().unwrap().to_string_lossy().into_owned(),
                            expected_path: case.with_extension("stderr"),
                            actual: compile(case, deps, rlib, out_dir),
                        })
                        .collect::<Vec<_>>()
                })
            })
            .collect();
        handles.into_iter().flat_map(|h| h.join().expect("case thread")).collect()
    });

    let update = std::env::var_os("UPDATE_GOLDEN").is_some_and(|v| v == "1");
    let mut mismatches = Vec::new();
    for outcome in &outcomes {
        let expected = fs::read_to_string(&outcome.expected_path).unwrap_or_default();
        if expected == outcome.actual {
            continue;
        }
        if update {
            fs::write(&outcome.expected_path, &outcome.actual).expect("writing expected output");
        } else {
            mismatches.push(format!(
                "== {}\n-- expected ({}):\n{expected}-- actual:\n{}",
                outcome.case,
                outcome.expected_path.display(),
                outcome.actual
            ));
        }
    }
    assert!(
        mismatches.is_empty(),
        "compiler output differs (UPDATE_GOLDEN=1 rewrites the files):\n{}",
        mismatches.join("\n")
    );
}

/// A diagnostic at generated tokens that stand for several source tokens covers all of them
/// where the compiler can join spans (nightly, with `proc_macro_span` allowed), and their
/// first token elsewhere. The fixture's body gives no value: with `ret` rustc reports that at
/// the block that holds the body, which is spanned over the return type. `WENDLE_JOINED_SPANS=1` (or `0`) says which to expect; unset,
/// either is accepted, but the underline must start at the return type.
#[test]
fn spans_over_several_tokens_are_joined_where_the_compiler_can() {
    const SOURCE: &str = "#[wendle::instrument(ret)]\n\
                          pub fn joined() -> Result<u8, std::fmt::Error> {\n    let _ = 1;\n}\n";
    const RETURN_TYPE: &str = "Result<u8, std::fmt::Error>";
    let exe = std::env::current_exe().expect("test executable");
    let deps = exe.parent().expect("deps directory").to_path_buf();
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("joined_spans");
    fs::create_dir_all(&dir).expect("scratch directory");
    fs::write(dir.join("joined.rs"), SOURCE).expect("write the fixture");
    let rustc = std::env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let output = Command::new(rustc)
        .current_dir(&dir)
        .args(["--edition=2021", "--crate-type=lib", "--emit=metadata", "--color=never", "--crate-name=joined"])
        .arg("--out-dir")
        .arg(&dir)
        .arg("--extern")
        .arg(format!("wendle={}", wendle_rlib(&deps).display()))
        .arg("-L")
        .arg(format!("dependency={}", deps.display()))
        .arg("joined.rs")
        .output()
        .expect("running rustc");
    let stderr = String::from_utf8_lossy(&output.stderr);
    assert!(stderr.contains("error[E0308]"), "expected the mismatched types error; rustc said:\n{stderr}");

    // The quoted source line, then the line that underlines it.
    let lines: Vec<&str> = stderr.lines().collect();
    let quoted = lines.iter().position(|l| l.ends_with("pub fn joined() -> Result<u8, std::fmt::Error> {"));
    let quoted = quoted.unwrap_or_else(|| panic!("the function's line is not quoted; rustc said:\n{stderr}"));
    let column = |line: &str, what: &str| line.find(what).unwrap_or_else(|| panic!("no `{what}` in {line:?}"));
    let under = lines[quoted + 1];
    let start = column(under, "^");
    let width = under[start..].chars().take_while(|&c| c == '^').count();
    assert_eq!(start, column(lines[quoted], RETURN_TYPE), "rustc said:\n{stderr}");
    let (joined, first) = (RETURN_TYPE.len(), "Result".len());
    match std::env::var("WENDLE_JOINED_SPANS").as_deref() {
        Ok("1") => assert_eq!(width, joined, "expected the whole return type underlined; rustc said:\n{stderr}"),
        Ok("0") => assert_eq!(width, first, "expected only `Result` underlined; rustc said:\n{stderr}"),
        _ => assert!(width == joined || width == first, "rustc said:\n{stderr}"),
    }
}

/// The primary span of each error in `--error-format=json`, as `file:line:column`: what an
/// editor underlines. Reads the top-level `spans` of each diagnostic line only (its children
/// and macro backtraces come after them, or inside a span's `expansion`).
fn primary_spans(json: &str) -> Vec<String> {
    let field = |s: &str, key: &str| -> Option<String> {
        let at = s.find(&format!("\"{key}\":"))? + key.len() + 3;
        let rest = &s[at..];
        let end = if let Some(text) = rest.strip_prefix('"') { text.find('"')? + 2 } else { rest.find([',', '}'])? };
        Some(rest[..end].trim_matches('"').to_owned())
    };
    let mut out = Vec::new();
    for line in json.lines().filter(|l| l.contains("\"$message_type\":\"diagnostic\"") && l.contains("\"level\":\"error\"")) {
        let Some(spans) = line.split_once("\"spans\":[").map(|(_, s)| s.split("\"children\":").next().unwrap_or(s)) else { continue };
        let primary = spans.split("{\"file_name\":").skip(1).map(|s| format!("\"file_name\":{s}")).find(|s| {
            let own = s.split("\"expansion\":").next().unwrap_or(s);
            own.contains("\"is_primary\":true")
        });
        if let Some(span) = primary {
            let get = |k| field(&span, k).unwrap_or_default();
            out.push(format!("{}:{}:{}", get("file_name"), get("line_start"), get("column_start")));
        }
    }
    out
}

/// A type that lacks the trait a field needs is one error per mistake, and where the field is a
/// parameter, its primary span (what editors show) is the parameter in the user's file.
#[test]
fn missing_trait_errors_are_one_each_and_point_at_the_parameter() {
    let exe = std::env::current_exe().expect("test executable");
    let deps = exe.parent().expect("deps directory").to_path_buf();
    let rlib = wendle_rlib(&deps);
    let out_dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("compile_fail_json");
    fs::create_dir_all(&out_dir).expect("scratch directory");
    let rustc = std::env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let output = Command::new(rustc)
        .current_dir(cases_dir())
        .args(["--edition=2021", "--crate-type=lib", "--emit=metadata", "--error-format=json", "--crate-name=missing_traits"])
        .arg("--out-dir")
        .arg(&out_dir)
        .arg("--extern")
        .arg(format!("wendle={}", rlib.display()))
        .arg("-L")
        .arg(format!("dependency={}", deps.display()))
        .arg("missing_traits.rs")
        .output()
        .expect("running rustc");
    let json = String::from_utf8_lossy(&output.stderr);
    let spans = primary_spans(&json);
    // Six mistakes in the fixture: three parameters, a `%` field, `ret` and `err`.
    assert_eq!(spans.len(), 6, "one error per mistake; rustc said:\n{json}");
    for at in ["missing_traits.rs:7:39", "missing_traits.rs:13:31", "missing_traits.rs:30:40"] {
        assert!(spans.iter().any(|s| s == at), "no error at the parameter {at}; primary spans: {spans:?}");
    }
}

/// Runs rustc on `source` (a 2021-edition library) with `env` set; its short-form diagnostics.
fn compile_source(name: &str, source: &str, env: &[(&str, &str)]) -> String {
    compile_source_in(name, "2021", source, env)
}

fn compile_source_in(name: &str, edition: &str, source: &str, env: &[(&str, &str)]) -> String {
    let exe = std::env::current_exe().expect("test executable");
    let deps = exe.parent().expect("deps directory").to_path_buf();
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join(name);
    fs::create_dir_all(&dir).expect("scratch directory");
    fs::write(dir.join("case.rs"), source).expect("write the fixture");
    let rustc = std::env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let output = Command::new(rustc)
        .current_dir(&dir)
        .envs(env.iter().copied())
        .arg(format!("--edition={edition}"))
        .args(["--crate-type=lib", "--emit=metadata", "--error-format=short", "--color=never"])
        .arg(format!("--crate-name={name}"))
        .arg("--out-dir")
        .arg(&dir)
        .arg("--extern")
        .arg(format!("wendle={}", wendle_rlib(&deps).display()))
        .arg("-L")
        .arg(format!("dependency={}", deps.display()))
        .arg("case.rs")
        .output()
        .expect("running rustc");
    String::from_utf8_lossy(&output.stderr).into_owned()
}

/// `(` `n` times, `core`, `)` as often.
fn parens(n: usize, core: &str) -> String {
    "(".repeat(n) + core + &")".repeat(n)
}

/// Nesting as deep as rustc itself parses after the expansion (a little under its limits of
/// 1,188 parentheses, 2,420 patterns and 5,337 terms, and far under its 10,585 parenthesised
/// types) expands; input nested deeper than the engine reads is a compile error at the
/// user's tokens, never a panic of the macro.
#[test]
fn deep_nesting_expands_or_is_an_error_at_the_input() {
    let tuple = |n: usize, core: &str| "(".repeat(n) + core + &",)".repeat(n);
    let accepted = format!(
        "#![allow(unused_parens, unused_variables)]\n\
         #[wendle::instrument(fields(x = {field}))]\npub fn field() {{}}\n\
         #[wendle::instrument(fields(x = 1{sum}))]\npub fn sum() {{}}\n\
         #[wendle::instrument]\npub fn pattern({pattern}: i32) {{}}\n\
         #[wendle::instrument]\npub fn tuple({tuple_pattern}: {tuple_type}) {{}}\n\
         #[wendle::instrument]\npub fn parameter_type(a: {ty}) {{}}\n",
        field = parens(1100, "1"),
        sum = " + 1".repeat(5000),
        pattern = parens(2300, "a"),
        tuple_pattern = tuple(120, "a"),
        tuple_type = tuple(120, "i32"),
        ty = parens(5000, "i32"),
    );
    let stderr = compile_source("deep_accepted", &accepted, &[]);
    assert!(stderr.is_empty(), "rustc said:\n{stderr}");

    // Past 1,024 nested groups in a skip list: the engine's own error, at the first group.
    let skip = format!("#[wendle::instrument(skip({}))]\npub fn skips(a: i32) {{}}\n", parens(5000, "a"));
    let stderr = compile_source("deep_skip", &skip, &[]);
    assert!(stderr.starts_with("case.rs:1:27: error: expected ident\n"), "rustc said:\n{stderr}");

    // Past the engine's bound (rustc needs a larger stack to get there): the bound, at a group
    // inside the nesting.
    let deep = format!("#[wendle::instrument(skip({}))]\npub fn too_deep(a: i32) {{}}\n", parens(16400, "a"));
    let stderr = compile_source("deep_bound", &deep, &[("RUST_MIN_STACK", "268435456")]);
    let first = stderr.lines().next().unwrap_or("");
    assert!(
        first.starts_with("case.rs:1:") && first.ends_with(": error: nesting too deep: more than 16384 nested groups"),
        "rustc said:\n{stderr}"
    );
}

/// C-variadic functions (nightly only): the variadic parameter takes any pattern rustc takes
/// there. On a stable compiler the test has nothing to check.
#[test]
fn c_variadic_parameters_take_any_pattern() {
    let rustc = std::env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let version = Command::new(&rustc).arg("--version").output().expect("running rustc");
    if !String::from_utf8_lossy(&version.stdout).contains("nightly") {
        eprintln!("c_variadic_parameters_take_any_pattern: not a nightly compiler, nothing checked");
        return;
    }
    const SOURCE: &str = "#![feature(c_variadic)]\n#![allow(unused_parens)]\n\
                          #[wendle::instrument]\n\
                          pub unsafe extern \"C\" fn named(x: i32, mut args: ...) -> i32 {\n    let _ = &mut args;\n    x\n}\n\
                          #[wendle::instrument]\npub unsafe extern \"C\" fn parenthesised(_x: i32, (_a): ...) {}\n\
                          #[wendle::instrument]\npub unsafe extern \"C\" fn wild(_: ...) {}\n\
                          #[wendle::instrument]\npub unsafe extern \"C\" fn plain(_x: i32, _args: ...) {}\n";
    let stderr = compile_source("c_variadic", SOURCE, &[]);
    assert!(stderr.is_empty(), "rustc said:\n{stderr}");
}

/// Every kind of error the attribute leads to, from the macro itself and from the compiler on
/// the generated code, reads the same in a 2015-edition crate as in a 2021 one.
#[test]
fn errors_read_the_same_in_a_2015_crate() {
    const SOURCE: &str = "extern crate wendle;\n\
                          pub struct NoDebug;\n\
                          #[wendle::instrument]\npub fn not_debug(x: NoDebug) {\n    let _ = x;\n}\n\
                          #[wendle::instrument(ret)]\npub fn ret_not_debug() -> NoDebug {\n    NoDebug\n}\n\
                          #[wendle::instrument(err)]\npub fn err_not_display() -> Result<(), NoDebug> {\n    Ok(())\n}\n\
                          #[wendle::instrument(fields(a = %NoDebug))]\npub fn field_not_display() {}\n\
                          #[wendle::instrument]\npub fn mismatch() -> u8 {\n    let _x = 1;\n}\n\
                          #[wendle::instrument]\npub const fn konst() {}\n\
                          #[wendle::instrument(level = crate::LEVEL)]\npub fn keyword_path() {}\n\
                          #[wendle::instrument(skip(nope))]\npub fn skips_nothing() {}\n\
                          #[wendle::instrument]\npub struct NotAFunction;\n\
                          pub const LEVEL: wendle::Level = wendle::Level::INFO;\n";
    let later = compile_source_in("errors_2021", "2021", SOURCE, &[]);
    let earlier = compile_source_in("errors_2015", "2015", SOURCE, &[]);
    assert!(later.contains("error: aborting due to"), "rustc said:\n{later}");
    assert_eq!(earlier, later);
}

//! Builds the C++ engine into a static library and links it into the macro.
//!
//! Each directory under `engine/` is a layer, compiled as one translation
//! unit (the syntax layer as a few, see `SPLIT_LAYERS`): a generated
//! `OUT_DIR/layers/<layer>.cc` includes the layer's `.cc` files. What only
//! the command-line tool and the C++ tests use lives outside `engine/`, in
//! `tools/support/`, and is not compiled here.
//! The `cc` crate finds the compiler, archiver and platform flags for the
//! host (the compiler loads this crate, also when it cross-compiles) and
//! reads `CXX`, `CXXFLAGS` and `AR` in their usual host-specific forms. The
//! engine is C++20, always optimised at `-O1` whatever cargo's profile
//! (`-O2` made its cold compile a third longer for an expansion a fifth to a
//! third faster, some tens of microseconds a function), position independent
//! and with hidden symbols.
//!
//! It also tells the crate whether the compiler can join spans
//! (`cfg(wendle_nightly)`), by compiling a probe that does.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

fn main() {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let engine = manifest.join("engine");
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=engine");
    probe_span_join(&out);

    let jobs = env::var("NUM_JOBS").ok().and_then(|n| n.parse().ok()).unwrap_or(1);
    let split = if jobs <= 2 { SPLIT_LAYERS_FEW_JOBS } else { SPLIT_LAYERS };
    let units = write_layer_units(&engine, &out.join("layers"), split);

    let mut build = cc::Build::new();
    build.cpp(true).include(&engine).opt_level(1).debug(false).pic(true).warnings(false).extra_warnings(false);
    let msvc = build.get_compiler().is_like_msvc();
    if msvc {
        build.flag("/std:c++20").flag("/EHsc");
    } else {
        build.flag("-std=c++20").flag("-fvisibility=hidden");
    }
    let compiler = build.get_compiler();
    for object in compile_units(&compiler, &units, jobs) {
        build.object(object);
    }
    build.compile("wendle_engine");

    // `cc` reads these, in these forms (this crate is built for the host),
    // but does not declare them.
    let target = env::var("TARGET").expect("TARGET");
    for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        for key in [
            format!("{var}_{target}"),
            format!("{var}_{}", target.replace('-', "_")),
            format!("HOST_{var}"),
            var.into(),
        ] {
            println!("cargo:rerun-if-env-changed={key}");
        }
    }
}

/// The layer whose entry points catch every exception, so that none reaches
/// the host. The other layers neither throw nor catch, and with GCC and
/// Clang they are compiled without exceptions (their unwind code was a fifth
/// of the compile). An allocation failure there still throws `bad_alloc`
/// from `operator new`; their unwind tables (`-funwind-tables`, the default
/// on most hosts, asked for on all) carry it through their frames, without
/// running their destructors, to this layer's catch, which answers with an
/// error response. What the unwound frames held is leaked.
const EXCEPTION_LAYER: &str = "abi";

/// Compiles each unit into an object next to it, at most `jobs` compiles at
/// a time (cargo's `NUM_JOBS`), and returns the objects. The compiles are run
/// here rather than by `cc`'s `parallel` feature, whose dependencies took
/// longer to build than the parallel compile saved. Every compile but one at
/// a time (the build script's own job) first takes a token from cargo's
/// jobserver, so that they run in job slots cargo is not using; without a
/// jobserver, the units are compiled one after the other.
fn compile_units(compiler: &cc::Tool, units: &[PathBuf], jobs: usize) -> Vec<PathBuf> {
    let next = std::sync::atomic::AtomicUsize::new(0);
    let objects: Vec<PathBuf> =
        units.iter().map(|u| u.with_extension(if compiler.is_like_msvc() { "obj" } else { "o" })).collect();
    let jobserver = Jobserver::from_env();
    let workers = if jobserver.is_some() { jobs.clamp(1, units.len().max(1)) } else { 1 };
    std::thread::scope(|scope| {
        for worker in 0..workers {
            let (next, objects, jobserver) = (&next, &objects, &jobserver);
            scope.spawn(move || loop {
                if next.load(std::sync::atomic::Ordering::Relaxed) >= units.len() {
                    break;
                }
                let token = match jobserver {
                    Some(j) if worker > 0 => match j.acquire() {
                        Some(token) => Some(token),
                        None => break,
                    },
                    _ => None,
                };
                let i = next.fetch_add(1, std::sync::atomic::Ordering::Relaxed);
                if let Some(unit) = units.get(i) {
                    compile_unit(compiler, unit, &objects[i]);
                }
                if let (Some(j), Some(token)) = (jobserver, token) {
                    j.release(token);
                }
            });
        }
    });
    objects
}

/// A client of the jobserver cargo hands its build scripts (the make
/// protocol: a token is a byte read from the server's pipe or fifo and
/// written back when its job is done), as `CARGO_MAKEFLAGS` names it. Unix
/// only; elsewhere there is none.
struct Jobserver {
    read: fs::File,
    write: fs::File,
}

impl Jobserver {
    #[cfg(unix)]
    fn from_env() -> Option<Jobserver> {
        let flags = env::var("CARGO_MAKEFLAGS").ok()?;
        let auth = flags
            .split_whitespace()
            .rev()
            .find_map(|f| f.strip_prefix("--jobserver-auth=").or_else(|| f.strip_prefix("--jobserver-fds=")))?;
        let open = |path: &str, write: bool| fs::OpenOptions::new().read(!write).write(write).open(path).ok();
        if let Some(fifo) = auth.strip_prefix("fifo:") {
            return Some(Jobserver { read: open(fifo, false)?, write: open(fifo, true)? });
        }
        // The pipe's ends are descriptors cargo let this process inherit:
        // opened again through `/dev/fd`, so that closing ours leaves them be.
        let (r, w) = auth.split_once(',')?;
        let (r, w): (u32, u32) = (r.parse().ok()?, w.parse().ok()?);
        Some(Jobserver { read: open(&format!("/dev/fd/{r}"), false)?, write: open(&format!("/dev/fd/{w}"), true)? })
    }

    #[cfg(not(unix))]
    fn from_env() -> Option<Jobserver> {
        None
    }

    /// Waits for a token; none when the jobserver is gone.
    fn acquire(&self) -> Option<u8> {
        use std::io::Read;
        let mut token = [0u8];
        (&self.read).read_exact(&mut token).ok().map(|()| token[0])
    }

    fn release(&self, token: u8) {
        use std::io::Write;
        let _ = (&self.write).write_all(&[token]);
    }
}

fn compile_unit(compiler: &cc::Tool, unit: &Path, object: &Path) {
    let mut command = compiler.to_command();
    let layer = unit.file_stem().map(|s| s.to_string_lossy().into_owned()).unwrap_or_default();
    let layer = layer.split('-').next().unwrap_or_default();
    if compiler.is_like_msvc() {
        command.arg(format!("/Fo{}", object.display()));
    } else {
        if layer != EXCEPTION_LAYER {
            command.args(["-fno-exceptions", "-funwind-tables"]);
        }
        command.arg("-o").arg(object);
    }
    command.arg("-c").arg(unit);
    let output = command.output().unwrap_or_else(|e| panic!("cannot run the C++ compiler ({command:?}): {e}"));
    if !output.status.success() {
        panic!(
            "compiling {} failed ({command:?}):\n{}{}",
            unit.display(),
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        );
    }
}

/// Layers compiled as more than one translation unit. The syntax layer has as
/// much code as all the others together; as one unit, its compile alone would
/// hold up the whole build on a machine with cores to spare. Each group names
/// files by the start of their names; the files no group takes form one more
/// unit.
type SplitLayers = &'static [(&'static str, &'static [&'static [&'static str]])];
const SPLIT_LAYERS: SplitLayers = &[("syntax", &[&["parse_expr"], &["parse_"], &["print_", "walk_", "regroup"]])];
/// The split with one or two jobs, where every unit's share of compiling the
/// headers (most of a second each) counts in full: the syntax layer's
/// parsers, and the rest.
const SPLIT_LAYERS_FEW_JOBS: SplitLayers = &[("syntax", &[&["parse_"]])];

/// Writes the translation units of every directory of `engine` (one
/// `<layer>.cc` that includes the layer's sources, or several for the layers
/// of `split`) and returns their paths, the unit with the most source
/// first: the compiles start in this order, and with few job slots the
/// longest should not start last.
fn write_layer_units(engine: &Path, dir: &Path, split: SplitLayers) -> Vec<PathBuf> {
    fs::create_dir_all(dir).expect("create the layers directory");
    let mut layers: Vec<PathBuf> = read_dir(engine).into_iter().filter(|p| p.is_dir()).collect();
    layers.sort();
    let mut units = Vec::new();
    for layer in &layers {
        let mut sources = Vec::new();
        collect_sources(layer, &mut sources);
        sources.sort();
        let name = layer.file_name().expect("layer name").to_string_lossy().into_owned();
        let groups = split.iter().find(|(l, _)| *l == name).map_or(&[][..], |(_, g)| *g);
        let mut left = sources;
        for (i, prefixes) in groups.iter().enumerate() {
            let file_name =
                |src: &PathBuf| src.file_name().map(|f| f.to_string_lossy().into_owned()).unwrap_or_default();
            let (taken, rest): (Vec<PathBuf>, Vec<PathBuf>) =
                left.into_iter().partition(|src| prefixes.iter().any(|p| file_name(src).starts_with(p)));
            left = rest;
            units.extend(write_unit(engine, &dir.join(format!("{name}-{i}.cc")), &taken));
        }
        units.extend(write_unit(engine, &dir.join(format!("{name}.cc")), &left));
    }
    units.sort_by_key(|(size, _)| std::cmp::Reverse(*size));
    units.into_iter().map(|(_, unit)| unit).collect()
}

/// Writes `unit`, a translation unit including `sources`, unless it already
/// says that; its source size and path, or nothing for no sources.
fn write_unit(engine: &Path, unit: &Path, sources: &[PathBuf]) -> Option<(u64, PathBuf)> {
    if sources.is_empty() {
        return None;
    }
    let size: u64 = sources.iter().map(|src| fs::metadata(src).map_or(0, |m| m.len())).sum();
    let text: String = sources.iter().map(|src| format!("#include \"{}\"\n", include_path(engine, src))).collect();
    if fs::read_to_string(unit).ok().as_deref() != Some(text.as_str()) {
        fs::write(unit, text).expect("write a translation unit");
    }
    Some((size, unit.to_path_buf()))
}

/// `src` relative to `engine`, with `/` between components.
fn include_path(engine: &Path, src: &Path) -> String {
    let rel = src.strip_prefix(engine).expect("source inside engine/");
    rel.components().map(|c| c.as_os_str().to_string_lossy()).collect::<Vec<_>>().join("/")
}

fn collect_sources(dir: &Path, sources: &mut Vec<PathBuf>) {
    for path in read_dir(dir) {
        if path.is_dir() {
            collect_sources(&path, sources);
        } else if path.extension().is_some_and(|e| e == "cc") {
            sources.push(path);
        }
    }
}

fn read_dir(dir: &Path) -> Vec<PathBuf> {
    fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot read {}: {e}", dir.display()))
        .map(|entry| entry.expect("directory entry").path())
        .collect()
}

/// A crate that joins two spans under the unstable feature that allows it.
const SPAN_JOIN_PROBE: &str = "\
#![feature(proc_macro_span)]
extern crate proc_macro;
pub fn join(a: proc_macro::Span, b: proc_macro::Span) -> Option<proc_macro::Span> {
    a.join(b)
}
";

/// Sets `cfg(wendle_nightly)` when the probe compiles with the compiler,
/// wrappers and flags cargo builds this crate with: the feature exists, has
/// this API, and is allowed (`-Zallow-features` may leave it out).
fn probe_span_join(out: &Path) {
    println!("cargo::rustc-check-cfg=cfg(wendle_nightly)");
    for var in ["RUSTC", "RUSTC_WRAPPER", "RUSTC_WORKSPACE_WRAPPER", "RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS"] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    let dir = out.join("span-join-probe");
    fs::create_dir_all(&dir).expect("create the probe directory");
    let src = dir.join("probe.rs");
    fs::write(&src, SPAN_JOIN_PROBE).expect("write the probe");

    // Cargo runs `RUSTC_WRAPPER RUSTC_WORKSPACE_WRAPPER RUSTC args`, each when set.
    let var = |name: &str| env::var_os(name).filter(|v| !v.is_empty());
    let mut program: Vec<OsString> =
        ["RUSTC_WRAPPER", "RUSTC_WORKSPACE_WRAPPER"].iter().filter_map(|w| var(w)).collect();
    program.push(var("RUSTC").unwrap_or_else(|| "rustc".into()));
    let mut command = Command::new(&program[0]);
    command.args(&program[1..]);
    if let Some(flags) = env::var("CARGO_ENCODED_RUSTFLAGS").ok().filter(|f| !f.is_empty()) {
        command.args(flags.split('\x1f'));
    }
    if let Some(target) = var("TARGET") {
        command.arg("--target").arg(target);
    }
    command
        .args(["--edition=2021", "--crate-type=lib", "--crate-name=wendle_span_join_probe", "--emit=metadata"])
        .arg("--out-dir")
        .arg(&dir)
        .arg(&src)
        .stdout(Stdio::null())
        .stderr(Stdio::null());
    if command.status().is_ok_and(|s| s.success()) {
        println!("cargo:rustc-cfg=wendle_nightly");
    }
}

//! Builds the C++ engine into a static library and links it into the macro.
//!
//! The `.cc` files under `engine/` are compiled as a few translation units,
//! as many as cargo runs jobs (at most `MAX_UNITS`): each generated
//! `OUT_DIR/units/unit-<n>.cc` includes some of them, packed so that the units
//! are about the same size (see `write_units`). What only the command-line
//! tool and the C++ tests use lives outside `engine/`, in `tools/support/`,
//! and is not compiled here.
//! The `cc` crate finds the compiler, archiver and platform flags for the
//! host (the compiler loads this crate, also when it cross-compiles) and
//! reads `CXX`, `CXXFLAGS` and `AR` in their usual host-specific forms. The
//! engine is C++20, always optimised at `-O1` whatever cargo's profile
//! (`-O2` made its cold compile a third longer for an expansion a fifth to a
//! third faster, some tens of microseconds a function), position independent,
//! with hidden symbols and with its assertions compiled out (`NDEBUG`): they
//! catch slips of ours in the sanitizer build of the C++ tests, and the macro
//! never aborts the compiler over one.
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
    let units = write_units(&engine, &out.join("units"), jobs.clamp(1, MAX_UNITS));

    let mut build = cc::Build::new();
    build.cpp(true).include(&engine).opt_level(1).debug(false).pic(true).warnings(false).extra_warnings(false);
    build.define("NDEBUG", None);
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
fn compile_units(compiler: &cc::Tool, units: &[Unit], jobs: usize) -> Vec<PathBuf> {
    let next = std::sync::atomic::AtomicUsize::new(0);
    let objects: Vec<PathBuf> =
        units.iter().map(|u| u.path.with_extension(if compiler.is_like_msvc() { "obj" } else { "o" })).collect();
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

fn compile_unit(compiler: &cc::Tool, unit: &Unit, object: &Path) {
    let mut command = compiler.to_command();
    if compiler.is_like_msvc() {
        command.arg(format!("/Fo{}", object.display()));
    } else {
        if !unit.exceptions {
            command.args(["-fno-exceptions", "-funwind-tables"]);
        }
        command.arg("-o").arg(object);
    }
    command.arg("-c").arg(&unit.path);
    let output = command.output().unwrap_or_else(|e| panic!("cannot run the C++ compiler ({command:?}): {e}"));
    if !output.status.success() {
        panic!(
            "compiling {} failed ({command:?}):\n{}{}",
            unit.path.display(),
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        );
    }
}

/// Translation units at most, whatever the number of jobs. Each unit pays
/// for the headers again (most of a second), and past this many the largest
/// unit no longer shrinks by much.
const MAX_UNITS: usize = 8;

/// A generated translation unit.
struct Unit {
    path: PathBuf,
    /// Whether it holds a source of `EXCEPTION_LAYER`, and so is compiled
    /// with exceptions.
    exceptions: bool,
}

/// Writes `count` translation units that include the engine's sources and
/// returns them, the largest first: the compiles start in this order, and
/// with few job slots the longest should not start last. The sources are
/// packed by size, the largest first, each into the unit with the least
/// source so far, so that the units take about as long to compile. The
/// layers are mixed freely: every source compiles in one unit with any
/// other (no two define the same file-local name), which the build of every
/// change checks. A unit already saying what it should is left untouched.
fn write_units(engine: &Path, dir: &Path, count: usize) -> Vec<Unit> {
    fs::create_dir_all(dir).expect("create the units directory");
    let mut sources = Vec::new();
    collect_sources(engine, &mut sources);
    let mut sized: Vec<(u64, PathBuf)> =
        sources.into_iter().map(|src| (fs::metadata(&src).map_or(0, |m| m.len()), src)).collect();
    sized.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(&b.1)));
    let mut bins: Vec<(u64, Vec<PathBuf>)> = vec![(0, Vec::new()); count.max(1)];
    for (size, src) in sized {
        let bin = bins.iter_mut().min_by_key(|(total, _)| *total).expect("at least one unit");
        bin.0 += size;
        bin.1.push(src);
    }
    bins.retain(|(_, srcs)| !srcs.is_empty());
    bins.sort_by_key(|bin| std::cmp::Reverse(bin.0));
    let exception_layer = engine.join(EXCEPTION_LAYER);
    let mut units = Vec::new();
    for (i, (_, mut srcs)) in bins.into_iter().enumerate() {
        srcs.sort();
        let path = dir.join(format!("unit-{i}.cc"));
        let text: String = srcs.iter().map(|src| format!("#include \"{}\"\n", include_path(engine, src))).collect();
        if fs::read_to_string(&path).ok().as_deref() != Some(text.as_str()) {
            fs::write(&path, text).expect("write a translation unit");
        }
        units.push(Unit { path, exceptions: srcs.iter().any(|src| src.starts_with(&exception_layer)) });
    }
    units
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

//! Builds the C++ engine into a static library and links it into the macro.
//!
//! Every `engine/**/*.cc` is compiled with the system C++ compiler, in
//! parallel, always optimised and position independent whatever cargo's
//! profile, for the host: the compiler loads this crate, also when it
//! cross-compiles. Objects stay in `OUT_DIR` and are rebuilt only when their
//! source is newer; any header change, or a changed compiler or flags,
//! rebuilds them all. The compiler is `CXX_<host>`, `HOST_CXX`, `CXX` or
//! `c++`; extra flags come from the `CXXFLAGS` variables of the same names,
//! the archiver from `AR` likewise (default `ar`).
//!
//! It also tells the crate whether the compiler is a nightly one
//! (`cfg(wendle_nightly)`), where spans can be joined.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::SystemTime;

fn main() {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let engine = manifest.join("engine");
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let host = env::var("HOST").expect("HOST");

    detect_nightly();

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=engine");
    let mut sources = Vec::new();
    let mut headers = Vec::new();
    scan(&engine, &mut sources, &mut headers);
    sources.sort();
    for f in sources.iter().chain(&headers) {
        println!("cargo:rerun-if-changed={}", f.display());
    }

    let cxx = host_var("CXX", &host).unwrap_or_else(|| "c++".into());
    let ar = host_var("AR", &host).unwrap_or_else(|| "ar".into());
    let mut flags: Vec<String> = ["-std=c++20", "-O2", "-fPIC", "-fvisibility=hidden"]
        .iter()
        .map(|s| s.to_string())
        .collect();
    flags.push(format!("-I{}", engine.display()));
    if let Some(extra) = host_var("CXXFLAGS", &host) {
        flags.extend(extra.split_whitespace().map(String::from));
    }

    // A different compiler or different flags make every object stale.
    let objdir = out.join("engine-obj");
    let stamp = out.join("engine-command");
    let command = format!("{cxx} {}", flags.join(" "));
    let mut newest_input = headers.iter().filter_map(|h| mtime(h)).max();
    if fs::read_to_string(&stamp).ok().as_deref() != Some(command.as_str()) {
        newest_input = Some(SystemTime::now());
    }

    let mut objects = Vec::new();
    let mut stale = Vec::new();
    for src in &sources {
        let rel = src.strip_prefix(&engine).expect("source inside engine/");
        let obj = objdir.join(rel).with_extension("o");
        let fresh = match (mtime(&obj), mtime(src)) {
            (Some(o), Some(s)) => o >= s && newest_input.is_none_or(|h| o >= h),
            _ => false,
        };
        if !fresh {
            stale.push((src.clone(), obj.clone()));
        }
        objects.push(obj);
    }

    compile_all(&cxx, &flags, &stale);
    fs::write(&stamp, &command).expect("write the command stamp");

    let lib = out.join("libwendle_engine.a");
    let _ = fs::remove_file(&lib);
    let status = Command::new(&ar)
        .arg("crs")
        .arg(&lib)
        .args(&objects)
        .status()
        .unwrap_or_else(|e| panic!("cannot run the archiver `{ar}`: {e}"));
    assert!(status.success(), "`{ar} crs` failed");

    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=wendle_engine");
    if let Some(runtime) = cxx_runtime(&host) {
        println!("cargo:rustc-link-lib=dylib={runtime}");
    }
}

/// Compiles `jobs` (source, object) on one thread per core.
fn compile_all(cxx: &str, flags: &[String], jobs: &[(PathBuf, PathBuf)]) {
    let next = AtomicUsize::new(0);
    let failures = Mutex::new(Vec::new());
    let threads = thread::available_parallelism().map_or(1, |n| n.get()).min(jobs.len().max(1));
    thread::scope(|scope| {
        for _ in 0..threads {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                let Some((src, obj)) = jobs.get(i) else { break };
                if let Err(message) = compile(cxx, flags, src, obj) {
                    failures.lock().unwrap().push(message);
                }
            });
        }
    });
    let failures = failures.into_inner().unwrap();
    if !failures.is_empty() {
        for f in &failures {
            eprintln!("{f}");
        }
        panic!("{} engine source file(s) failed to compile", failures.len());
    }
}

fn compile(cxx: &str, flags: &[String], src: &Path, obj: &Path) -> Result<(), String> {
    fs::create_dir_all(obj.parent().unwrap()).map_err(|e| e.to_string())?;
    // Compile to a temporary name so that an interrupted build leaves no
    // object that looks fresh.
    let tmp = obj.with_extension("o.tmp");
    let output = Command::new(cxx)
        .args(flags)
        .arg("-c")
        .arg(src)
        .arg("-o")
        .arg(&tmp)
        .output()
        .map_err(|e| format!("cannot run the C++ compiler `{cxx}`: {e}"))?;
    let stderr = String::from_utf8_lossy(&output.stderr);
    if !output.status.success() {
        return Err(format!("compiling {} failed:\n{stderr}", src.display()));
    }
    for line in stderr.lines().filter(|l| !l.trim().is_empty()) {
        println!("cargo:warning={line}");
    }
    fs::rename(&tmp, obj).map_err(|e| e.to_string())
}

fn scan(dir: &Path, sources: &mut Vec<PathBuf>, headers: &mut Vec<PathBuf>) {
    let entries = fs::read_dir(dir).unwrap_or_else(|e| panic!("cannot read {}: {e}", dir.display()));
    for entry in entries {
        let path = entry.expect("directory entry").path();
        if path.is_dir() {
            scan(&path, sources, headers);
        } else {
            match path.extension().and_then(|e| e.to_str()) {
                Some("cc") => sources.push(path),
                Some("h") => headers.push(path),
                _ => {}
            }
        }
    }
}

fn mtime(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

/// The host's value of a build variable: `NAME_<host>` (as written, or with
/// underscores), then `HOST_NAME`, then `NAME`.
fn host_var(name: &str, host: &str) -> Option<String> {
    let keys = [
        format!("{name}_{host}"),
        format!("{name}_{}", host.replace('-', "_")),
        format!("HOST_{name}"),
        name.to_string(),
    ];
    for key in &keys {
        println!("cargo:rerun-if-env-changed={key}");
    }
    keys.iter().find_map(|k| env::var(k).ok().filter(|v| !v.trim().is_empty()))
}

/// The C++ runtime library of the host platform.
fn cxx_runtime(host: &str) -> Option<&'static str> {
    if host.contains("msvc") {
        None
    } else if host.contains("apple") || host.contains("freebsd") || host.contains("openbsd") {
        Some("c++")
    } else {
        Some("stdc++")
    }
}

/// Sets `cfg(wendle_nightly)` when the compiler accepts unstable features.
fn detect_nightly() {
    println!("cargo::rustc-check-cfg=cfg(wendle_nightly)");
    println!("cargo:rerun-if-env-changed=RUSTC");
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let Ok(output) = Command::new(rustc).arg("-vV").output() else { return };
    let text = String::from_utf8_lossy(&output.stdout);
    let nightly = text
        .lines()
        .find_map(|l| l.strip_prefix("release: "))
        .is_some_and(|r| r.contains("nightly") || r.contains("dev"));
    if nightly {
        println!("cargo:rustc-cfg=wendle_nightly");
    }
}

//! Builds the C++ engine into a static library and links it into the macro.
//!
//! The `.cc` files under `engine/` are compiled as a few translation units,
//! at most as many as cargo runs jobs (and `MAX_UNITS`): each generated
//! `OUT_DIR/units/unit-<n>.cc` includes some of them, packed by their
//! measured compile cost so that the units take about as long (see `pack`).
//! `OUT_DIR/unit-times.tsv` says how long each unit took. What only the command-line
//! tool and the C++ tests use lives outside `engine/`, in `tools/support/`,
//! and is not compiled here.
//! The `cc` crate finds the compiler, archiver and platform flags for the
//! host (the compiler loads this crate, also when it cross-compiles) and
//! reads `CXX`, `CXXFLAGS` and `AR` in their usual host-specific forms. The
//! engine is C++20, always optimised at `OPT_LEVEL` whatever cargo's
//! profile, position independent, with hidden symbols and with its
//! assertions compiled out (`NDEBUG`): they catch slips of ours in the
//! sanitizer build of the C++ tests, and the macro never aborts the compiler
//! over one.
//!
//! Before any of that it checks once that the compiler runs and compiles
//! C++20, and stops with one message saying what to install or set when it
//! does not (`check_compiler`); the same probe finds the standard library
//! the compiler uses, which is the one linked.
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
    println!("cargo:rerun-if-changed={COSTS_FILE}");
    // `cc` reads these, in these forms (this crate is built for the host),
    // but does not declare them. Declared first, so that a build stopped for
    // want of a compiler runs again when one is named.
    let target = env::var("TARGET").expect("TARGET");
    for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        for key in cc_env_keys(var, &target) {
            println!("cargo:rerun-if-env-changed={key}");
        }
    }

    let mut build = cc::Build::new();
    build.cpp(true).include(&engine).debug(false).pic(true).warnings(false).extra_warnings(false);
    build.define("NDEBUG", None);
    let msvc = build.get_compiler().is_like_msvc();
    if msvc {
        build.opt_level(1).flag("/std:c++20").flag("/EHsc");
    } else {
        build.opt_level_str(OPT_LEVEL).flag("-std=c++20").flag("-fvisibility=hidden");
    }
    let compiler = build.get_compiler();
    let stdlib = check_compiler(&compiler, &out.join("cxx-probe")).unwrap_or_else(|message| stop(&message));
    // The standard library the compiler uses is the one to link, unless the
    // user named one (`cc` reads `CXXSTDLIB` then) or the target has its own
    // (MSVC links it by itself; Android names the shared libc++ its way).
    let user_stdlib = cc_env_keys("CXXSTDLIB", &target).iter().any(|k| env::var_os(k).is_some());
    if !user_stdlib && !target.contains("android") {
        match stdlib {
            StdLib::LibCxx => drop(build.cpp_link_stdlib("c++")),
            StdLib::LibStdCxx => drop(build.cpp_link_stdlib("stdc++")),
            StdLib::Other => {}
        }
    }

    // The probes of the Rust compiler run beside the first compiles.
    let probes = {
        let out = out.clone();
        std::thread::spawn(move || {
            probe_span_join(&out);
            probe_span_location();
        })
    };
    let jobs = env::var("NUM_JOBS").ok().and_then(|n| n.parse().ok()).unwrap_or(1);
    let costs = Costs::read(&manifest.join(COSTS_FILE));
    let units = write_units(&engine, &out.join("units"), &costs, jobs.clamp(1, MAX_UNITS));
    for object in compile_units(&compiler, &units, jobs).unwrap_or_else(|message| stop(&message)) {
        build.object(object);
    }
    probes.join().expect("the compiler probes");
    build.compile("wendle_engine");
}

/// The optimisation level of the engine with GCC and Clang, whatever cargo's
/// profile (MSVC: `/O1`). Against `-O1`, `-Og` compiles the engine with a
/// fifth less CPU time (GCC 12: 6.0 against 7.9 s as one unit), for 0.14 M
/// more instructions (455 K against 316 K) in the engine's expansion of a
/// typical function: what `-O1` costs more is its inlining, which is also
/// what it gains. `-O2` made the compile a third longer than `-O1` for an
/// expansion a fifth to a third faster.
const OPT_LEVEL: &str = "g";

/// The names `cc` reads a setting under when it builds for the host, most
/// specific first.
fn cc_env_keys(var: &str, target: &str) -> [String; 4] {
    [format!("{var}_{target}"), format!("{var}_{}", target.replace('-', "_")), format!("HOST_{var}"), var.into()]
}

/// Ends the build script with one message on stderr, which cargo shows.
fn stop(message: &str) -> ! {
    eprintln!("{message}");
    std::process::exit(1);
}

/// What to tell a user whose compiler cannot build the engine.
const COMPILER_HELP: &str = "\
wendle_attributes builds its engine with a C++20 compiler: GCC 10 or later, Clang 10 or later
(with libstdc++ 10 or libc++ 10 or later), or MSVC 19.29 (Visual Studio 2019 16.11) or later.
Install one (on Debian or Ubuntu: `apt-get install g++`), or point the build at one with the
`CXX` environment variable, e.g. `CXX=clang++ cargo build`; `CXXFLAGS` adds flags.";

/// A file that compiles only where the engine's C++20 does: the language
/// version, and the features and headers the engine relies on (the library's
/// by its feature macros: `<span>` alone takes a tenth of a second).
const CXX20_PROBE: &str = "\
#if defined(_MSVC_LANG) ? _MSVC_LANG < 201709L : __cplusplus < 201709L
#error the compiler does not compile C++20 with these flags
#endif
#include <version>
#if !defined(__cpp_lib_span) || !defined(__cpp_lib_endian) || !defined(__cpp_lib_string_view)
#error the standard library lacks C++20's <span> or <bit>
#endif
#include <bit>
struct Point { int x; int y; friend constexpr bool operator==(Point, Point) = default; };
template <class T> constexpr bool has_kind() { if constexpr (requires { T::kKind; }) return true; else return false; }
template <class T> requires (sizeof(T) > 0) constexpr int size_of() { return sizeof(T); }
static_assert(Point{.x = 1, .y = 2} == Point{1, 2} && !has_kind<Point>() && size_of<Point>() > 0);
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
";

/// Which standard library a compile uses, as its headers say.
const STDLIB_PROBE: &str = "\
#include <version>
#if defined(_LIBCPP_VERSION)
wendle_stdlib_libcxx
#elif defined(__GLIBCXX__)
wendle_stdlib_libstdcxx
#endif
";

enum StdLib {
    LibCxx,
    LibStdCxx,
    Other,
}

/// Checks once, before any of the engine is compiled, that the compiler runs
/// and compiles C++20 with the flags it is given, and finds the standard
/// library it uses. The error is the whole message to show.
fn check_compiler(compiler: &cc::Tool, dir: &Path) -> Result<StdLib, String> {
    fs::create_dir_all(dir).expect("create the probe directory");
    let src = dir.join("cxx20.cc");
    fs::write(&src, CXX20_PROBE).expect("write the probe");
    let msvc = compiler.is_like_msvc();
    let mut command = compiler.to_command();
    command.arg(if msvc { "/Zs" } else { "-fsyntax-only" }).arg(&src).current_dir(dir);
    let name = compiler.path().display();
    let output = match command.output() {
        Ok(output) => output,
        Err(e) => return Err(format!("error: cannot run the C++ compiler `{name}`: {e}\n\n{COMPILER_HELP}")),
    };
    if !output.status.success() {
        let version = compiler_version(compiler).map_or(String::new(), |v| format!(" ({v})"));
        let flags = compiler.args().iter().map(|a| a.to_string_lossy()).collect::<Vec<_>>().join(" ");
        let said = String::from_utf8_lossy(&output.stderr) + String::from_utf8_lossy(&output.stdout);
        let first: Vec<&str> = said.lines().filter(|l| !l.trim().is_empty()).take(3).collect();
        return Err(format!(
            "error: the C++ compiler `{name}`{version} does not compile C++20 with the flags it is given \
             ({flags}); it said:\n    {}\n\n{COMPILER_HELP}",
            first.join("\n    ")
        ));
    }
    if msvc {
        return Ok(StdLib::Other);
    }
    let src = dir.join("stdlib.cc");
    fs::write(&src, STDLIB_PROBE).expect("write the probe");
    let mut command = compiler.to_command();
    command.arg("-E").arg(&src).current_dir(dir);
    let said = command.output().map(|o| String::from_utf8_lossy(&o.stdout).into_owned()).unwrap_or_default();
    let has = |marker: &str| said.lines().any(|l| l.trim() == marker);
    Ok(if has("wendle_stdlib_libcxx") {
        StdLib::LibCxx
    } else if has("wendle_stdlib_libstdcxx") {
        StdLib::LibStdCxx
    } else {
        StdLib::Other
    })
}

/// The first line the compiler prints about itself, if it says.
fn compiler_version(compiler: &cc::Tool) -> Option<String> {
    let mut command = Command::new(compiler.path());
    command.arg(if compiler.is_like_msvc() { "/?" } else { "--version" });
    let output = command.output().ok()?;
    let text =
        String::from_utf8_lossy(if output.stdout.is_empty() { &output.stderr } else { &output.stdout }).into_owned();
    text.lines().map(str::trim).find(|l| !l.is_empty()).map(str::to_owned)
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
/// jobserver, the units are compiled one after the other. The error is the
/// first failed compile's, with what the compiler said.
fn compile_units(compiler: &cc::Tool, units: &[Unit], jobs: usize) -> Result<Vec<PathBuf>, String> {
    let next = std::sync::atomic::AtomicUsize::new(0);
    let failure = std::sync::Mutex::new(None::<String>);
    let times = std::sync::Mutex::new(String::new());
    let objects: Vec<PathBuf> =
        units.iter().map(|u| u.path.with_extension(if compiler.is_like_msvc() { "obj" } else { "o" })).collect();
    let jobserver = Jobserver::from_env();
    let workers = if jobserver.is_some() { jobs.clamp(1, units.len().max(1)) } else { 1 };
    std::thread::scope(|scope| {
        for worker in 0..workers {
            let (next, objects, jobserver, failure, times) = (&next, &objects, &jobserver, &failure, &times);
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
                let started = std::time::Instant::now();
                let result = units.get(i).map_or(Ok(()), |unit| compile_unit(compiler, unit, &objects[i]));
                if let Some(unit) = units.get(i) {
                    let name = unit.path.file_name().unwrap_or_default().to_string_lossy();
                    let line = format!("{name}\t{:.3}\n", started.elapsed().as_secs_f64());
                    times.lock().unwrap_or_else(|e| e.into_inner()).push_str(&line);
                }
                if let (Some(j), Some(token)) = (jobserver, token) {
                    j.release(token);
                }
                if let Err(message) = result {
                    // The first failure is the one reported; the others stop.
                    failure.lock().unwrap_or_else(|e| e.into_inner()).get_or_insert(message);
                    next.store(units.len(), std::sync::atomic::Ordering::Relaxed);
                }
            });
        }
    });
    if let Some(dir) = units.first().and_then(|u| u.path.parent()).and_then(Path::parent) {
        let _ = fs::write(dir.join("unit-times.tsv"), times.into_inner().unwrap_or_else(|e| e.into_inner()));
    }
    match failure.into_inner().unwrap_or_else(|e| e.into_inner()) {
        Some(message) => Err(message),
        None => Ok(objects),
    }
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

fn compile_unit(compiler: &cc::Tool, unit: &Unit, object: &Path) -> Result<(), String> {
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
    let output = command.output().map_err(|e| format!("error: cannot run the C++ compiler ({command:?}): {e}"))?;
    if !output.status.success() {
        return Err(format!(
            "error: compiling {} failed ({command:?}):\n{}{}",
            unit.path.display(),
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        ));
    }
    Ok(())
}

/// Translation units at most, whatever the number of jobs. Each unit pays
/// for the headers again (most of a second), and past this many the longest
/// unit is the costliest source alone.
const MAX_UNITS: usize = 8;

/// What each source costs to compile, measured (`bench/unit_costs.sh` writes
/// it): `path<TAB>cost` on top of what every unit pays once, and a row
/// `(unit)<TAB>cost` for that (headers and the instantiations
/// that all sources share). A source it does not list is costed by its size
/// at the listed sources' average rate.
const COSTS_FILE: &str = "unit_costs.tsv";

/// A generated translation unit.
struct Unit {
    path: PathBuf,
    /// Whether it holds a source of `EXCEPTION_LAYER`, and so is compiled
    /// with exceptions.
    exceptions: bool,
}

/// The measured costs: each listed source's and a unit's own, in one
/// measure (millions of compiler instructions; only their ratios count).
struct Costs {
    sources: Vec<(String, u64)>,
    unit: u64,
}

impl Costs {
    fn read(path: &Path) -> Costs {
        let text = fs::read_to_string(path).unwrap_or_default();
        let mut costs = Costs { sources: Vec::new(), unit: 0 };
        for line in text.lines().filter(|l| !l.starts_with('#')) {
            let Some((name, cost)) = line.split_once('\t') else { continue };
            let Ok(cost) = cost.trim().parse::<u64>() else { continue };
            if name == "(unit)" {
                costs.unit = cost;
            } else {
                costs.sources.push((name.to_owned(), cost));
            }
        }
        costs
    }
}

/// Packs the sources into at most `max` units by measured cost and returns
/// the bins (their cost, their sources), the costliest first: each source,
/// the costliest first, goes into the bin that will finish first. Fewer bins
/// are taken when more would not shorten the longest by a twentieth: past
/// that, another unit only costs its headers again.
fn pack(engine: &Path, sources: Vec<PathBuf>, costs: &Costs, max: usize) -> Vec<(u64, Vec<PathBuf>)> {
    let size = |src: &Path| fs::metadata(src).map_or(0, |m| m.len());
    let listed: std::collections::HashMap<&str, u64> = costs.sources.iter().map(|(n, c)| (n.as_str(), *c)).collect();
    let (mut listed_cost, mut listed_bytes) = (0u64, 0u64);
    for src in &sources {
        if let Some(cost) = listed.get(include_path(engine, src).as_str()) {
            listed_cost += cost;
            listed_bytes += size(src);
        }
    }
    // Without a table every source costs its size, and a unit the size of
    // the average source.
    let rate = if listed_bytes > 0 { listed_cost as f64 / listed_bytes as f64 } else { 1.0 };
    let unit = if listed_bytes > 0 {
        costs.unit
    } else {
        sources.iter().map(|src| size(src)).sum::<u64>() / sources.len().max(1) as u64
    };
    let mut costed: Vec<(u64, PathBuf)> = sources
        .into_iter()
        .map(|src| {
            let cost = listed.get(include_path(engine, &src).as_str()).copied();
            (cost.unwrap_or_else(|| (size(&src) as f64 * rate) as u64).max(1), src)
        })
        .collect();
    costed.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(&b.1)));
    // A unit holding sources of the exception layer compiles all of them
    // with exceptions, and the boundary's own headers are fewer than the
    // others': a unit that mixes the two kinds costs half a unit's headers
    // more, once. (Charged for every source that joined such a unit, it
    // left the boundary's unit of two half as costly as the other: 7.8 G
    // against 15.6 G compiler instructions.)
    let exception_layer = engine.join(EXCEPTION_LAYER);
    let mixing = unit / 2;
    let lpt = |count: usize| {
        // Each bin: its cost, its sources, and whether it holds sources with
        // and without exceptions.
        let mut bins: Vec<(u64, Vec<PathBuf>, [bool; 2])> = vec![(unit, Vec::new(), [false; 2]); count];
        for (cost, src) in &costed {
            let exceptions = usize::from(src.starts_with(&exception_layer));
            let extra = |kinds: [bool; 2]| if kinds[1 - exceptions] && !kinds[exceptions] { mixing } else { 0 };
            let bin = bins.iter_mut().min_by_key(|(total, _, kinds)| *total + extra(*kinds)).expect("at least one unit");
            bin.0 += cost + extra(bin.2);
            bin.1.push(src.clone());
            bin.2[exceptions] = true;
        }
        let mut bins: Vec<(u64, Vec<PathBuf>)> =
            bins.into_iter().filter(|(_, srcs, _)| !srcs.is_empty()).map(|(cost, srcs, _)| (cost, srcs)).collect();
        bins.sort_by_key(|bin| std::cmp::Reverse(bin.0));
        bins
    };
    let max = max.clamp(1, costed.len().max(1));
    let longest = |bins: &[(u64, Vec<PathBuf>)]| bins.first().map_or(0, |b| b.0);
    let best = longest(&lpt(max));
    (1..=max).map(lpt).find(|bins| longest(bins) * 20 <= best * 21).unwrap_or_else(|| lpt(max))
}

/// Writes the translation units that include the engine's sources, at most
/// `max` of them (see `pack`), and returns them, the costliest first: the
/// compiles start in this order, and with few job slots the longest should
/// not start last. The layers are mixed freely: every source compiles in
/// one unit with any other (no two define the same file-local name), which
/// the build of every change checks. A unit already saying what it should
/// is left untouched.
fn write_units(engine: &Path, dir: &Path, costs: &Costs, max: usize) -> Vec<Unit> {
    fs::create_dir_all(dir).expect("create the units directory");
    let mut sources = Vec::new();
    collect_sources(engine, &mut sources);
    let exception_layer = engine.join(EXCEPTION_LAYER);
    let mut units = Vec::new();
    for (i, (_, mut srcs)) in pack(engine, sources, costs, max).into_iter().enumerate() {
        srcs.sort();
        let path = dir.join(format!("unit-{i}.cc"));
        let text: String = srcs.iter().map(|src| format!("#include \"{}\"\n", include_path(engine, src))).collect();
        if fs::read_to_string(&path).ok().as_deref() != Some(text.as_str()) {
            fs::write(&path, text).expect("write a translation unit");
        }
        units.push(Unit { path, exceptions: srcs.iter().any(|src| src.starts_with(&exception_layer)) });
    }
    // Units of an earlier packing into more units are not compiled: gone.
    for stale in read_dir(dir) {
        if !units.iter().any(|u| stale.with_extension("cc") == u.path) {
            let _ = fs::remove_file(stale);
        }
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

/// Sets `cfg(wendle_span_location)` when the compiler's `proc_macro::Span`
/// tells its line and column (stable since 1.88; a nightly of 1.88 may
/// predate that). Only the round-trip check reads them, and older compilers
/// build the crate without it.
fn probe_span_location() {
    println!("cargo:rustc-check-cfg=cfg(wendle_span_location)");
    let rustc = env::var_os("RUSTC").filter(|v| !v.is_empty()).unwrap_or_else(|| "rustc".into());
    let Ok(output) = Command::new(rustc).arg("-vV").output() else { return };
    let text = String::from_utf8_lossy(&output.stdout);
    let Some(release) = text.lines().find_map(|l| l.strip_prefix("release: ")) else { return };
    let (version, channel) = release.split_once('-').unwrap_or((release, ""));
    let minor: u32 = version.split('.').nth(1).and_then(|m| m.parse().ok()).unwrap_or(0);
    if minor > 88 || (minor == 88 && channel.is_empty()) {
        println!("cargo:rustc-cfg=wendle_span_location");
    }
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
    println!("cargo:rustc-check-cfg=cfg(wendle_nightly)");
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

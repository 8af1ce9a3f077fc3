#!/usr/bin/env bash
# The attribute's cost per function inside the compiler, side by side with
# the compiler's own floor: one generated crate of N (default 2000) realistic
# functions (bench/gen_realistic.py) in five variants,
#
#   none       no attribute
#   identity   #[identity_attr::instrument(...)]  (bench/identity_attr: returns the item)
#   syn        #[syn_baseline::instrument(...)]   (bench/syn_baseline: syn 1 `full` parse, quote print)
#   instrument #[wendle::instrument(...)]
#   expanded   the instrument crate pre-expanded by `wendle-expand`
#
# each attribute given the same arguments, so that every macro sees the
# same input. For each proc-macro opt-level in OPTS (default "0 3") it
# measures, with `rustc -Z unpretty=expanded` (expansion only):
#
#   wall  `-Z time-passes` `expand_crate`, best of ROUNDS (default 5) runs,
#         the variants interleaved within each round;
#   instr inclusive instructions of rustc's `MacroExpander::expand_crate`
#         under callgrind, one run per variant (exact; CG_N functions,
#         default N, JOBS runs at once, default 4).
#
# The proc-macros' opt-level is set with CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL:
# in a dev build cargo compiles proc-macros, their build scripts and their
# dependencies with the `build-override` profile (opt-level 0 unless set).
# It reaches the Rust side (the glue, proc_macro's client, syn); the engine's
# C++ is compiled at -O1 by its build script whatever the profile.
#
# usage: bench/attr_cost.sh [N]   (WENDLE_EXPAND names the CLI, default build/release/wendle-expand;
#                                  NO_CALLGRIND=1 measures wall time only; KEEP=1 keeps the work directory)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-2000}
cg_n=${CG_N:-$n}
rounds=${ROUNDS:-5}
opts=${OPTS:-0 3}
jobs=${JOBS:-4}
expand=${WENDLE_EXPAND:-$root/build/release/wendle-expand}
variants=(none identity syn instrument expanded)
# Debian's proc-macro2 turns on, on any nightly, an unstable feature that
# today's nightly no longer has, unless the allowed features leave it out.
export RUSTFLAGS=-Zallow-features=
work=$(mktemp -d)
if [ -z "${KEEP:-}" ]; then trap 'rm -rf "$work"' EXIT; else echo "work directory: $work"; fi

[ -x "$expand" ] || { echo "attr_cost: no $expand (cmake --build build/release --target wendle-expand)" >&2; exit 2; }
cargo +nightly --version >/dev/null 2>&1 || { echo "attr_cost: needs a nightly toolchain" >&2; exit 2; }
if [ -z "${NO_CALLGRIND:-}" ]; then
  for tool in valgrind callgrind_annotate; do
    command -v "$tool" >/dev/null || { echo "attr_cost: needs $tool (apt-get install valgrind)" >&2; exit 2; }
  done
fi

attr_path() {
  case $1 in
    none) echo none ;;
    identity) echo identity_attr::instrument ;;
    syn) echo syn_baseline::instrument ;;
    *) echo wendle::instrument ;;
  esac
}

# gen DIR VARIANT COUNT: the crate of one variant. Every variant has the same
# dependencies, so that what rustc loads for them is the same too.
gen() {
  local dir=$1 variant=$2 count=$3
  mkdir -p "$dir/src" "$dir/.cargo"
  # The macro's build-dependency and syn come from Debian's registry, as in the workspace.
  cp "$root/.cargo/config.toml" "$dir/.cargo/config.toml"
  cat >"$dir/Cargo.toml" <<TOML
[package]
name = "bench_$variant"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
wendle = { path = "$root/wendle" }
identity_attr = { path = "$root/bench/identity_attr" }
syn_baseline = { path = "$root/bench/syn_baseline" }

[workspace]
TOML
  if [ "$variant" = expanded ]; then
    python3 "$root/bench/gen_realistic.py" "$count" --attr wendle::instrument >"$dir/src/annotated.rs"
    "$expand" "$dir/src/annotated.rs" >"$dir/src/lib.rs"
    rm "$dir/src/annotated.rs"
  else
    python3 "$root/bench/gen_realistic.py" "$count" --attr "$(attr_path "$variant")" >"$dir/src/lib.rs"
  fi
}

# expand_time CRATE OPT: seconds of `expand_crate` in one rustc run.
expand_time() {
  touch "$1/src/lib.rs"
  (cd "$1" && CARGO_TARGET_DIR=$work/target-$2 CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=$2 \
    cargo +nightly rustc -q --lib -- -Z unpretty=expanded -Z time-passes 2>&1 >/dev/null |
    awk '/[ \t]expand_crate$/ { v = $2; sub(";", "", v); print v }')
}

# Wraps the compiler of the measured crate only (a workspace member): records
# its command line, environment and directory, so that the callgrind runs can
# replay it without cargo, whose lock on the target directory would run them
# one at a time.
cat >"$work/record.sh" <<'SH'
#!/bin/sh
printf '%s\0' "$@" >rustc.args
env -0 >rustc.env
pwd >rustc.dir
exec "$@"
SH
chmod +x "$work/record.sh"

# build CRATE OPT: the dependencies, and the crate's own command recorded.
build() {
  (cd "$1" && CARGO_TARGET_DIR=$work/target-$2 CARGO_PROFILE_DEV_BUILD_OVERRIDE_OPT_LEVEL=$2 \
    RUSTC_WORKSPACE_WRAPPER=$work/record.sh cargo +nightly rustc -q --lib -- -Z unpretty=expanded >/dev/null)
}

# expand_instructions CRATE OUT: writes the inclusive instruction count of
# `expand_crate` in the crate's recorded rustc run under callgrind to OUT.
expand_instructions() {
  local crate=$1 out=$2 args envs
  # Without cargo's jobserver, and with diagnostics as text.
  readarray -d '' args < <(tr '\0' '\n' <"$crate/rustc.args" | grep -v -e '^--error-format=' -e '^--json=' | tr '\n' '\0')
  readarray -d '' envs < <(tr '\0' '\n' <"$crate/rustc.env" | grep -v -e '^CARGO_MAKEFLAGS=' -e '^MAKEFLAGS=' | tr '\n' '\0')
  (cd "$(cat "$crate/rustc.dir")" && env -i "${envs[@]}" \
    valgrind --tool=callgrind --callgrind-out-file="$out.callgrind" -q "${args[@]}" >/dev/null)
  callgrind_annotate --inclusive=yes --threshold=100 "$out.callgrind" >"$out.annotate"
  awk '/MacroExpander>?::expand_crate/ { gsub(",", "", $1); print $1; exit }' "$out.annotate" >"$out"
  rm "$out.callgrind" "$out.annotate"
  [ -s "$out" ] || { echo "attr_cost: no expand_crate count in $crate" >&2; return 1; }
}

declare -A wall instr
for opt in $opts; do
  for v in "${variants[@]}"; do
    gen "$work/$opt/$v" "$v" "$n"
    # Dependencies first, so that the measured runs compile the crate alone.
    build "$work/$opt/$v" "$opt"
    if [ "$cg_n" != "$n" ]; then
      gen "$work/cg-$opt/$v" "$v" "$cg_n"
      build "$work/cg-$opt/$v" "$opt"
    fi
  done
done

for opt in $opts; do
  for ((r = 0; r < rounds; r++)); do
    for v in "${variants[@]}"; do
      t=$(expand_time "$work/$opt/$v" "$opt")
      [ -n "$t" ] || { echo "attr_cost: no expand_crate time for $v at opt-level $opt" >&2; exit 1; }
      b=${wall[$opt,$v]:-}
      if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then wall[$opt,$v]=$t; fi
    done
  done
done

if [ -z "${NO_CALLGRIND:-}" ]; then
  # Instruction counts do not depend on the load, so the runs go in parallel.
  running=0
  for opt in $opts; do
    for v in "${variants[@]}"; do
      crate=$work/$opt/$v
      [ "$cg_n" != "$n" ] && crate=$work/cg-$opt/$v
      expand_instructions "$crate" "$work/instr-$opt-$v" &
      running=$((running + 1))
      if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
    done
  done
  wait
  for opt in $opts; do
    for v in "${variants[@]}"; do instr[$opt,$v]=$(cat "$work/instr-$opt-$v"); done
  done
fi

echo "rustc $(rustc +nightly --version | cut -d' ' -f2-), rustc -Z unpretty=expanded, expand_crate per function"
echo "wall: N=$n, best of $rounds interleaved runs; instructions: N=$cg_n, callgrind, one run each"
echo "rows other than none: over none"
for opt in $opts; do
  echo
  echo "proc-macro opt-level $opt"
  printf '%-12s %12s %16s\n' variant "wall ms/fn" "instr/fn"
  for v in "${variants[@]}"; do
    w=$(awk -v t="${wall[$opt,$v]}" -v z="${wall[$opt,none]}" -v n="$n" -v v="$v" \
      'BEGIN { printf (v == "none" ? "%.4f" : "%+.4f"), (v == "none" ? t : t - z) * 1e3 / n }')
    i=-
    if [ -n "${instr[$opt,$v]:-}" ]; then
      i=$(awk -v t="${instr[$opt,$v]}" -v z="${instr[$opt,none]}" -v n="$cg_n" -v v="$v" \
        'BEGIN { printf (v == "none" ? "%.0fK" : "%+.0fK"), (v == "none" ? t : t - z) / n / 1e3 }')
    fi
    printf '%-12s %12s %16s\n' "$v" "$w" "$i"
  done
  if [ -n "${instr[$opt,none]:-}" ]; then
    awk -v i="${instr[$opt,instrument]}" -v e="${instr[$opt,expanded]}" -v d="${instr[$opt,identity]}" \
      -v z="${instr[$opt,none]}" \
      'BEGIN { printf "(instrument - expanded) / (identity - none), instructions: %.2f\n", (i - e) / (d - z) }'
  fi
  awk -v i="${wall[$opt,instrument]}" -v s="${wall[$opt,syn]}" -v z="${wall[$opt,none]}" \
    'BEGIN { printf "(instrument - none) / (syn - none), wall:                   %.2f\n", (i - z) / (s - z) }'
done

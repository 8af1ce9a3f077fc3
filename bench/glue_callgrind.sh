#!/usr/bin/env bash
# Instructions per function spent by the macro inside the compiler, counted by
# callgrind (exact, where wall times on a busy machine are not), split into
# the glue's walk of the input, the engine, and the glue's rebuild of the
# answer.
#
# Generates a crate of N (default 300) realistic functions
# (bench/gen_realistic.py), builds its dependencies (the proc-macro at
# opt-level OPT, default 0, as in every dev and check build), then runs
# `rustc -Z unpretty=expanded` on it under `valgrind --tool=callgrind` and
# reads the inclusive counts with `callgrind_annotate --inclusive=yes`.
#
# Each REV (a git revision of this repository; default: the working tree) is
# exported with `git archive` and measured side by side in the same run; the
# working tree is `.`.
#
#   bench/glue_callgrind.sh [N] [REV...]      (OPT=3 for an optimised proc-macro;
#                                              KEEP=1 keeps the work directory)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-300}
shift || true
revs=("$@")
[ ${#revs[@]} -eq 0 ] && revs=(.)
opt=${OPT:-0}
work=$(mktemp -d)
if [ -z "${KEEP:-}" ]; then trap 'rm -rf "$work"' EXIT; else echo "work directory: $work"; fi

for tool in valgrind callgrind_annotate; do
  command -v "$tool" >/dev/null || { echo "glue_callgrind: needs $tool (apt-get install valgrind)" >&2; exit 2; }
done
cargo +nightly --version >/dev/null 2>&1 || { echo "glue_callgrind: needs a nightly toolchain" >&2; exit 2; }

# Wraps the compiler of the measured crate only (a workspace member) in callgrind.
cat >"$work/wrap.sh" <<'SH'
#!/bin/sh
rustc=$1
shift
exec valgrind --tool=callgrind --callgrind-out-file="$CALLGRIND_OUT" -q "$rustc" "$@"
SH
chmod +x "$work/wrap.sh"

# The inclusive count of the first function whose name matches `$2`.
inclusive() {
  awk -v pat="$2" '$0 ~ pat { gsub(",", "", $1); print $1; exit }' "$1"
}

declare -A result
names=()
for rev in "${revs[@]}"; do
  name=$(echo "$rev" | tr -c 'A-Za-z0-9._\n-' '_')
  [ "$rev" = . ] && name=tree
  names+=("$name")
  if [ "$rev" = . ]; then
    src=$root
  else
    src=$work/src-$name
    mkdir -p "$src"
    git -C "$root" archive "$rev" | tar -x -C "$src"
  fi
  crate=$work/crate-$name
  mkdir -p "$crate/src" "$crate/.cargo"
  # The macro's build-dependency comes from Debian's registry, as in the workspace.
  cp "$root/.cargo/config.toml" "$crate/.cargo/config.toml"
  cat >"$crate/Cargo.toml" <<TOML
[package]
name = "glue_bench"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
wendle = { path = "$src/wendle" }

[profile.dev.build-override]
opt-level = $opt

[workspace]
TOML
  python3 "$root/bench/gen_realistic.py" "$n" >"$crate/src/lib.rs"
  export CARGO_TARGET_DIR=$work/target-$name
  (cd "$crate" && cargo +nightly rustc -q --lib -- -Z unpretty=expanded >/dev/null)
  touch "$crate/src/lib.rs"
  out=$work/callgrind-$name.out
  (cd "$crate" && CALLGRIND_OUT=$out RUSTC_WORKSPACE_WRAPPER=$work/wrap.sh \
    cargo +nightly rustc -q --lib -- -Z unpretty=expanded >/dev/null)
  callgrind_annotate --inclusive=yes --threshold=100 "$out" >"$work/annotate-$name.txt"
  a=$work/annotate-$name.txt
  result[$name,total]=$(inclusive "$a" 'PROGRAM TOTALS')
  # The bridge's entry into the macro: a C function, so never inlined away.
  result[$name,attr]=$(inclusive "$a" ':proc_macro::bridge::selfless_reify::reify_to_extern_c_fn_hrt_bridge::wrapper::<.*expand2<wendle_attributes::instrument>')
  result[$name,walk]=$(inclusive "$a" ':<wendle_attributes::bridge::Request>::new \\[')
  result[$name,engine]=$(inclusive "$a" ':wendle_expand \\[')
  result[$name,rebuild]=$(inclusive "$a" ':<wendle_attributes::bridge::Request>::rebuild \\[')
  result[$name,drop]=$(inclusive "$a" ':core::ptr::drop_glue::<wendle_attributes::bridge::Request> \\[')
  [ -n "${KEEP:-}" ] && echo "$name: $a"
done

echo "functions: $n, proc-macro opt-level $opt, rustc $(rustc +nightly --version | cut -d' ' -f2-)"
echo "instructions per function (inclusive), rustc -Z unpretty=expanded under callgrind"
printf '%-34s' ""
for name in "${names[@]}"; do printf '%14s' "$name"; done
echo
for row in "attribute call (bridge entry):attr" "  glue walk (Request::new):walk" "  engine (wendle_expand):engine" \
  "  glue rebuild:rebuild" "  glue's tables dropped:drop" "whole rustc run:total"; do
  label=${row%:*}
  key=${row##*:}
  printf '%-34s' "$label"
  for name in "${names[@]}"; do
    v=${result[$name,$key]:-}
    if [ -z "$v" ]; then printf '%14s' "-"; else printf '%13.0fK' "$(echo "$v / $n / 1000" | bc -l)"; fi
  done
  echo
done

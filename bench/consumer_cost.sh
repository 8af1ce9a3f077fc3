#!/usr/bin/env bash
# What an instrumented crate costs the compiler as a whole: a consumer crate of
# N (default 1000) realistic functions (bench/gen_consumer.py realistic: the
# mix of free functions, methods, async and generic functions, and of
# attribute arguments, that real crates have) in four variants,
#
#   plain       no attribute
#   identity    #[identity_attr::instrument(...)]  (returns the item unchanged)
#   instrument  #[wendle::instrument(...)]
#   expanded    the instrument crate pre-expanded by `wendle-expand`
#
# built as `cargo check`, a dev build and a release build of the consumer
# alone (its dependencies are built first; the consumer's rustc command is
# recorded and replayed without cargo; no incremental cache). It reports
#
#   wall, CPU  seconds of the consumer's rustc, best of ROUNDS (default 3)
#              runs, the variants interleaved within each round;
#   instr      the rustc process's instructions under callgrind, per function,
#              on a crate of CG_N (default 200; 0 skips them) functions, for
#              the modes in CG_MODES (default "check dev"); exact, so the runs
#              go JOBS (default 4) at a time;
#   phases     on nightly, `-Z time-passes` seconds of the main phases, one
#              run per variant and mode;
#   sizes      one function with many recorded parameters (async, and sync),
#              ASYNC_SIZES (default "1000 2000 4000") of them, and one with
#              LITERALS (default 10000) untyped integer fields, `cargo check`
#              wall and CPU, plain against instrumented.
#
# usage: bench/consumer_cost.sh [N]
#   MODES (default "check dev release"), TOOLCHAIN (default nightly when
#   installed, else stable), WENDLE_EXPAND (default build/release/wendle-expand),
#   SKIP_SIZES=1, SIZES_ONLY=1 (the sizes alone, not the N-function crate),
#   KEEP=1 keeps the work directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-1000}
cg_n=${CG_N:-200}
rounds=${ROUNDS:-3}
modes=${MODES:-check dev release}
cg_modes=${CG_MODES:-check dev}
jobs=${JOBS:-4}
sizes=${ASYNC_SIZES:-1000 2000 4000}
literals=${LITERALS:-10000}
expand=${WENDLE_EXPAND:-$root/build/release/wendle-expand}
if [ -z "${TOOLCHAIN:-}" ]; then
  if cargo +nightly --version >/dev/null 2>&1; then TOOLCHAIN=nightly; else TOOLCHAIN=stable; fi
fi
variants=(plain identity instrument expanded)
work=$(mktemp -d)
if [ -z "${KEEP:-}" ]; then trap 'rm -rf "$work"' EXIT; else echo "work directory: $work"; fi
export CARGO_INCREMENTAL=0 CARGO_TARGET_DIR=$work/target

[ -x "$expand" ] || { echo "consumer_cost: no $expand (cmake --build build/release --target wendle-expand)" >&2; exit 2; }
if [ "$cg_n" != 0 ]; then
  command -v valgrind >/dev/null || { echo "consumer_cost: needs valgrind (apt-get install valgrind)" >&2; exit 2; }
fi

attr_path() {
  case $1 in
    plain) echo none ;;
    identity) echo identity_attr::instrument ;;
    *) echo wendle::instrument ;;
  esac
}

# gen DIR NAME KIND COUNT VARIANT [FLAGS]: a consumer crate. Every variant has the same
# dependencies, so that what rustc loads for them is the same.
gen() {
  local dir=$1 name=$2 kind=$3 count=$4 variant=$5
  shift 5
  mkdir -p "$dir/src" "$dir/.cargo"
  cp "$root/.cargo/config.toml" "$dir/.cargo/config.toml"
  cat >"$dir/Cargo.toml" <<TOML
[package]
name = "$name"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
wendle = { path = "$root/wendle" }
identity_attr = { path = "$root/bench/identity_attr" }

[workspace]
TOML
  if [ "$variant" = expanded ]; then
    python3 "$root/bench/gen_consumer.py" "$kind" "$count" --attr wendle::instrument "$@" >"$dir/src/annotated.rs"
    # Written out as source, the expansion's `{ &x }` and `#[allow()]` draw two lints that
    # rustc does not report at a macro's tokens: rendering a warning per function and per
    # event would be counted as compiling the generated code.
    { echo '#![allow(unused_braces, unused_attributes)]'; "$expand" "$dir/src/annotated.rs"; } >"$dir/src/lib.rs"
    rm "$dir/src/annotated.rs"
  else
    python3 "$root/bench/gen_consumer.py" "$kind" "$count" --attr "$(attr_path "$variant")" "$@" >"$dir/src/lib.rs"
  fi
}

# Records the command line, environment and directory of the consumer's rustc (the one
# workspace member), per mode, so that it can be replayed without cargo.
cat >"$work/record.sh" <<'SH'
#!/bin/sh
printf '%s\0' "$@" >"rustc.$CONSUMER_MODE.args"
env -0 >"rustc.$CONSUMER_MODE.env"
pwd >"rustc.$CONSUMER_MODE.dir"
exec "$@"
SH
chmod +x "$work/record.sh"

cargo_args() {
  case $1 in
    check) echo check --lib ;;
    dev) echo build --lib ;;
    release) echo build --lib --release ;;
  esac
}

# build CRATE MODE: dependencies and the consumer, its command recorded.
build() {
  # shellcheck disable=SC2046
  (cd "$1" && CONSUMER_MODE=$2 RUSTC_WORKSPACE_WRAPPER=$work/record.sh \
    cargo "+$TOOLCHAIN" $(cargo_args "$2") -q 2>"$1/build.$2.log") ||
    { cat "$1/build.$2.log" >&2; echo "consumer_cost: $1 ($2) does not build" >&2; exit 1; }
}

# replay CRATE MODE [RUSTC FLAGS...]: runs the recorded rustc (without cargo's jobserver,
# diagnostics as text) under the command in $wrap (empty: none).
wrap=()
replay() {
  local crate=$1 mode=$2 args envs
  shift 2
  readarray -d '' args < <(tr '\0' '\n' <"$crate/rustc.$mode.args" | grep -v -e '^--error-format=' -e '^--json=' | tr '\n' '\0')
  readarray -d '' envs < <(tr '\0' '\n' <"$crate/rustc.$mode.env" | grep -v -e '^CARGO_MAKEFLAGS=' -e '^MAKEFLAGS=' | tr '\n' '\0')
  (cd "$(cat "$crate/rustc.$mode.dir")" && env -i "${envs[@]}" "${wrap[@]}" "${args[@]}" "$@")
}

# timed CRATE MODE: "wall cpu" seconds of one replay.
timed() {
  local out=$work/time.out
  wrap=(/usr/bin/time -f '%e %U %S' -o "$out")
  replay "$1" "$2" >/dev/null 2>&1 || { echo "consumer_cost: $1 ($2) failed on replay" >&2; exit 1; }
  wrap=()
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$out"
}

# instructions CRATE MODE OUT: the replay's instructions under callgrind, into OUT.
instructions() {
  local crate=$1 mode=$2 out=$3
  wrap=(valgrind --tool=callgrind --callgrind-out-file="$out.cg" -q)
  replay "$crate" "$mode" >/dev/null 2>&1 || { echo "consumer_cost: callgrind of $crate ($mode) failed" >&2; return 1; }
  awk '/^(summary|totals):/ { print $2; exit }' "$out.cg" >"$out"
  rm -f "$out.cg"
}

echo "consumer_cost: $(rustc "+$TOOLCHAIN" --version); N=$n, CG_N=$cg_n; work in $work" >&2
if [ -z "${SIZES_ONLY:-}" ]; then
for v in "${variants[@]}"; do
  gen "$work/n/$v" "cons_$v" realistic "$n" "$v"
  [ "$cg_n" != 0 ] && gen "$work/cg/$v" "cgcons_$v" realistic "$cg_n" "$v"
  for m in $modes; do build "$work/n/$v" "$m"; done
  if [ "$cg_n" != 0 ]; then for m in $cg_modes; do build "$work/cg/$v" "$m"; done; fi
done

declare -A wall cpu instr
for ((r = 0; r < rounds; r++)); do
  for m in $modes; do
    for v in "${variants[@]}"; do
      read -r w c < <(timed "$work/n/$v" "$m")
      b=${wall[$m,$v]:-}
      if [ -z "$b" ] || awk -v t="$w" -v b="$b" 'BEGIN { exit !(t < b) }'; then wall[$m,$v]=$w; fi
      b=${cpu[$m,$v]:-}
      if [ -z "$b" ] || awk -v t="$c" -v b="$b" 'BEGIN { exit !(t < b) }'; then cpu[$m,$v]=$c; fi
    done
  done
done

if [ "$cg_n" != 0 ]; then
  running=0
  for m in $cg_modes; do
    for v in "${variants[@]}"; do
      instructions "$work/cg/$v" "$m" "$work/instr-$m-$v" &
      running=$((running + 1))
      if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
    done
  done
  wait
  for m in $cg_modes; do
    for v in "${variants[@]}"; do instr[$m,$v]=$(cat "$work/instr-$m-$v"); done
  done
fi

echo "$(rustc "+$TOOLCHAIN" --version); the consumer's rustc alone, CARGO_INCREMENTAL=0"
echo "wall/CPU: N=$n, best of $rounds interleaved runs; instructions: N=$cg_n, callgrind, one run each"
echo "rows other than plain: added over plain, and in % of plain"
for m in $(printf '%s\n' $modes $cg_modes | awk '!seen[$0]++'); do
  echo
  echo "$m"
  printf '%-11s %18s %18s %22s\n' variant "wall s" "CPU s" "instr/fn"
  for v in "${variants[@]}"; do
    cells=()
    for k in wall cpu; do
      declare -n t=$k
      cells+=("$(awk -v t="${t[$m,$v]:-}" -v z="${t[$m,plain]:-}" -v v="$v" 'BEGIN {
        if (t == "") printf "-"; else if (v == "plain") printf "%.2f", t; else printf "%+.2f (%+.0f%%)", t - z, (t - z) * 100 / z }')")
    done
    i=-
    if [ -n "${instr[$m,$v]:-}" ]; then
      i=$(awk -v t="${instr[$m,$v]}" -v z="${instr[$m,plain]}" -v n="$cg_n" -v v="$v" 'BEGIN {
        if (v == "plain") printf "%.2fM", t / n / 1e6; else printf "%+.2fM (%+.1f%%)", (t - z) / n / 1e6, (t - z) * 100 / z }')
    fi
    printf '%-11s %18s %18s %22s\n' "$v" "${cells[0]}" "${cells[1]}" "$i"
  done
done

if [ "$TOOLCHAIN" = nightly ]; then
  phases="expand_crate type_check_crate MIR_borrow_checking MIR_effect_checking monomorphization_collector codegen_to_LLVM_IR LLVM_passes finish_ongoing_codegen link total"
  echo
  echo "-Z time-passes, seconds, N=$n, one run each"
  for m in $modes; do
    echo
    echo "$m"
    printf '%-28s' phase
    for v in "${variants[@]}"; do printf ' %11s' "$v"; done
    echo
    for v in "${variants[@]}"; do
      replay "$work/n/$v" "$m" -Z time-passes 2>"$work/passes-$m-$v" >/dev/null || true
    done
    for p in $phases; do
      line=$(printf '%-28s' "$p")
      seen=
      for v in "${variants[@]}"; do
        s=$(awk -v p="$p" '$1 == "time:" && $NF == p { v = $2; sub(";", "", v); t += v; f = 1 } END { if (f) printf "%.3f", t }' "$work/passes-$m-$v")
        [ -n "$s" ] && seen=1
        line+=$(printf ' %11s' "${s:--}")
      done
      [ -n "$seen" ] && echo "$line"
    done
  done
fi
fi

if [ -z "${SKIP_SIZES:-}" ]; then
  echo
  echo "one function with many recorded fields: cargo check, plain / instrumented (added, ratio)"
  printf '%-30s %24s %24s\n' "" "wall s" "CPU s"
  # size_row LABEL KIND COUNT [FLAGS]
  size_row() {
    local label=$1 kind=$2 count=$3
    shift 3
    gen "$work/sz/plain" cons_size_plain "$kind" "$count" plain "$@"
    gen "$work/sz/inst" cons_size_inst "$kind" "$count" instrument "$@"
    build "$work/sz/plain" check
    build "$work/sz/inst" check
    read -r p pc < <(timed "$work/sz/plain" check)
    read -r i ic < <(timed "$work/sz/inst" check)
    awk -v l="$label" -v p="$p" -v i="$i" -v pc="$pc" -v ic="$ic" 'BEGIN {
      printf "%-30s %5.2f %6.2f (%+6.2f, %4.1fx) %5.2f %6.2f (%+6.2f, %4.1fx)\n", l, p, i, i - p, i / p, pc, ic, ic - pc, ic / pc }'
  }
  for s in $sizes; do
    size_row "async fn, $s params" params "$s"
    size_row "fn, $s params" params "$s" --sync
  done
  for s in $literals; do
    size_row "fn, $s fields fI = I" literals "$s"
  done
fi

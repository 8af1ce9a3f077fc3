#!/bin/sh
# Measures how long the compiler spends expanding the runtime's macros: builds a crate of N
# (default 2000) functions in the shapes `#[instrument]` writes, and the same crate with the
# macro calls replaced by plain expressions, runs `rustc +nightly -Z time-passes` on each and
# prints the median `expand_crate` time of ROUNDS (default 3) interleaved runs.
#
# Wall-clock times move with the machine's load; with INSTRUCTIONS=1 the script also counts, with
# valgrind's callgrind, the instructions rustc spends in `expand_crate` (one run each, the same
# figure every time), for the whole crate and for crates that keep the calls of one macro only,
# which gives each macro's cost per call: (with that macro − without any) / its calls.
#
# BASE=<git revision> measures the runtime of that revision too, in the same run and the same
# way, and prints both side by side.
#
# usage: wendle/bench/expand_time.sh [N]
#   WENDLE_DIR: the crate under test; EXPAND_WORK: the work directory (kept, reused);
#   JOBS: callgrind runs at a time (default 4)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
wendle_dir=${WENDLE_DIR:-$(dirname "$here")}
n=${1:-2000}
rounds=${ROUNDS:-3}
jobs=${JOBS:-4}
work=${EXPAND_WORK:-$(mktemp -d)}
modes="removed macros"
if [ "${INSTRUCTIONS:-0}" = 1 ]; then
    modes="$modes only-span only-event only-level_enabled only-if_log_enabled"
fi

runtimes="current"
mkdir -p "$work/current"
echo "$wendle_dir" >"$work/current/wendle_dir"
if [ -n "${BASE:-}" ]; then
    runtimes="base current"
    rm -rf "$work/base"
    mkdir -p "$work/base/src"
    top=$(git -C "$wendle_dir" rev-parse --show-toplevel)
    git -C "$top" archive "$BASE" | tar -x -C "$work/base/src"
    echo "$work/base/src/$(git -C "$wendle_dir" rev-parse --show-prefix)" >"$work/base/wendle_dir"
fi

# Writes the crates of every mode for each runtime and builds the runtime once (the crates
# differ only in their lib.rs, so they share one target directory).
for r in $runtimes; do
    for mode in $modes; do
        python3 "$here/gen_shapes.py" "$work/$r/$mode" "$n" "$(cat "$work/$r/wendle_dir")" "$mode" \
            >"$work/$r/$mode.calls"
        # The macro's build-dependency comes from Debian's registry, as in the workspace.
        mkdir -p "$work/$r/$mode/.cargo"
        cp "$here/../../.cargo/config.toml" "$work/$r/$mode/.cargo/config.toml"
    done
    (cd "$work/$r/removed" && CARGO_TARGET_DIR="$work/$r/target" cargo +nightly build -q --lib)
done

# Runs rustc on one generated crate, the way cargo would, with extra flags, under the command in
# $under if it is set (the compiler itself, not rustup's proxy, so that callgrind counts it).
nightly_rustc="$(rustc +nightly --print sysroot)/bin/rustc"
under=""
rustc_on() {
    r=$1
    mode=$2
    shift 2
    deps="$work/$r/target/debug/deps"
    # shellcheck disable=SC2086 # $under is a command and its arguments, none with spaces
    $under "$nightly_rustc" --crate-name expand_shapes --edition 2021 --crate-type lib "$@" \
        -L "dependency=$deps" --extern "wendle=$(ls "$deps"/libwendle-*.rlib | head -n 1)" \
        "$work/$r/$mode/src/lib.rs"
}

expand_time() {
    mkdir -p "$work/out"
    rustc_on "$1" "$2" --emit=metadata --out-dir "$work/out" -Z time-passes 2>&1 >/dev/null |
        awk '$NF == "expand_crate" { v = $2; sub(";", "", v); print v }'
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

i=0
while [ "$i" -lt "$rounds" ]; do
    for r in $runtimes; do
        for mode in macros removed; do
            expand_time "$r" "$mode" >>"$work/$r/$mode.times.$$"
        done
    done
    i=$((i + 1))
done

lines=$(wc -l <"$work/current/macros/src/lib.rs")
echo "functions: $n ($lines lines), median of $rounds interleaved runs, rustc $(rustc +nightly --version | cut -d' ' -f2-)"
echo "calls: $(cat "$work/current/macros.calls")"
for r in $runtimes; do
    with=$(median <"$work/$r/macros.times.$$")
    without=$(median <"$work/$r/removed.times.$$")
    rm -f "$work/$r/macros.times.$$" "$work/$r/removed.times.$$"
    awk -v r="$r" -v w="$with" -v o="$without" -v n="$n" 'BEGIN {
        printf "%-8s expand_crate %.3fs with the macro calls, %.3fs without: %.1f us per function\n",
            r, w, o, (w - o) * 1e6 / n }'
done

[ "${INSTRUCTIONS:-0}" = 1 ] || exit 0

# Instructions spent in expand_crate, printing the expansion instead of compiling it.
count_expand() {
    out="$work/$1/$2.callgrind"
    under="valgrind --tool=callgrind --callgrind-out-file=$out" \
        rustc_on "$1" "$2" -Zunpretty=expanded -Zthreads=1 >/dev/null 2>&1
    callgrind_annotate --inclusive=yes "$out" 2>/dev/null |
        awk '/MacroExpander>::expand_crate / { gsub(",", "", $1); print $1; exit }' >"$work/$1/$2.instr"
}

running=0
for r in $runtimes; do
    for mode in $modes; do
        count_expand "$r" "$mode" &
        running=$((running + 1))
        if [ "$running" -ge "$jobs" ]; then
            wait
            running=0
        fi
    done
done
wait

# The calls of one macro in a crate, from gen_shapes.py's line `span=N event=N ...`.
calls() {
    tr ' ' '\n' <"$work/$1/macros.calls" | awk -F= -v m="$2" '$1 == m { print $2 }'
}

echo
echo "expand_crate, instructions (millions); per call of each macro (thousands)"
printf '%-8s %9s %9s' "" removed macros
for m in span event level_enabled if_log_enabled; do printf ' %15s' "$m"; done
printf ' %13s\n' "per function"
for r in $runtimes; do
    removed=$(cat "$work/$r/removed.instr")
    macros=$(cat "$work/$r/macros.instr")
    printf '%-8s %8.0fM %8.0fM' "$r" "$(echo "$removed / 1000000" | bc -l)" "$(echo "$macros / 1000000" | bc -l)"
    for m in span event level_enabled if_log_enabled; do
        only=$(cat "$work/$r/only-$m.instr")
        printf ' %14.1fk' "$(echo "($only - $removed) / $(calls "$r" "$m") / 1000" | bc -l)"
    done
    printf ' %12.1fk\n' "$(echo "($macros - $removed) / $n / 1000" | bc -l)"
done

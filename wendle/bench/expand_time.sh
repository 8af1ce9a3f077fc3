#!/bin/sh
# Measures how long the compiler spends expanding the runtime's macros: builds a crate of N
# (default 2000) functions in the shapes `#[instrument]` writes, and the same crate with the
# macro calls replaced by plain expressions, with `cargo +nightly rustc -- -Z time-passes`, and
# prints the `expand_crate` time of each (best of ROUNDS builds, default 3).
#
# Wall-clock times move with the machine's load; with INSTRUCTIONS=1 the script also counts, with
# valgrind's callgrind, the instructions rustc spends in `expand_crate` (one run each, the same
# figure every time).
#
# usage: wendle/bench/expand_time.sh [N]       (WENDLE_DIR overrides the crate under test)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
wendle_dir=${WENDLE_DIR:-$(dirname "$here")}
n=${1:-2000}
rounds=${ROUNDS:-3}
work=${EXPAND_WORK:-$(mktemp -d)}
export CARGO_TARGET_DIR="$work/target"

best_expand() {
    crate=$1
    best=""
    i=0
    while [ "$i" -lt "$rounds" ]; do
        touch "$crate/src/lib.rs"
        t=$(cd "$crate" && cargo +nightly rustc -q --lib -- -Z time-passes 2>&1 >/dev/null |
            awk '$NF == "expand_crate" { v = $2; sub(";", "", v); print v }')
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
        i=$((i + 1))
    done
    echo "$best"
}

for mode in macros removed; do
    python3 "$here/gen_shapes.py" "$work/$mode" "$n" "$wendle_dir" "$mode"
    (cd "$work/$mode" && cargo +nightly build -q --lib 2>/dev/null)
done
with=$(best_expand "$work/macros")
without=$(best_expand "$work/removed")
# Runs rustc on the crate under callgrind, printing the expansion instead of compiling it, and
# gives the instructions spent in expand_crate, in millions.
count_expand() {
    crate=$1
    wrapper="$work/callgrind-rustc.sh"
    cat >"$wrapper" <<WRAP
#!/bin/sh
case " \$* " in
*" --crate-name expand_shapes "*)
    exec valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "\$@" -Zunpretty=expanded -Zthreads=1 >/dev/null 2>&1 ;;
*) exec "\$@" ;;
esac
WRAP
    chmod +x "$wrapper"
    touch "$crate/src/lib.rs"
    (cd "$crate" && RUSTC_WRAPPER="$wrapper" cargo +nightly rustc -q --lib >/dev/null 2>&1) || true
    callgrind_annotate --inclusive=yes "$work/callgrind.out" 2>/dev/null |
        awk '/MacroExpander>::expand_crate / { gsub(",", "", $1); printf "%.0f", $1 / 1e6; exit }'
}

lines=$(wc -l <"$work/macros/src/lib.rs")
echo "functions: $n ($lines lines), best of $rounds builds, rustc $(rustc +nightly --version | cut -d' ' -f2-)"
echo "expand_crate with the macro calls:    ${with}s"
echo "expand_crate with the calls removed:  ${without}s"
awk -v w="$with" -v o="$without" -v n="$n" \
    'BEGIN { printf "macro expansion: %.3fs, %.1f us per function\n", w - o, (w - o) * 1e6 / n }'
if [ "${INSTRUCTIONS:-0}" = 1 ]; then
    iwith=$(count_expand "$work/macros")
    iwithout=$(count_expand "$work/removed")
    echo "expand_crate instructions with the macro calls:    ${iwith}M"
    echo "expand_crate instructions with the calls removed:  ${iwithout}M"
    awk -v w="$iwith" -v o="$iwithout" -v n="$n" \
        'BEGIN { printf "macro expansion: %.0fM instructions, %.0fk per function\n", w - o, (w - o) * 1e3 / n }'
fi

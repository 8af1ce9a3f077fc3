#!/usr/bin/env bash
# Measures what each engine source costs to compile, for build.rs to pack its
# translation units by (wendle_attributes/unit_costs.tsv), at the flags the
# build uses (OPT, default -Og; CXX, default g++). A cost is the millions of
# instructions the compiler and the assembler run, counted by valgrind
# (`--tool=cachegrind --cache-sim=no`): exact, and the same on a busy
# machine, where CPU times vary by a third. MEASURE=cpu takes the best CPU
# time (user + sys, ms) of REPS runs (default 3) instead.
#
# A source's own cost is its compile less the compile of its `#include` lines
# alone. A unit pays every engine header once (a unit of all of them and no
# code: the `(unit)` row), and shares instantiations among its sources, so
# the own costs are scaled to make one unit of every source cost what it
# measures.
#
#   bench/unit_costs.sh            prints the table
#   WRITE=1 bench/unit_costs.sh    writes it to wendle_attributes/unit_costs.tsv
#
# JOBS compiles at a time (default: the cores); with MEASURE=cpu, on a busy
# machine, fewer, and more REPS. Counting takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
engine=$root/wendle_attributes/engine
reps=${REPS:-3}
jobs=${JOBS:-$(nproc)}
measure=${MEASURE:-instructions}
cxx=${CXX:-g++}
opt=${OPT:--Og}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wendle-unit-costs.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

if [ "$measure" = instructions ] && ! command -v valgrind >/dev/null; then
  echo "unit_costs: counting instructions needs valgrind (apt-get install valgrind), or MEASURE=cpu" >&2
  exit 2
fi

flags=("$opt" -ffunction-sections -fdata-sections -fPIC -m64 -I "$engine" -std=c++20 -fvisibility=hidden -DNDEBUG)
# best FILE EXTRA...: the cost of compiling FILE: millions of instructions,
# or the best CPU time (user + sys, ms).
best() {
  local file=$1 b=999999 t
  shift
  if [ "$measure" = instructions ]; then
    local out
    out=$(mktemp -d)
    valgrind --tool=cachegrind --cache-sim=no --trace-children=yes --cachegrind-out-file="$out/cg.%p" -q \
      "$cxx" "${flags[@]}" "$@" -c "$file" -o "$out/o.o"
    cat "$out"/cg.* | awk '/^summary:/ { s += $2 } END { printf "%d\n", s / 1e6 }'
    rm -rf "$out"
    return
  fi
  for _ in $(seq "$reps"); do
    t=$( { /usr/bin/time -f '%U %S' "$cxx" "${flags[@]}" "$@" -c "$file" -o /dev/null; } 2>&1 | tail -1 |
      awk '{ printf "%d", ($1 + $2) * 1000 }')
    [ "$t" -lt "$b" ] && b=$t
  done
  echo "$b"
}
export -f best
export reps cxx measure
export FLAGS_FILE=$scratch/flags
printf '%s\n' "${flags[@]}" >"$FLAGS_FILE"

cd "$engine"
sources=$(find . -name '*.cc' | sed 's|^\./||' | LC_ALL=C sort)
for src in $sources; do
  f=$scratch/$(echo "$src" | tr / _)
  grep -E '^#include' "$src" >"$f.h.cc"
  echo "$src $engine/$src $f.h.cc"
done >"$scratch/list"
printf '%s\n' "$sources" | sed 's/.*/#include "&"/' >"$scratch/one.cc"
find . -name '*.h' | LC_ALL=C sort | sed 's|^\./||; s/.*/#include "&"/' >"$scratch/headers.cc"
# The two compiles of everything run beside the sources' (the longest first).
best "$scratch/one.cc" >"$scratch/one" &
best "$scratch/headers.cc" >"$scratch/headers" &
# Sources outside the boundary layer are compiled without exceptions, as in the build.
xargs -P "$jobs" -n 3 bash -c '
  mapfile -t flags <"$FLAGS_FILE"
  src=$0 extra=(-fno-exceptions -funwind-tables)
  case $src in abi/*) extra=() ;; esac
  printf "%s\t%s\t%s\n" "$src" "$(best "$1" "${extra[@]}")" "$(best "$2" "${extra[@]}" -I "$(dirname "$1")")"' \
  <"$scratch/list" | LC_ALL=C sort >"$scratch/alone"
wait
one=$(cat "$scratch/one")
headers=$(cat "$scratch/headers")

{
  unit=$([ "$measure" = instructions ] && echo "millions of compiler instructions" || echo "CPU ms")
  echo "# Compile cost of each engine source in $unit ($cxx $opt; bench/unit_costs.sh),"
  echo "# and of a unit's headers, for build.rs to pack its translation units by."
  awk -F'\t' -v one="$one" -v headers="$headers" '
    { name[NR] = $1; own[NR] = $2 - $3; if (own[NR] < 1) own[NR] = 1; sum += own[NR] }
    END {
      scale = sum > 0 ? (one - headers) / sum : 1
      printf "(unit)\t%d\n", headers
      for (i = 1; i <= NR; i++) { c = int(own[i] * scale + 0.5); printf "%s\t%d\n", name[i], c < 1 ? 1 : c }
    }' "$scratch/alone"
} >"$scratch/table"
if [ "${WRITE:-0}" = 1 ]; then
  cp "$scratch/table" "$root/wendle_attributes/unit_costs.tsv"
  echo "wrote wendle_attributes/unit_costs.tsv"
fi
cat "$scratch/table"

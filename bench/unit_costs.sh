#!/usr/bin/env bash
# Measures what each engine source costs to compile, for build.rs to pack its
# translation units by (wendle_attributes/unit_costs.tsv), at the flags the
# build uses (OPT, default -Og; CXX, default g++). Times are the best CPU
# time (user + sys) of REPS runs (default 3).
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
# JOBS compiles at a time (default 4): on a busy machine, fewer, and more REPS.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
engine=$root/wendle_attributes/engine
reps=${REPS:-3}
jobs=${JOBS:-4}
cxx=${CXX:-g++}
opt=${OPT:--Og}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wendle-unit-costs.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

flags=("$opt" -ffunction-sections -fdata-sections -fPIC -m64 -I "$engine" -std=c++20 -fvisibility=hidden)
# best FILE EXTRA...: the best CPU time (user + sys, ms) of compiling FILE.
best() {
  local file=$1 b=999999 t
  shift
  for _ in $(seq "$reps"); do
    t=$( { /usr/bin/time -f '%U %S' "$cxx" "${flags[@]}" "$@" -c "$file" -o /dev/null; } 2>&1 | tail -1 |
      awk '{ printf "%d", ($1 + $2) * 1000 }')
    [ "$t" -lt "$b" ] && b=$t
  done
  echo "$b"
}
export -f best
export reps cxx
export FLAGS_FILE=$scratch/flags
printf '%s\n' "${flags[@]}" >"$FLAGS_FILE"

cd "$engine"
sources=$(find . -name '*.cc' | sed 's|^\./||' | LC_ALL=C sort)
for src in $sources; do
  f=$scratch/$(echo "$src" | tr / _)
  grep -E '^#include' "$src" >"$f.h.cc"
  echo "$src $engine/$src $f.h.cc"
done >"$scratch/list"
# Sources outside the boundary layer are compiled without exceptions, as in the build.
xargs -P "$jobs" -n 3 bash -c '
  mapfile -t flags <"$FLAGS_FILE"
  src=$0 extra=(-fno-exceptions -funwind-tables)
  case $src in abi/*) extra=() ;; esac
  printf "%s\t%s\t%s\n" "$src" "$(best "$1" "${extra[@]}")" "$(best "$2" "${extra[@]}" -I "$(dirname "$1")")"' \
  <"$scratch/list" | LC_ALL=C sort >"$scratch/alone"
printf '%s\n' "$sources" | sed 's/.*/#include "&"/' >"$scratch/one.cc"
find . -name '*.h' | LC_ALL=C sort | sed 's|^\./||; s/.*/#include "&"/' >"$scratch/headers.cc"
one=$(best "$scratch/one.cc")
headers=$(best "$scratch/headers.cc")

{
  echo "# Compile cost of each engine source in ms ($cxx $opt; bench/unit_costs.sh), and of a unit's"
  echo "# headers, for build.rs to pack its translation units by."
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

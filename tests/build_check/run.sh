#!/usr/bin/env bash
# Builds the macro crate with compilers that cannot build its engine and
# checks that the build stops with the one message of its build script (what
# is missing, the versions that do, `CXX`), without a panic or pages of
# compiler output; then, where clang and libc++ are installed, builds and runs
# the demo with `-stdlib=libc++`, which only loads when the build script
# links the standard library the compiler used.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
target=$root/target/build-check
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wendle-build-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A compiler that compiles everything as C++11: its flag comes after ours.
printf '#!/bin/sh\nexec g++ "$@" -std=c++11\n' >"$scratch/g++11"
chmod +x "$scratch/g++11"
# A PATH with what cargo needs to build the build script, and no `c++`.
mkdir "$scratch/bin"
for tool in cargo rustc cc; do ln -s "$(command -v "$tool")" "$scratch/bin/$tool"; done

failures=0
# case NAME EXPECTED ENV...: the build must fail, and its stderr say EXPECTED
# once, with the help text once and nothing that looks like a panic.
case_fails() {
  local name=$1 expected=$2
  shift 2
  if env "$@" cargo build --quiet -p wendle_attributes --target-dir "$target" >"$scratch/out" 2>&1; then
    echo "FAIL $name: the build succeeded" >&2
    failures=$((failures + 1))
    return
  fi
  # What the build script wrote to stderr, as cargo shows it.
  sed -n '/--- stderr/,$p' "$scratch/out" >"$scratch/err"
  local said help lines
  said=$(grep -cF -- "$expected" "$scratch/err" || true)
  help=$(grep -c 'builds its engine with a C++20 compiler: GCC 10 or later, Clang 10 or later' "$scratch/err" || true)
  lines=$(wc -l <"$scratch/err")
  if [ "$said" != 1 ] || [ "$help" != 1 ] || [ "$lines" -gt 12 ] || grep -q -E 'panicked|RUST_BACKTRACE' "$scratch/out"; then
    echo "FAIL $name: expected one message saying: $expected" >&2
    cat "$scratch/out" >&2
    failures=$((failures + 1))
    return
  fi
  echo "ok   $name"
}

case_fails "no compiler at CXX" 'cannot run the C++ compiler `/nonexistent`' CXX=/nonexistent
case_fails "no c++ on PATH" 'cannot run the C++ compiler `c++`' -u CXX PATH="$scratch/bin"
case_fails "a compiler without C++20" "the C++ compiler \`$scratch/g++11\` (g++ " CXX="$scratch/g++11"

if command -v clang++ >/dev/null &&
  echo '#include <version>' | clang++ -stdlib=libc++ -x c++ -E - >/dev/null 2>&1; then
  if env -u CXXSTDLIB CXX=clang++ CXXFLAGS=-stdlib=libc++ cargo run --quiet -p demo --target-dir "$target" \
    >"$scratch/out" 2>&1 && grep -q 'fulfil' "$scratch/out"; then
    echo "ok   clang with libc++: the macro loads and the demo runs"
  else
    echo "FAIL clang with libc++" >&2
    cat "$scratch/out" >&2
    failures=$((failures + 1))
  fi
else
  echo "skip clang with libc++: clang++ or libc++'s headers are not installed"
fi

[ "$failures" = 0 ] || exit 1

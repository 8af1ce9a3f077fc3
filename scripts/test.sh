#!/usr/bin/env bash
# Runs every test of the project: the C++ engine tests (plain and under
# sanitizers), golden expansions, the Rust crates' tests (end-to-end,
# compile-fail, doc tests), clippy on the generated code, and the corpus of
# real crates. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh

jobs=$(nproc)
echo "== C++ engine: build and unit tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build/release
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== C++ engine: unit tests under address and undefined-behaviour sanitizers"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWENDLE_SANITIZE=ON -DWENDLE_BENCHMARKS=OFF >/dev/null
ninja -C build/asan engine_tests
ASAN_OPTIONS=detect_leaks=0 ./build/asan/engine_tests --gtest_brief=1

if [ -x tests/golden/run.sh ]; then
  echo "== golden expansions"
  WENDLE_EXPAND=build/release/wendle-expand tests/golden/run.sh
fi

echo "== Rust crates: unit, end-to-end, compile-fail and doc tests"
cargo test --workspace --quiet

if cargo clippy --version >/dev/null 2>&1; then
  echo "== clippy on the runtime and the generated code"
  cargo clippy --workspace --all-targets --quiet -- -D warnings
fi

if [ -x tests/corpus/run.sh ]; then
  echo "== corpus: every function of real crates parses and prints back"
  WENDLE_EXPAND=build/release/wendle-expand tests/corpus/run.sh
fi

echo "all tests passed"

#!/bin/sh
# Whole-compiler cost of the attribute: builds a crate of N (default 2000)
# functions annotated with `#[wendle::instrument(...)]` in varied forms, and
# the same crate pre-expanded by `wendle-expand` (no attribute left), with
# `cargo +nightly rustc -- -Z time-passes`, and prints the `expand_crate`
# time of each (best of ROUNDS builds, default 3) and the difference per
# function. Dev profile, as users build.
#
# usage: bench/instrument_time.sh [N]    (WENDLE_EXPAND names the CLI; default build/release/wendle-expand)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-2000}
rounds=${ROUNDS:-3}
expand=${WENDLE_EXPAND:-$root/build/release/wendle-expand}
work=${EXPAND_WORK:-$(mktemp -d)}
export CARGO_TARGET_DIR="$work/target"

gen() {
    dir=$1
    mkdir -p "$dir/src" "$dir/.cargo"
    # The macro's build-dependency comes from Debian's registry, as in the workspace.
    cp "$root/.cargo/config.toml" "$dir/.cargo/config.toml"
    cat >"$dir/Cargo.toml" <<TOML
[package]
name = "$(basename "$dir")"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
wendle = { path = "$root/wendle" }

[workspace]
TOML
    python3 - "$n" >"$dir/src/lib.rs" <<'PY'
import sys
n = int(sys.argv[1])
print("#![allow(dead_code, unused_variables, clippy::all)]")
print("use wendle::instrument;")
print("#[derive(Debug)] pub struct Config { pub retries: u32 }")
print("#[derive(Debug)] pub struct Error;")
print("impl std::fmt::Display for Error { fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result { f.write_str(\"error\") } }")
forms = [
    ('#[instrument]', 'pub fn f{i}(a: u32, b: &str) -> u32 {{ let c = a + b.len() as u32; c * 2 }}'),
    ('#[instrument(level = "debug", ret)]', 'pub fn f{i}(a: u64, cfg: &Config) -> u64 {{ a + cfg.retries as u64 }}'),
    ('#[instrument(skip(cfg), err, fields(n = {i}))]', 'pub fn f{i}(name: &str, cfg: &Config) -> Result<usize, Error> {{ if name.is_empty() {{ return Err(Error); }} Ok(name.len() + cfg.retries as usize) }}'),
    ('#[instrument(name = "work", target = "bench", err(Debug), ret)]', 'pub async fn f{i}(items: Vec<u8>, flag: bool) -> Result<u8, Error> {{ let s: u8 = items.iter().copied().fold(0, u8::wrapping_add); if flag {{ Ok(s) }} else {{ Err(Error) }} }}'),
]
for i in range(n):
    attr, body = forms[i % len(forms)]
    print(attr.format(i=i))
    print(body.format(i=i))
PY
}

best_expand() {
    crate=$1
    best=""
    i=0
    while [ "$i" -lt "$rounds" ]; do
        touch "$crate/src/lib.rs"
        t=$(cd "$crate" && cargo +nightly rustc -q --lib -- -Z time-passes 2>&1 >/dev/null |
            awk '/[ \t]expand_crate$/ { v = $2; sub(";", "", v); print v }')
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
        i=$((i + 1))
    done
    echo "$best"
}

gen "$work/annotated"
gen "$work/expanded"
"$expand" "$work/annotated/src/lib.rs" >"$work/expanded/src/lib.rs"
for c in annotated expanded; do (cd "$work/$c" && cargo +nightly build -q --lib); done
with=$(best_expand "$work/annotated")
without=$(best_expand "$work/expanded")
echo "functions: $n, best of $rounds builds, rustc $(rustc +nightly --version | cut -d' ' -f2-)"
echo "expand_crate with the attribute:      ${with}s"
echo "expand_crate pre-expanded:            ${without}s"
awk -v w="$with" -v o="$without" -v n="$n" \
    'BEGIN { printf "attribute expansion: %.3fs, %.3f ms per function\n", w - o, (w - o) * 1e3 / n }'

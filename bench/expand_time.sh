#!/usr/bin/env bash
# Macro expansion time inside the compiler, per annotated function.
#
# Generates a crate of N functions (default 2000) in a temporary directory and
# builds it with nightly's `-Z time-passes` (dev profile, where proc macros are
# unoptimised) in four forms: no attribute; `__roundtrip(refs, unchecked)`, the glue and
# buffer with every tree sent back by reference; `__roundtrip(full, unchecked)`, every
# token rebuilt by the glue; and `#[wendle_attributes::instrument]`. Prints the
# `expand_crate` time of each (the best of REPEAT builds) and the cost per
# function over the crate without the attribute.
#
#   bench/expand_time.sh [N] [REPEAT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-2000}
repeat=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cargo +nightly --version >/dev/null 2>&1; then
  echo "expand_time: needs a nightly toolchain (rustup toolchain install nightly)" >&2
  exit 2
fi

mkdir -p "$work/src" "$work/.cargo"
# The macro's build-dependency comes from Debian's registry, as in the workspace.
cp "$root/.cargo/config.toml" "$work/.cargo/config.toml"
cat >"$work/Cargo.toml" <<TOML
[package]
name = "expand_time"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
wendle = { path = "$root/wendle" }
wendle_attributes = { path = "$root/wendle_attributes" }

[workspace]
TOML

# The crate with `$1` (an attribute, or nothing) on every function.
generate() {
  local attr=$1
  {
    echo '#![allow(dead_code, unused)]'
    echo '#[derive(Debug, Clone, Default)]'
    echo 'pub struct Request { pub payload: Vec<u8>, pub name: String }'
    for ((i = 0; i < n; i++)); do
      cat <<RS
$attr
pub fn handle_$i(request: &Request, retries: u32, label: &str) -> Result<u64, String> {
    let mut total: u64 = 0;
    for attempt in 0..retries {
        if request.payload.len() > attempt as usize {
            total += request.payload[attempt as usize] as u64 * $i;
        } else {
            return Err(format!("{} failed after {} attempts: {:?}", label, attempt, request.name));
        }
    }
    Ok(total.wrapping_add(retries as u64))
}
RS
    done
  } >"$work/src/lib.rs"
}

# Best `expand_crate` seconds over `repeat` builds of the current source.
expand_seconds() {
  local best=""
  for ((r = 0; r < repeat; r++)); do
    touch "$work/src/lib.rs"
    local t
    if ! (cd "$work" && cargo +nightly rustc -q --lib -- -Z time-passes) >"$work/out.txt" 2>&1; then
      echo "expand_time: the generated crate did not build:" >&2
      grep -v '^time:' "$work/out.txt" | head -30 >&2
      exit 1
    fi
    t=$(awk '/[ \t]expand_crate$/ { sub(";", "", $2); print $2 }' "$work/out.txt")
    if [ -z "$t" ]; then
      echo "expand_time: no expand_crate figure in the compiler's output" >&2
      exit 1
    fi
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

generate ""
(cd "$work" && cargo +nightly build -q --lib 2>&1) >/dev/null || true  # dependencies once
base=$(expand_seconds)
printf '%-40s %8.3f s\n' "no attribute ($n functions)" "$base"
for attr in '#[wendle_attributes::__roundtrip(refs, unchecked)]' '#[wendle_attributes::__roundtrip(full, unchecked)]' \
  '#[wendle_attributes::instrument]'; do
  generate "$attr"
  t=$(expand_seconds)
  per=$(awk -v t="$t" -v b="$base" -v n="$n" 'BEGIN { printf "%.3f", (t - b) * 1000 / n }')
  printf '%-40s %8.3f s   %s ms per function\n' "$attr" "$t" "$per"
done

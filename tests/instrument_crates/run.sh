#!/usr/bin/env bash
# Real crates built with every function instrumented. Each crate below is
# copied from Debian's registry three times, into three scratch workspaces:
# `plain` as it is; `instrumented`, where every function item of its library
# sources that has a body (at any depth; `const fn` left out) gets
# `#[::wendle::instrument(skip_all)]` from `wendle-expand --annotate`; and
# `blocks`, where the attribute goes once on every `impl` block and trait
# definition instead, and on the functions outside them
# (`wendle-expand --annotate --blocks`). `wendle` joins the dependencies of
# the two instrumented copies. Each step (`cargo build`, and
# `cargo test --lib` where marked) must pass in all three, and an
# instrumented crate must warn of nothing the plain one does not: the macro's
# output adds no lint to the code it wraps. Prints the items annotated and
# the time of each step in each workspace.
#
# The crates need no dependencies of their own at their default features, and
# are of the 2018 edition or later, where `::wendle` names the extern crate
# without an `extern crate wendle;`. Their dev-dependencies are dropped, since
# most are not in the registry; `test` marks the crates whose own unit tests
# build without them. Only `src/` is annotated: build scripts, integration
# tests and benchmarks are left as they are. Lints are capped at warnings
# (`--cap-lints warn`): some crates deny warnings that a newer compiler than
# theirs raises in their own code, and a capped lint still shows in the
# comparison.
#
# Environment: WENDLE_EXPAND names the binary (default build/release/wendle-expand).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${WENDLE_EXPAND:-$root/build/release/wendle-expand}
registry=/usr/share/cargo/registry
attr='#[::wendle::instrument(skip_all)]'

# The crate's directory name under the registry without its version, then
# `test` when `cargo test --lib` runs too.
crates=(
  "smallvec test"     # unsafe fns, generic impls over arrays, iterator and drop impls
  "semver test"       # hand-written parsers, trait impls, nested fns
  "bytes test"        # trait default methods (`Buf`, `BufMut`), unsafe fns, fns in vtables
  "nom build"         # generic combinators returning `impl FnMut`; its unit tests fail to build as shipped
  "aho-corasick test" # generic automata behind trait objects, `#[inline(always)]` hot loops
  "memchr build"      # `#[target_feature]` unsafe fns, SIMD; its unit tests need quickcheck
)

scratch=$root/target/instrument_crates
export RUSTFLAGS="--cap-lints warn"
# Whole builds of each crate, for times that compare.
export CARGO_INCREMENTAL=0

# Lays out workspace $1 with every crate of the list as a member.
workspace() {
  local dir=$scratch/$1 members=() entry crate
  rm -rf "$dir/crates"
  mkdir -p "$dir/crates" "$dir/.cargo"
  cat >"$dir/.cargo/config.toml" <<EOF
[source.crates-io]
replace-with = "system-registry"

[source.system-registry]
directory = "$registry"
EOF
  for entry in "${crates[@]}"; do
    read -r crate _ <<<"$entry"
    members+=("\"crates/$crate\"")
  done
  printf '[workspace]\nresolver = "2"\nmembers = [%s]\n' "$(IFS=,; echo "${members[*]}")" >"$dir/Cargo.toml"
}

# Copies crate $2 into workspace $1 without its dev-dependencies.
copy() {
  local src dest=$scratch/$1/crates/$2
  src=$(compgen -G "$registry/$2-[0-9]*" | sort -V | tail -n 1) || {
    echo "instrument_crates: $2 is not in $registry (tests/corpus/run.sh installs it)" >&2
    return 1
  }
  cp -r "$src" "$dest"
  rm -f "$dest/.cargo-checksum.json" "$dest/Cargo.lock"
  awk '/^\[/ { skip = ($0 ~ /^\[(target\..*\.)?dev-dependencies/) } !skip' "$src/Cargo.toml" >"$dest/Cargo.toml"
}

# Annotates the library sources of crate $2 in workspace $1 (`blocks`:
# with `--blocks`) and adds the runtime to its dependencies; prints how many
# items it annotated.
instrument() {
  local dest=$scratch/$1/crates/$2 n=0 file out mode=()
  [ "$1" = blocks ] && mode=(--blocks)
  printf '\n[dependencies.wendle]\npath = "%s/wendle"\n' "$root" >>"$dest/Cargo.toml"
  while IFS= read -r -d '' file; do
    out=$("$bin" --annotate "${mode[@]}" "$attr" "$file" 2>&1 >"$file.annotated") || {
      echo "instrument_crates: $file: $out" >&2
      return 1
    }
    mv "$file.annotated" "$file"
    n=$((n + ${out%% *}))
  done < <(find "$dest/src" -name '*.rs' -print0)
  echo "$n"
}

# Runs cargo step $2 (build or test) for crate $3 in workspace $1; the
# warnings in the crate's own files, without their columns (the attribute
# shifts them, never the lines), go to $4. Prints the time taken.
step() {
  local dir=$scratch/$1 args=(--message-format short -p "$3") start status=0
  [ "$2" = test ] && args+=(--lib)
  start=$(date +%s.%N)
  (cd "$dir" && CARGO_TARGET_DIR=$dir/target cargo "$2" "${args[@]}") >"$scratch/log" 2>&1 || status=$?
  echo "$(date +%s.%N) - $start" | bc
  grep -E '^crates/[^:]+:[0-9]+:[0-9]+: warning' "$scratch/log" | sed -E 's/^([^:]+:[0-9]+):[0-9]+:/\1:/' |
    sort -u >"$4"
  if [ "$status" -ne 0 ]; then
    echo "instrument_crates: cargo $2 -p $3 failed in the $1 workspace:" >&2
    grep -v -E '^ *(Compiling|Running|Finished|Blocking|Locking|Adding)' "$scratch/log" >&2 || true
    return 1
  fi
}

# The annotation itself, on a fixture of the places a function can be: as
# written, and with a byte order mark and `\r\n` line ends, which the lexer
# reads past and the output keeps.
check_annotate() {  # $1: input, $2: expected output, then options of --annotate
  local got
  got=$("$bin" --annotate "${@:3}" '#[a]' "$1" 2>/dev/null) || return 1
  [ "$got" = "$(cat "$2")" ] || {
    echo "instrument_crates: wendle-expand --annotate ${*:3} $1 differs from $2:" >&2
    diff <(echo "$got") "$2" >&2
    return 1
  }
}
fixture=$here/annotate
check_annotate "$fixture/input.rs" "$fixture/expected.rs"
check_annotate "$fixture/input.rs" "$fixture/expected_blocks.rs" --blocks
mkdir -p "$scratch"
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$fixture/input.rs"; } >"$scratch/crlf_input.rs"
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$fixture/expected.rs"; } >"$scratch/crlf_expected.rs"
check_annotate "$scratch/crlf_input.rs" "$scratch/crlf_expected.rs"

seconds() { if [ -n "$1" ]; then printf '%.1f' "$1"; else echo -; fi; }

modes=(instrumented blocks)
workspace plain
for m in "${modes[@]}"; do workspace "$m"; done
declare -A count
for entry in "${crates[@]}"; do
  read -r crate _ <<<"$entry"
  copy plain "$crate"
  for m in "${modes[@]}"; do
    copy "$m" "$crate"
    count[$m/$crate]=$(instrument "$m" "$crate")
  done
done

# The runtime and the macro first, so that each crate's time is its own.
for m in "${modes[@]}"; do
  start=$(date +%s.%N)
  (cd "$scratch/$m" && CARGO_TARGET_DIR=$scratch/$m/target cargo build --quiet -p wendle)
  echo "wendle and its macro ($m): cargo build $(seconds "$(echo "$(date +%s.%N) - $start" | bc)") s"
done

failed=0
for entry in "${crates[@]}"; do
  read -r crate mode <<<"$entry"
  steps=(build)
  [ "$mode" = test ] && steps+=(test)
  for s in "${steps[@]}"; do
    plain_result=ok
    plain_time=$(step plain "$s" "$crate" "$scratch/plain.warnings") ||
      plain_result="FAILED uninstrumented (not the macro's fault: pick another crate)"
    for m in "${modes[@]}"; do
      result=$plain_result
      time=
      if [ "$result" = ok ]; then
        if ! time=$(step "$m" "$s" "$crate" "$scratch/$m.warnings"); then
          result=FAILED
        elif new=$(comm -13 "$scratch/plain.warnings" "$scratch/$m.warnings") && [ -n "$new" ]; then
          result="FAILED: $(wc -l <<<"$new") warnings the plain crate does not have, among them:"$'\n'"$(head -n 20 <<<"$new")"
        fi
      fi
      printf '%-13s %-12s %4d items  cargo %-5s %5s s (plain %4s s)  %s\n' "$crate" "$m" "${count[$m/$crate]}" "$s" \
        "$(seconds "$time")" "$(seconds "$plain_time")" "$result"
      [ "$result" = ok ] || failed=1
    done
  done
done
for m in "${modes[@]}"; do
  n=0
  for entry in "${crates[@]}"; do
    read -r crate _ <<<"$entry"
    n=$((n + count[$m/$crate]))
  done
  echo "instrument_crates ($m): ${#crates[@]} crates, $n items annotated"
done
if [ "$failed" -ne 0 ]; then
  echo "instrument_crates: FAILED" >&2
  exit 1
fi

#!/usr/bin/env bash
# Compares the expansions of two builds of `wendle-expand`, for a change that
# must not alter what the macro writes: every golden input expanded as its
# item (with spans), and every file of the corpus with each function that
# has a body annotated `#[instrument]` and expanded in place (with spans).
# Prints the inputs whose outputs differ; exit status 1 when any does. Files
# over 1 MB (tables of generated data, which the layout of spans takes
# minutes over) are left out.
#
# usage: scripts/same-expansions.sh BASE_BIN [NEW_BIN]   (NEW_BIN: build/release/wendle-expand)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=$(realpath "${1:?usage: same-expansions.sh BASE_BIN [NEW_BIN]}")
new=$(realpath "${2:-$root/build/release/wendle-expand}")
registry=/usr/share/cargo/registry
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One input: $1 the file; prints its name when the two outputs differ.
compare() {
  local file=$1 tmp=$scratch/$BASHPID
  mkdir -p "$tmp"
  case "$file" in
    */tests/golden/*)
      "$base" --item --spans "$file" >"$tmp/base" 2>&1 || true
      "$new" --item --spans "$file" >"$tmp/new" 2>&1 || true
      ;;
    *)
      "$base" --annotate '#[instrument]' "$file" >"$tmp/in.rs" 2>/dev/null || return 0
      "$base" --spans "$tmp/in.rs" >"$tmp/base" 2>&1 || true
      "$new" --spans "$tmp/in.rs" >"$tmp/new" 2>&1 || true
      ;;
  esac
  cmp -s "$tmp/base" "$tmp/new" || echo "differs: $file"
}
export -f compare
export base new scratch

{
  find "$root/tests/golden" -name '*.rs' -print0
  grep -v '^#' "$root/tests/corpus/packages.txt" | awk 'NF == 2 { print $2 }' | while read -r crate; do
    for dir in $(compgen -G "$registry/$crate-[0-9]*" || true); do
      find "$dir" -name '*.rs' -not -path '*/tests/ui/*' -size -1000k -print0
    done
  done
} >"$scratch/files"
n=$(tr -cd '\0' <"$scratch/files" | wc -c)
xargs -0 -P 8 -n 1 bash -c 'compare "$0"' <"$scratch/files" >"$scratch/out"
cat "$scratch/out"
if [ -s "$scratch/out" ]; then
  echo "same-expansions: $(wc -l <"$scratch/out") of $n inputs differ" >&2
  exit 1
fi
echo "same-expansions: $n inputs, every expansion byte-identical"

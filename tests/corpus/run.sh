#!/usr/bin/env bash
# The corpus test: every function item in the sources of the crates listed in
# packages.txt must parse and print back token for token
# (`wendle-expand --check-parse`). Installs the packages that are missing
# when run as root; otherwise says which are missing and fails.
#
# Left out of the corpus: `tests/ui` directories, whose files are
# compile-fail cases that rustc itself rejects.
#
# Environment: WENDLE_EXPAND names the binary (default build/release/wendle-expand).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${WENDLE_EXPAND:-$root/build/release/wendle-expand}
registry=/usr/share/cargo/registry

mapfile -t entries < <(grep -v '^#' "$here/packages.txt" | awk 'NF == 2')

crate_dirs() {  # the installed versions of crate $1
  compgen -G "$registry/$1-[0-9]*" || true
}

missing=()
for entry in "${entries[@]}"; do
  read -r package crate <<<"$entry"
  [ -n "$(crate_dirs "$crate")" ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "corpus: missing packages; run as root to install them, or install them yourself:" >&2
    echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "corpus: installing ${#missing[@]} packages"
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; then
    apt-get update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

files=$(mktemp)
out=$(mktemp)
trap 'rm -f "$files" "$out"' EXIT
for entry in "${entries[@]}"; do
  read -r package crate <<<"$entry"
  for dir in $(crate_dirs "$crate"); do
    find "$dir" -name '*.rs' -not -path '*/tests/ui/*' -print0 >>"$files"
  done
done

# Files are checked in parallel batches; each batch ends with its own counts.
status=0
xargs -0 -P "$(nproc)" -n 40 "$bin" --check-parse <"$files" >"$out" || status=$?
grep -v -E '^[0-9]+ functions, [0-9]+ parsed, [0-9]+ failed$' "$out" || true
read -r n m k < <(awk '/^[0-9]+ functions, [0-9]+ parsed, [0-9]+ failed$/ { n += $1; m += $3; k += $5 }
                      END { print n + 0, m + 0, k + 0 }' "$out")
echo "corpus: ${#entries[@]} crates, $(tr -cd '\0' <"$files" | wc -c) files"
echo "$n functions, $m parsed, $k failed"
if [ "$status" -ne 0 ] || [ "$k" -ne 0 ] || [ "$n" -eq 0 ]; then
  echo "corpus: FAILED" >&2
  exit 1
fi

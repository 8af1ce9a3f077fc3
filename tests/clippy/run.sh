#!/usr/bin/env bash
# Clippy over code that uses #[wendle::instrument], run the way users run it.
#
# 1. The crate here uses every argument, unrecognised input included, in the
#    sync and async shapes. Under clippy's default lints, and again with
#    pedantic and nursery, it must build and report exactly expected.txt: the
#    deprecation warnings at the unrecognised input. Since the crate's own
#    code is kept clean, any other diagnostic comes from the expansion, at
#    whatever span its tokens carry. UPDATE_GOLDEN=1 rewrites expected.txt.
# 2. The end-to-end crate, every shape the tests exercise, under pedantic and
#    nursery: no diagnostic may come from tokens the attribute wrote with its
#    call-site span, that is no diagnostic whose macro backtrace passes
#    through #[instrument]. The tests' own code is not held to pedantic.
# 3. forbid/: the compile-fail case that forbids rustc's lints (which rustc
#    builds without a diagnostic), as a module of a crate that forbids
#    clippy::all. Every clippy lint the generated code allows is then reported
#    as overruled; what clippy says, counted by message, must equal
#    forbid/expected.txt, so that no new allow, and no error, creeps in.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
pedantic=(-W clippy::pedantic -W clippy::nursery)

sample() {
  local out
  if ! out=$(cd "$here" && cargo clippy --quiet --message-format=short --target-dir "$root/target" -- "$@" 2>&1); then
    printf '%s\n' "$out" >&2
    echo "clippy failed on tests/clippy ($*)" >&2
    return 1
  fi
  grep '^src/' <<<"$out" | sort -t: -k1,1 -k2,2n -k3,3n || true
}

status=0
for flags in "" "${pedantic[*]}"; do
  # shellcheck disable=SC2086 # the flags are words on purpose
  actual=$(sample $flags)
  if [ "${UPDATE_GOLDEN:-}" = 1 ] && [ -z "$flags" ]; then
    printf '%s\n' "$actual" >"$here/expected.txt"
  fi
  if ! diff -u "$here/expected.txt" <(printf '%s\n' "$actual"); then
    echo "clippy ${flags:-(default lints)} on tests/clippy: output differs from expected.txt" >&2
    status=1
  fi
done

# --cap-lints keeps the tests' `#![deny(warnings)]` from failing the build on
# lints of their own code; a compile error still fails it.
from_expansion=$(cd "$root" && cargo clippy -p wendle_e2e --all-targets --quiet --message-format=json \
  -- --cap-lints warn "${pedantic[@]}" |
  jq -r 'select(.reason == "compiler-message" and (.package_id | contains("wendle_e2e")))
    | .message
    | select([.. | objects | .macro_decl_name? // empty
              | select(test("^#\\[([A-Za-z0-9_]+::)*instrument\\]$"))] | length > 0)
    | .rendered')
if [ -n "$from_expansion" ]; then
  printf '%s\n' "$from_expansion" >&2
  echo "clippy pedantic on tests/e2e: diagnostics from the tokens #[instrument] generated" >&2
  status=1
fi
if ! out=$(cd "$here/forbid" && cargo clippy --quiet --message-format=short --target-dir "$root/target" 2>&1); then
  printf '%s\n' "$out" >&2
  echo "clippy failed on tests/clippy/forbid" >&2
  status=1
fi
actual=$(grep -E '^src/' <<<"$out" | sed -E 's/^[^ ]*:[0-9]+:[0-9]+: //' | sort | uniq -c || true)
if [ "${UPDATE_GOLDEN:-}" = 1 ]; then
  printf '%s\n' "$actual" >"$here/forbid/expected.txt"
fi
if ! diff -u "$here/forbid/expected.txt" <(printf '%s\n' "$actual"); then
  echo "clippy on tests/clippy/forbid: output differs from forbid/expected.txt" >&2
  status=1
fi
exit $status

#!/usr/bin/env bash
# Instructions per call of the cases of benches/program.rs, counted by callgrind: each case runs
# N and 2N times with its subscriber installed globally, and the difference divided by N is the
# cost of one call, without the set-up. Exact and repeatable, unlike wall time on a shared
# machine. Usage: wendle/bench/callgrind_program.sh [N] [CASE...]
set -euo pipefail
cd "$(dirname "$0")/../.."
n=${1:-2000}
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(disabled_fields disabled_message message_fmt unit_fmt unit_json unit_stack neither_single neither_stack log_bridge)
bin=$(cargo bench -p wendle --bench program --no-run --message-format=json 2>/dev/null |
  python3 -c 'import json,sys
for l in sys.stdin:
    m = json.loads(l)
    if m.get("reason") == "compiler-artifact" and m.get("executable") and m["target"]["name"] == "program": print(m["executable"])')
count() {
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$bin" --case "$1" "$2" >/dev/null 2>&1
  grep -m1 '^summary:' "$out" | awk '{print $2}'
  rm -f "$out"
}
printf '%-18s %14s\n' case 'instr/call'
for c in "${cases[@]}"; do
  a=$(count "$c" "$n")
  b=$(count "$c" $((2 * n)))
  awk -v a="$a" -v b="$b" -v n="$n" -v c="$c" 'BEGIN { printf "%-18s %14.1f\n", c, (b - a) / n }'
done

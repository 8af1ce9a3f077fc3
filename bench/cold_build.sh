#!/usr/bin/env bash
# Cold builds of the macro, side by side with a syn-based attribute macro
# (bench/syn_baseline: syn 1 `full` + quote + proc-macro2 from Debian's
# packages, parsing the function and printing it back).
#
# Every build starts from an empty target directory and is timed as wall
# time and CPU time (user + sys of cargo and every process under it). Three
# crates are built: `syn` (the baseline), `attr` (wendle_attributes with
# everything it pulls in, its build-dependencies included) and `both`
# (wendle, which pulls in wendle_attributes), in each profile, with all cores and with two
# (`taskset -c 0,1` and CARGO_BUILD_JOBS=2). The runs are interleaved: one
# round builds every combination once. At the end it prints the medians
# (min-max over the rounds) and the ratios ours / syn of the medians.
#
#   bench/cold_build.sh [rounds]        default 1 round (12 builds)
#
# Environment: PROFILES (default "dev release"), CORES (default "all two"),
# BREAKDOWN=1 adds one `cargo build --timings` of wendle_attributes (release,
# all cores) and prints how long each crate took, and each of the engine's
# translation units with the sources in it. Needs root to install the
# baseline's packages when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
rounds=${1:-1}
profiles=${PROFILES:-dev release}
cores_list=${CORES:-all two}

bash scripts/setup.sh
baseline_packages=(librust-syn-dev librust-quote-dev librust-proc-macro2-dev)
missing=()
for p in "${baseline_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "the baseline needs ${missing[*]}; as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/wendle-cold-build.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
results=$scratch/results.tsv
: >"$results"

# build CRATE PROFILE CORES: one cold build, appended to the results.
build() {
  local crate=$1 profile=$2 cores=$3 dir=$root args
  case $crate in
    syn) dir=$root/bench/syn_baseline; args=() ;;
    attr) args=(-p wendle_attributes) ;;
    # The runtime pulls the macro in as users get it: built for the host with
    # the build-override profile. Naming wendle_attributes too would build it
    # a second time in release, with the release profile.
    both) args=(-p wendle) ;;
  esac
  local pin=()
  [ "$cores" = two ] && pin=(taskset -c 0,1 env CARGO_BUILD_JOBS=2)
  local target=$scratch/target
  rm -rf "$target"
  local TIMEFORMAT='%3R %3U %3S'
  if ! { time (cd "$dir" && "${pin[@]}" cargo build --quiet --profile "$profile" --target-dir "$target" \
    "${args[@]}" >"$scratch/log" 2>&1); } 2>"$scratch/time"; then
    cat "$scratch/log" >&2
    echo "cold build of $crate ($profile, $cores cores) failed" >&2
    exit 1
  fi
  local wall user sys
  read -r wall user sys <"$scratch/time"
  local cpu
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  printf '%s\t%s\t%s\t%s\t%s\n' "$crate" "$profile" "$cores" "$wall" "$cpu" >>"$results"
  printf '  %-5s %-8s %-4s cores  wall %7.2f s  cpu %7.2f s\n' "$crate" "$profile" "$cores" "$wall" "$cpu"
}

echo "== cold builds, $rounds round(s), $(nproc) cores here"
for round in $(seq "$rounds"); do
  echo "round $round"
  for profile in $profiles; do
    for cores in $cores_list; do
      for crate in syn attr both; do
        build "$crate" "$profile" "$cores"
      done
    done
  done
done

# summarize CRATE PROFILE CORES COLUMN: "median min max" of a column.
summarize() {
  awk -F'\t' -v c="$1" -v p="$2" -v k="$3" -v col="$4" '$1 == c && $2 == p && $3 == k { print $col }' "$results" |
    sort -g | awk '{ v[NR] = $1 } END {
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.2f %.2f %.2f\n", m, v[1], v[NR] }'
}

echo
echo "== medians over $rounds round(s) (min-max); ratios are ours / syn of the medians"
printf '%-8s %-5s %-5s %-22s %-22s %-7s %-7s\n' profile cores crate "wall s" "cpu s" "wall x" "cpu x"
for profile in $profiles; do
  for cores in $cores_list; do
    read -r syn_wall _ _ < <(summarize syn "$profile" "$cores" 4)
    read -r syn_cpu _ _ < <(summarize syn "$profile" "$cores" 5)
    for crate in syn attr both; do
      read -r w wlo whi < <(summarize "$crate" "$profile" "$cores" 4)
      read -r c clo chi < <(summarize "$crate" "$profile" "$cores" 5)
      awk -v p="$profile" -v k="$cores" -v n="$crate" -v w="$w" -v wlo="$wlo" -v whi="$whi" \
        -v c="$c" -v clo="$clo" -v chi="$chi" -v sw="$syn_wall" -v sc="$syn_cpu" 'BEGIN {
          printf "%-8s %-5s %-5s %-22s %-22s %-7.2f %-7.2f\n", p, k, n,
            sprintf("%.2f (%.2f-%.2f)", w, wlo, whi), sprintf("%.2f (%.2f-%.2f)", c, clo, chi), w / sw, c / sc }'
    done
  done
done

if [ "${BREAKDOWN:-0}" = 1 ]; then
  echo
  echo "== where the time of one release build of wendle_attributes goes (cargo --timings, all cores)"
  target=$scratch/target
  rm -rf "$target"
  cargo build --quiet --release --target-dir "$target" -p wendle_attributes --timings >/dev/null 2>&1
  # The report's unit table, one JSON field per line.
  awk '
    /const UNIT_DATA = \[/ { on = 1; next }
    on && /^\];/ { exit }
    on && /"name":/ { gsub(/[",]/, "", $2); name = $2 }
    on && /"target":/ { sub(/.*"target": "/, ""); sub(/",?$/, ""); target = $0 }
    on && /"start":/ { gsub(/,/, "", $2); start = $2 }
    on && /"duration":/ { gsub(/,/, "", $2); printf "  %-18s %-22s start %6.2f s  took %6.2f s\n", name, target, start, $2 }
  ' "$target"/cargo-timings/cargo-timing.html
  echo "== the engine's translation units in that build (wall seconds each, as build.rs timed them)"
  for times in "$target"/release/build/wendle_attributes-*/out/unit-times.tsv; do
    [ -f "$times" ] || continue
    dir=$(dirname "$times")/units
    sort -t$'\t' -k2 -rn "$times" | while IFS=$'\t' read -r unit secs; do
      printf '  %-10s %6.2f s  %s\n' "$unit" "$secs" "$(sed 's/#include //; s/"//g' "$dir/$unit" | tr '\n' ' ')"
    done
  done
fi

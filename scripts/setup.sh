#!/usr/bin/env bash
# Installs the build tools the project needs, from Debian's packages, when
# they are missing. Needs root for the install; says so otherwise. The
# crates the workspace builds with come from Debian's librust-*-dev packages,
# which cargo reads from /usr/share/cargo/registry (see .cargo/config.toml).
set -euo pipefail

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang) # the sanitizer build of the C++ tests
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v jq >/dev/null || need+=(jq)
command -v python3 >/dev/null || need+=(python3) # the runtime's tests read its JSON output with Python's parser
# The build-dependency of the proc-macro crate.
for package in librust-cc-dev; do
  installed "$package" || need+=("$package")
done
# The runtime's `log` feature; and the crates tests/log_facade runs it with.
for package in librust-log-dev librust-env-logger-dev librust-globset-dev; do
  installed "$package" || need+=("$package")
done

if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${need[*]}; install them as root: apt-get install ${need[*]}" >&2
    exit 1
  fi
  echo "installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

if ! command -v cargo >/dev/null; then
  echo "cargo is missing: install a stable Rust toolchain (rustup) first" >&2
  exit 1
fi

# The OTLP exporter's tests talk to peers written on OpenTelemetry's JavaScript packages:
# Node from Debian, the packages from npm at the versions tests/otlp/package-lock.json pins.
otlp_dir="$(cd "$(dirname "$0")/.." && pwd)/tests/otlp"
if [ -f "$otlp_dir/package-lock.json" ]; then
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "node and npm are missing (for tests/otlp); install them as root: apt-get install nodejs npm" >&2
      exit 1
    fi
    echo "installing nodejs npm"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm
  fi
  if [ ! -d "$otlp_dir/node_modules" ] || [ "$otlp_dir/package-lock.json" -nt "$otlp_dir/node_modules" ]; then
    echo "== installing the OTLP test peers' npm packages (tests/otlp)"
    (cd "$otlp_dir" && npm ci --no-audit --no-fund --silent && touch node_modules)
  fi
fi

#!/usr/bin/env bash
# Tests of #[wendle::instrument] on methods rewritten by the real async-trait
# code generator, Debian's librust-async-trait-dev, which cargo takes from the
# system's registry directory (see .cargo/config.toml here). Installs the
# package first when it is missing. Extra arguments go to `cargo test`.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
package=librust-async-trait-dev

installed() {
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'
}

if ! installed; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "$package is not installed; these tests need it. As root: apt-get install $package" >&2
    exit 1
  fi
  echo "== installing $package"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$package"
fi

# cargo reads the registry replacement from .cargo/config.toml of the
# directory it runs in.
cd "$here"
exec cargo test --target-dir "$root/target/async_trait_e2e" "$@"

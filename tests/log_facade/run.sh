#!/usr/bin/env bash
# The `log` facade both ways, with real crates from Debian's packages (which
# scripts/setup.sh installs): globset logging through `log` into wendle's
# outputs, and env_logger showing instrumented functions. A workspace of its
# own, reading the system's registry directory (see .cargo/config.toml here).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$here"
exec cargo test --target-dir "$root/target/log_facade" "$@"

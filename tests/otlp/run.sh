#!/usr/bin/env bash
# The `otlp` feature: the runtime's unit and doc tests with it on, clippy over it, and the
# end-to-end tests here (spans decoded by OpenTelemetry's own codec in receiver.js, traces
# across a Rust client, a client on the JavaScript SDK and a Rust server, and the collector
# failing in every way). The tests start every peer on 127.0.0.1 and stop it whatever happens.
# Extra arguments go to the end-to-end `cargo test`.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ ! -d "$here/node_modules" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --silent)
fi

cd "$root"
echo "-- runtime with the otlp feature: unit and doc tests"
cargo test -p wendle --features otlp --quiet
if cargo clippy --version >/dev/null 2>&1; then
  echo "-- clippy with the otlp feature"
  cargo clippy -p wendle --features otlp --all-targets --quiet -- -D warnings
  (cd "$here" && cargo clippy --target-dir "$root/target/otlp" --all-targets --quiet -- -D warnings)
fi

echo "-- end to end against the receiver"
cd "$here"
exec cargo test --target-dir "$root/target/otlp" --quiet "$@"

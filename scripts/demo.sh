#!/usr/bin/env bash
# Builds and runs the demo: instrumented functions show their spans and events
# on stderr through the default formatter (WENDLE_LEVEL sets the level; the
# demo shows everything from `trace` up unless told otherwise).
# `scripts/demo.sh --trace FILE` writes a trace file instead, for Perfetto
# (ui.perfetto.dev), Chrome's about://tracing or speedscope.
# `scripts/demo.sh --otlp URL` sends the spans to an OpenTelemetry collector at that base URL
# (OTLP over HTTP, e.g. http://localhost:4318), with the runtime's `otlp` feature.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
features=()
if [ "${1:-}" = "--otlp" ]; then
  features=(--features otlp)
fi
WENDLE_LEVEL=${WENDLE_LEVEL:-trace} cargo run --quiet -p demo "${features[@]}" -- "$@"

#!/usr/bin/env bash
# Builds and runs the demo: instrumented functions show their spans and events
# on stderr through the default formatter (WENDLE_LEVEL sets the level; the
# demo shows everything from `trace` up unless told otherwise).
# `scripts/demo.sh --trace FILE` writes a trace file instead, for Perfetto
# (ui.perfetto.dev), Chrome's about://tracing or speedscope.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
WENDLE_LEVEL=${WENDLE_LEVEL:-trace} cargo run --quiet -p demo -- "$@"

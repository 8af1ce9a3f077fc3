#!/usr/bin/env bash
# Draws a trace file with speedscope in headless Chromium and saves a screenshot:
#
#   scripts/trace-picture.sh TRACE.json OUT.png [WIDTHxHEIGHT]
#
# Installs what it needs: Debian's `chromium` (with apt, as root; otherwise it says what to
# install) and speedscope from the npm registry into build/speedscope (git-ignored). speedscope
# is served with its trace from a throwaway `python3 -m http.server` on 127.0.0.1, since it loads
# a profile named in the URL (`#profileURL=...`) only over http.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 TRACE.json OUT.png [WIDTHxHEIGHT]" >&2
  exit 2
fi
trace=$(realpath "$1")
out=$(realpath -m "$2")
size=${3:-1600x900}
cd "$(dirname "$0")/.."

speedscope_version=1.25.0
speedscope_dir=build/speedscope
speedscope_release=$speedscope_dir/node_modules/speedscope/dist/release

chromium=$(command -v chromium || true)
if [ -z "$chromium" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "trace-picture: Chromium is missing; install it with 'sudo apt-get install chromium' and run again" >&2
    exit 1
  fi
  echo "== installing chromium (Debian package)"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends chromium fonts-dejavu-core >/dev/null
  chromium=$(command -v chromium)
fi

if [ ! -f "$speedscope_release/index.html" ]; then
  if ! command -v npm >/dev/null; then
    echo "trace-picture: npm is missing; install it with 'sudo apt-get install npm' and run again" >&2
    exit 1
  fi
  echo "== installing speedscope $speedscope_version (npm) into $speedscope_dir"
  mkdir -p "$speedscope_dir"
  npm install --prefix "$speedscope_dir" --no-audit --no-fund --silent "speedscope@$speedscope_version"
fi

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The site: speedscope's static build and the trace beside it.
mkdir "$work/site" "$work/profile"
cp -r "$speedscope_release"/. "$work/site/"
cp "$trace" "$work/site/trace.json"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$work/site" "$port" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do
  if python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/trace.json')" 2>/dev/null; then
    break
  fi
  sleep 0.1
done

sandbox=()
if [ "$(id -u)" -eq 0 ]; then
  sandbox=(--no-sandbox) # Chromium refuses to run as root with its sandbox
fi
name=$(basename "$trace")
url="http://127.0.0.1:$port/index.html#profileURL=http://127.0.0.1:$port/trace.json&title=$name"
"$chromium" --headless --disable-gpu --enable-unsafe-swiftshader --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" "${sandbox[@]}" --hide-scrollbars \
  --window-size="${size/x/,}" --virtual-time-budget=15000 --screenshot="$out" "$url" \
  >"$work/chromium.log" 2>&1 || {
  cat "$work/chromium.log" >&2
  exit 1
}
[ -s "$out" ] || {
  echo "trace-picture: Chromium wrote no screenshot" >&2
  cat "$work/chromium.log" >&2
  exit 1
}
echo "wrote $out"

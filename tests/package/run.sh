#!/usr/bin/env bash
# Packages both crates as `cargo publish` would and builds each from its
# packaged files alone, offline: `wendle_attributes` first, then `wendle`
# against that package, through a registry directory that holds it beside the
# system's crates (the crates-io replacement of .cargo/config.toml, pointed at
# the new directory for this run).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
target=$root/target/package-check
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wendle-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
system=/usr/share/cargo/registry

# `--registry crates-io`: the registry being a directory, cargo asks which one
# the packages are for. `--allow-dirty`: the check runs on work in progress too.
package=(cargo package --quiet --offline --allow-dirty --registry crates-io --target-dir "$target")

"${package[@]}" -p wendle_attributes
crate=$target/package/wendle_attributes-0.1.0.crate
for file in LICENSE README.md build.rs engine/abi/entry.h; do
  tar -tzf "$crate" "wendle_attributes-0.1.0/$file" >/dev/null
done
if ! tar -xzOf "$crate" wendle_attributes-0.1.0/LICENSE | grep -q '^MIT License'; then
  echo "the packaged LICENSE is not the MIT licence" >&2
  exit 1
fi

registry=$scratch/registry
mkdir "$registry"
for dir in "$system"/*/; do ln -s "${dir%/}" "$registry/"; done
tar -xzf "$crate" -C "$registry"
sum=$(sha256sum "$crate" | cut -d' ' -f1)
printf '{"files":{},"package":"%s"}\n' "$sum" >"$registry/wendle_attributes-0.1.0/.cargo-checksum.json"

"${package[@]}" -p wendle --config "source.system-registry.directory=\"$registry\""
echo "both crates build from their packaged files"

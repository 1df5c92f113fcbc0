#!/usr/bin/env bash
# Writes the offline worker into the build folder, versioned by a hash of the files it keeps.
#   web/write-worker.sh TEMPLATE BUILD_DIR
set -euo pipefail
template=$1 dir=$2
version=$(cd "$dir" && cat veloran.html veloran.js veloran.wasm veloran.data manifest.webmanifest icon.svg icon-256.png icon-512.png | sha256sum | cut -c1-16)
sed "s/@VERSION@/$version/" "$template" > "$dir/service-worker.js"

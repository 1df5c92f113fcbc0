#!/usr/bin/env bash
# Writes the offline worker into the build folder, versioned by a hash of the files it keeps.
# The files and their order are the worker's own HASHED list (it checks its copy against it).
#   web/write-worker.sh TEMPLATE BUILD_DIR
set -euo pipefail
template=$1 dir=$2
mapfile -t files < <(tr '\n' ' ' < "$template" | sed -n "s/.*const HASHED = \[\([^]]*\)\].*/\1/p" | tr -d "' " | tr ',' '\n' | sed '/^$/d')
[ "${#files[@]}" -gt 0 ] || { echo "write-worker.sh: no HASHED list in $template" >&2; exit 1; }
version=$(cd "$dir" && cat "${files[@]}" | sha256sum | cut -c1-16)
sed "s/@VERSION@/$version/" "$template" > "$dir/service-worker.js"

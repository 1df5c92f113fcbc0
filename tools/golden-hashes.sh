#!/usr/bin/env bash
# The golden log hashes: the simulator's log_hash of every scene with seed 1, once with the
# built-in bot and once with no input, stored in tests/sim/golden_log_hash.txt.
#   tools/golden-hashes.sh check  [veloran-sim]   compare with the stored table (exit 1 on a change)
#   tools/golden-hashes.sh update [veloran-sim]   rewrite the table after a deliberate change
# The simulator defaults to build/release/app/sim/veloran-sim; the content is this tree's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-check}"
sim="${2:-$root/build/release/app/sim/veloran-sim}"
table="$root/tests/sim/golden_log_hash.txt"
case "$mode" in check|update) ;; *) echo "golden-hashes: unknown mode '$mode' (use check or update)" >&2; exit 2;; esac
[ -x "$sim" ] || { echo "golden-hashes: no simulator at $sim (build it first)" >&2; exit 2; }

scenes=$(grep -c '\.scene\.json"' "$root/content/build.json")
current=$(mktemp)
trap 'rm -f "$current"' EXIT
{
  echo "# veloran-sim run --scene N --seed 1 (120 s), log_hash with --bot basic and with no input."
  echo "# A behaviour change rewrites this on purpose: tools/golden-hashes.sh update"
  for ((s = 0; s < scenes; s++)); do
    for input in bot none; do
      args=(run --scene "$s" --seed 1 --content-dir "$root/content")
      [ "$input" = bot ] && args+=(--bot basic)
      summary=$("$sim" "${args[@]}" | tail -n 1)
      hash=$(sed -n 's/.*"log_hash":"\([0-9a-f]*\)".*/\1/p' <<<"$summary")
      [ -n "$hash" ] || { echo "golden-hashes: scene $s ($input) gave no log_hash: $summary" >&2; exit 1; }
      echo "$s $input $hash"
    done
  done
} >"$current"

if [ "$mode" = update ]; then
  cp "$current" "$table"
  echo "golden-hashes: wrote $table"
elif ! diff -u "$table" "$current"; then
  echo "golden-hashes: the behaviour changed (lines above: stored -, now +); if on purpose run tools/golden-hashes.sh update" >&2
  exit 1
else
  echo "golden-hashes: all $scenes scenes match"
fi

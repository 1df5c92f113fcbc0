#!/usr/bin/env bash
# Runs the fuzz targets of the fuzz preset (build it first: cmake --preset fuzz &&
# cmake --build --preset fuzz).
#   bash fuzz/run.sh [-j JOBS] [SECONDS] [TARGET...]
# SECONDS per target (default 20), every target of fuzz/seeds.txt unless some are named, JOBS
# targets at a time (default 1). Each target grows its corpus in build/fuzz/corpus/<target>
# (kept between runs) from the seed folders listed in fuzz/seeds.txt; a crash, leak, memory
# blow-up or timeout (one input running longer than $VELORAN_FUZZ_TIMEOUT seconds, default 60:
# generous, since a loaded machine stalls now and then) leaves its input in
# build/fuzz/artifacts/<target>/ and fails the run. Prints one line per target: executions,
# corpus size and failing inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=1
if [ "${1:-}" = "-j" ]; then jobs="$2"; shift 2; fi
seconds="${1:-20}"
timeout="${VELORAN_FUZZ_TIMEOUT:-60}"
[ $# -gt 0 ] && shift
case "$seconds" in '' | *[!0-9]*) echo "fuzz/run.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2;; esac

bin=build/fuzz/fuzz
declare -A seeds
while read -r name folders; do
  case "$name" in '' | '#'*) continue;; esac
  seeds[$name]="$folders"
done < fuzz/seeds.txt
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(grep -v '^#' fuzz/seeds.txt | awk 'NF {print $1}')

run_one() {
  local t="$1" corpus="build/fuzz/corpus/$1" artifacts="build/fuzz/artifacts/$1/" log="build/fuzz/logs/$1.log"
  mkdir -p "$corpus" "$artifacts" build/fuzz/logs
  # shellcheck disable=SC2086  # the seed folders are a word list
  if "$bin/fuzz_$t" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2560 -print_final_stats=1 \
       -artifact_prefix="$artifacts" "$corpus" ${seeds[$t]} > "$log" 2>&1; then
    status=0
  else
    status=1
  fi
  local execs corpus_size
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  corpus_size=$(find "$corpus" -type f | wc -l)
  local crashes
  # Inputs that only ran slowly (slow-unit-*) are kept too but fail nothing.
  crashes=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' -o -name 'timeout-*' \) | wc -l)
  printf '%-16s %12s executions  %6s inputs in the corpus  %s crashes%s\n' "$t" "${execs:-0}" \
    "$corpus_size" "$crashes" "$([ $status -eq 0 ] || echo "  FAILED, see $log")"
  return $status
}

for t in "${targets[@]}"; do
  [ -n "${seeds[$t]+x}" ] || { echo "fuzz/run.sh: no target '$t' in fuzz/seeds.txt" >&2; exit 2; }
  [ -x "$bin/fuzz_$t" ] || { echo "fuzz/run.sh: $bin/fuzz_$t is not built (cmake --build --preset fuzz)" >&2; exit 2; }
done

failed=0
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed

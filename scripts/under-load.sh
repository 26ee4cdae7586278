#!/usr/bin/env bash
# Runs tests of the default build RUNS times in a row while two busy loops (stress-ng) keep both
# cores loaded, with the audio test rig running, and prints a line a run: the sound tests must
# hold on a busy machine. Usage: scripts/under-load.sh [RUNS] [CTEST_REGEX]
#   RUNS         default 5
#   CTEST_REGEX  the tests to run (default: the sound tests, 'Audio|_e2e'; '.' for all)
set -uo pipefail
runs=${1:-5}
regex=${2:-Audio|_e2e}
cd "$(dirname "$0")/.."
command -v stress-ng >/dev/null || { echo "under-load: stress-ng is needed (scripts/install-deps.sh)" >&2; exit 2; }
[ -d build ] || { echo "under-load: build the default preset first (make build)" >&2; exit 2; }

bash scripts/audio-test-server.sh start || { echo "under-load: the audio test rig did not start" >&2; exit 1; }
export TAVRIC_AUDIO_RIG=1
stress-ng --cpu 2 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null; bash scripts/audio-test-server.sh stop' EXIT

failed=0
for run in $(seq 1 "$runs"); do
  log=build/under-load-$run.log
  start=$(date +%s)
  ctest --preset default -j 2 --timeout 300 -R "$regex" >"$log" 2>&1
  status=$?
  summary=$(grep -E "tests passed" "$log" | tail -n 1)
  echo "under-load: run $run: ${summary:-no summary} in $(($(date +%s) - start)) s, load $(cut -d' ' -f1 /proc/loadavg)"
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    grep -E "^\s+[0-9]+ - " "$log" | sed "s/^/under-load: run $run failed: /"
  fi
done
echo "under-load: $((runs - failed)) of $runs runs green"
[ "$failed" -eq 0 ]

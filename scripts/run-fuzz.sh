#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz) and runs each for SECONDS, starting from its seeds in
# fuzz/corpus/<target>/. What a run finds beyond the seeds stays in build-fuzz/corpus/<target>/;
# an input that crashes is written to build-fuzz/crashes/ and ends the script with status 1.
# Usage: scripts/run-fuzz.sh [SECONDS] (default 300)
set -uo pipefail
seconds=${1:-300}
jobs=${JOBS:-2}
cd "$(dirname "$0")/.."
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "run-fuzz: give the seconds each target runs" >&2; exit 2; }

cmake --preset fuzz -DTAVRIC_WERROR="${TAVRIC_WERROR:-OFF}" >/dev/null || exit 1
cmake --build --preset fuzz -j "$jobs" || exit 1

mkdir -p build-fuzz/crashes
failed=()
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "run-fuzz: $target for $seconds s"
  # -rss_limit_mb stays below what two targets' sanitizers may take on a small machine.
  if ! "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$target-" "$corpus" "$seeds" \
    >"build-fuzz/$target.log" 2>&1; then
    tail -n 40 "build-fuzz/$target.log" >&2
    failed+=("$target")
  fi
  grep -E "^stat::number_of_executed_units|^stat::new_units_added" "build-fuzz/$target.log" |
    sed "s/^/run-fuzz: $target: /"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "run-fuzz: crashes in ${failed[*]}; the inputs are in build-fuzz/crashes/" >&2
  exit 1
fi
echo "run-fuzz: no crash in $seconds s each"

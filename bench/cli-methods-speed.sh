#!/usr/bin/env bash
# Times tavric-count's methods on one hour of 44.1 kHz mono (a 1 kHz sine at -6 dBFS), several
# runs each, and prints each method's median CPU time as a ratio to the gate counter's, all
# measured in this run (goal for auto: 10 or less).
# Usage: bench/cli-methods-speed.sh [path/to/tavric-count] [runs]
set -euo pipefail

count=${1:-build/src/cli/tavric-count}
runs=${2:-3}
[[ -x $count ]] || { echo "cli-methods-speed: no tavric-count at $count (build it first)" >&2; exit 2; }
command -v sox >/dev/null || { echo "cli-methods-speed: sox is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hour=$work/hour.wav
echo "making one hour of a 1 kHz sine (44100 Hz, 16-bit, mono)..."
sox -q -n -r 44100 -c 1 -b 16 -e signed-integer "$hour" synth 3600 sine 1000 vol 0.5
cat "$hour" >/dev/null  # every run reads it from the page cache

# CPU seconds (user + system) of one run.
cpu() {
  local TIMEFORMAT='%U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f\n", $1 + $2 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for method in gate fit reciprocal auto; do
  lines=$("$count" --method "$method" "$hour" 2>/dev/null | wc -l)
  [[ $lines == 3600 ]] || { echo "cli-methods-speed: --method $method gave $lines lines, not 3600" >&2; exit 1; }
done

: >"$work/gate" >"$work/fit" >"$work/reciprocal" >"$work/auto"
for ((i = 1; i <= runs; i++)); do
  cpu "$count" "$hour" >>"$work/gate"  # today's gate counter, no new option
  for method in fit reciprocal auto; do
    cpu "$count" --method "$method" "$hour" >>"$work/$method"
  done
done

gate=$(median <"$work/gate")
echo "median CPU seconds of $runs runs for one hour of audio"
printf '%-22s %8.3f\n' "gate (no option)" "$gate"
for method in fit reciprocal auto; do
  t=$(median <"$work/$method")
  printf '%-22s %8.3f   %6.1f x gate\n' "--method $method" "$t" "$(awk -v a="$t" -v b="$gate" 'BEGIN { print a / b }')"
done

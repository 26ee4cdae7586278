#!/usr/bin/env bash
# Times tavric-count on one hour of 44.1 kHz mono beside `sox FILE -n stat` on the same file,
# several runs each, and prints the ratio of the medians (goal: 0.15 or less).
# Usage: bench/cli-speed.sh [path/to/tavric-count] [runs]
set -euo pipefail

count=${1:-build/src/cli/tavric-count}
runs=${2:-5}
[[ -x $count ]] || { echo "cli-speed: no tavric-count at $count (build it first)" >&2; exit 2; }
command -v sox >/dev/null || { echo "cli-speed: sox is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hour=$work/hour.wav
echo "making one hour of a 1 kHz sine (44100 Hz, 16-bit, mono)..."
sox -q -n -r 44100 -c 1 -b 16 -e signed-integer "$hour" synth 3600 sine 1000 vol 0.5
cat "$hour" >/dev/null  # both programs read it from the page cache

# Prints "wall cpu" seconds of one run of the command given.
measure() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%s %.3f\n", $1, $2 + $3 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

lines=$("$count" "$hour" | wc -l)
[[ $lines == 3600 ]] || { echo "cli-speed: tavric-count gave $lines lines, not 3600" >&2; exit 1; }

: >"$work/count" >"$work/sox"
for ((i = 1; i <= runs; i++)); do
  measure "$count" --tsv "$hour" >>"$work/count"
  measure sox "$hour" -n stat >>"$work/sox"
done

countWall=$(cut -d' ' -f1 "$work/count" | median)
countCpu=$(cut -d' ' -f2 "$work/count" | median)
soxWall=$(cut -d' ' -f1 "$work/sox" | median)
soxCpu=$(cut -d' ' -f2 "$work/sox" | median)
echo "median of $runs runs      wall s    cpu s"
printf 'tavric-count --tsv     %8.3f %8.3f\n' "$countWall" "$countCpu"
printf 'sox FILE -n stat       %8.3f %8.3f\n' "$soxWall" "$soxCpu"
awk -v a="$countWall" -v b="$soxWall" -v c="$countCpu" -v d="$soxCpu" \
  'BEGIN { printf "ratio tavric-count / sox: wall %.3f, cpu %.3f (goal 0.15)\n", a / b, c / d }'

#!/usr/bin/env bash
# Times tavric-count --tsv on one hour of 44.1 kHz mono beside `cat FILE > /dev/null` (reading
# the file and nothing more: the floor) and `sox FILE -n stat`, several runs each, and prints the
# ratios of the medians, CPU time and wall time, to each.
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
cat "$hour" >/dev/null  # every program reads it from the page cache

# Prints "wall cpu" seconds of one run of the command given.
measure() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%s %.3f\n", $1, $2 + $3 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

lines=$("$count" "$hour" | wc -l)
[[ $lines == 3600 ]] || { echo "cli-speed: tavric-count gave $lines lines, not 3600" >&2; exit 1; }

: >"$work/count" >"$work/cat" >"$work/sox"
for ((i = 1; i <= runs; i++)); do
  measure "$count" --tsv "$hour" >>"$work/count"
  measure cat "$hour" >>"$work/cat"
  measure sox "$hour" -n stat >>"$work/sox"
done

wall() { cut -d' ' -f1 "$work/$1" | median; }
cpu() { cut -d' ' -f2 "$work/$1" | median; }
echo "median of $runs runs       wall s    cpu s"
printf 'tavric-count --tsv     %8.3f %8.3f\n' "$(wall count)" "$(cpu count)"
printf 'cat FILE > /dev/null   %8.3f %8.3f\n' "$(wall cat)" "$(cpu cat)"
printf 'sox FILE -n stat       %8.3f %8.3f\n' "$(wall sox)" "$(cpu sox)"
awk -v cpu="$(cpu count)" -v wall="$(wall count)" -v catCpu="$(cpu cat)" -v catWall="$(wall cat)" \
  -v soxCpu="$(cpu sox)" -v soxWall="$(wall sox)" 'BEGIN {
  printf "tavric-count /           cat      sox\n"
  printf "  cpu               %8.3f %8.3f   (goal: 1.2 to cat)\n", cpu / catCpu, cpu / soxCpu
  printf "  wall              %8.3f %8.3f\n", wall / catWall, wall / soxWall
}'

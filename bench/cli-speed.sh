#!/usr/bin/env bash
# Times tavric-count --tsv on one hour of 44.1 kHz mono, on one thread (-j 1) and on two (-j 2),
# beside `cat FILE > /dev/null` (reading the file and nothing more) and `sox FILE -n stat`,
# several runs each, interleaved, and prints the ratios of the medians, CPU time and wall time, to
# each, with the machine's load while it measured: the wall time on two threads means something
# only on two idle cores. Beside them bench_read_count, the floor under one thread: the file read a
# second at a time and counted, nothing else.
# Usage: bench/cli-speed.sh [path/to/tavric-count] [runs] [path/to/bench_read_count]
set -euo pipefail

count=${1:-build/src/cli/tavric-count}
runs=${2:-5}
floor=${3:-build/bench/bench_read_count}
[[ -x $count ]] || { echo "cli-speed: no tavric-count at $count (build it first)" >&2; exit 2; }
[[ -x $floor ]] || { echo "cli-speed: no bench_read_count at $floor (build it first)" >&2; exit 2; }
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

# The cores' idle and busy time since boot (jiffies), from /proc/stat.
idle() { awk '/^cpu / { print $5 + $6 }' /proc/stat; }
busy() { awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 + $9 }' /proc/stat; }

loadBefore=$(cut -d' ' -f1 /proc/loadavg)
idleBefore=$(idle) busyBefore=$(busy)
: >"$work/count1" >"$work/count2" >"$work/floor" >"$work/cat" >"$work/sox"
for ((i = 1; i <= runs; i++)); do
  measure "$count" -j 1 --tsv "$hour" >>"$work/count1"
  measure "$count" -j 2 --tsv "$hour" >>"$work/count2"
  measure "$floor" "$hour" >>"$work/floor"
  measure cat "$hour" >>"$work/cat"
  measure sox "$hour" -n stat >>"$work/sox"
done
idleAfter=$(idle) busyAfter=$(busy)
loadAfter=$(cut -d' ' -f1 /proc/loadavg)

wall() { cut -d' ' -f1 "$work/$1" | median; }
cpu() { cut -d' ' -f2 "$work/$1" | median; }
echo "median of $runs runs            wall s    cpu s"
printf 'tavric-count -j 1 --tsv     %8.3f %8.3f\n' "$(wall count1)" "$(cpu count1)"
printf 'tavric-count -j 2 --tsv     %8.3f %8.3f\n' "$(wall count2)" "$(cpu count2)"
printf 'reading and counting alone  %8.3f %8.3f\n' "$(wall floor)" "$(cpu floor)"
printf 'cat FILE > /dev/null        %8.3f %8.3f\n' "$(wall cat)" "$(cpu cat)"
printf 'sox FILE -n stat            %8.3f %8.3f\n' "$(wall sox)" "$(cpu sox)"
awk -v cpu1="$(cpu count1)" -v wall1="$(wall count1)" -v cpu2="$(cpu count2)" -v wall2="$(wall count2)" \
  -v floorCpu="$(cpu floor)" \
  -v catCpu="$(cpu cat)" -v catWall="$(wall cat)" -v soxCpu="$(cpu sox)" -v soxWall="$(wall sox)" 'BEGIN {
  printf "tavric-count /                cat      sox\n"
  printf "  -j 1 cpu               %8.3f %8.3f   (goal: 1.2 to cat)\n", cpu1 / catCpu, cpu1 / soxCpu
  printf "  -j 1 wall              %8.3f %8.3f\n", wall1 / catWall, wall1 / soxWall
  printf "  -j 2 cpu               %8.3f %8.3f\n", cpu2 / catCpu, cpu2 / soxCpu
  printf "  -j 2 wall              %8.3f %8.3f   (goal: 0.9 to cat on two idle cores)\n", wall2 / catWall, wall2 / soxWall
  printf "reading and counting alone / cat: %.3f cpu (the floor under -j 1: the read and the count themselves)\n", floorCpu / catCpu
}'
ours=$(cat "$work"/count1 "$work"/count2 "$work"/floor "$work"/cat "$work"/sox | awk '{ s += $2 } END { print s }')
awk -v cores="$(nproc)" -v before="$loadBefore" -v after="$loadAfter" -v idle=$((idleAfter - idleBefore)) \
  -v busy=$((busyAfter - busyBefore)) -v ours="$ours" -v hz="$(getconf CLK_TCK)" 'BEGIN {
  printf "load while measuring: %s before, %s after (1-minute load average, %d cores); other programs\n", before, after, cores
  printf "  kept %.0f %% of the cores busy\n", 100 * (busy / hz - ours) / ((busy + idle) / hz)
}'

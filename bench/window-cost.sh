#!/usr/bin/env bash
# What the running window costs while it counts the test rig's 1000 Hz tone: the share of one
# core, the wake-ups of its threads, the resident memory and the seconds from start to the first
# reading, each beside its goal; then the same window with its Analysis window open and a day of
# readings (86 400) in its trend.
#
# The rig's tone is the sound server's own, so no player of the rig's takes CPU beside the program.
#
# Usage: bench/window-cost.sh [BUILD_DIR] [SECONDS]
#   BUILD_DIR  a configured build tree (default: build); tavric and ui_window_probe are built in it
#   SECONDS    how long the CPU share is measured over (default: 60)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-60}

cmake --build "$build" --target tavric ui_window_probe bench_analysis_window -j 2 >/dev/null
program=$(realpath "$build/src/ui/tavric")
program_day=$(realpath "$build/bench/bench_analysis_window")
probe=$(realpath "$build/tests/ui/ui_window_probe")

# Whatever of the rig this script starts, it stops again; a rig that was up keeps its tone.
rig_was_up=no
pactl info >/dev/null 2>&1 && rig_was_up=yes
previous_tone=$(bash scripts/audio-test-server.sh status 2>/dev/null | sed -n 's/^tone: \([0-9]*\) Hz$/\1/p')
xvfb=""
pid=""
# The program keeps its settings file in its working directory: give it one of its own.
workdir=$(mktemp -d)
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
  if [ -n "$xvfb" ]; then
    kill -TERM "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$workdir"
  if [ "$rig_was_up" = no ]; then
    bash scripts/audio-test-server.sh stop >/dev/null
  elif [ -n "$previous_tone" ] && [ "$previous_tone" != 1000 ]; then
    bash scripts/audio-test-server.sh tone "$previous_tone" >/dev/null
  fi
}
trap cleanup EXIT
bash scripts/audio-test-server.sh start >/dev/null
bash scripts/audio-test-server.sh tone 1000 >/dev/null

display=""
for n in $(seq 150 199); do
  [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
[ -n "$display" ] || { echo "window-cost: no free display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.05
done

close_program() {
  "$probe" close
  for _ in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  return 1
}

# Three starts; the median counts. The last run stays up for the rest.
firsts=()
for run in 1 2 3; do
  read -r pid first < <(cd "$workdir" && "$probe" launch "$program" 2>/dev/null)
  [ -n "$pid" ] || { echo "window-cost: the program showed no reading" >&2; exit 1; }
  firsts+=("$first")
  [ "$run" -lt 3 ] && { close_program || { echo "window-cost: the program did not close" >&2; exit 1; }; }
done
first=$(printf '%s\n' "${firsts[@]}" | sort -n | sed -n 2p)

# Ticks of the whole process, and of its GUI thread (the main thread, whose id is the pid).
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
gui_ticks() { awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat"; }
# Times any of its threads was put to sleep or preempted: each is a wake-up afterwards.
switches() { cat "/proc/$pid"/task/*/status 2>/dev/null | awk '/ctxt_switches:/ {n += $2} END {print n}'; }
hz=$(getconf CLK_TCK)

# Sets cpu and gui (per cent of one core), wakeups (per second), rss and hwm (MB) for the
# running $pid over $seconds.
measure() {
  sleep 2  # past start-up
  local t0 t1 c0 c1 g0 g1 w0 w1
  t0=$(date +%s.%N)
  c0=$(ticks)
  g0=$(gui_ticks)
  w0=$(switches)
  sleep "$seconds"
  c1=$(ticks)
  g1=$(gui_ticks)
  w1=$(switches)
  t1=$(date +%s.%N)
  read -r cpu gui wakeups < <(awk -v c0="$c0" -v c1="$c1" -v g0="$g0" -v g1="$g1" -v w0="$w0" -v w1="$w1" \
    -v t0="$t0" -v t1="$t1" -v hz="$hz" \
    'BEGIN { d = t1 - t0; print (c1 - c0) / hz / d * 100, (g1 - g0) / hz / d * 100, (w1 - w0) / d }')
  rss=$(awk '/^VmRSS:/ {print $2 / 1024}' "/proc/$pid/status")
  hwm=$(awk '/^VmHWM:/ {print $2 / 1024}' "/proc/$pid/status")
}

measure
if close_program; then closed="yes"; pid=""; else closed="no"; fi

awk -v cpu="$cpu" -v gui="$gui" -v wakeups="$wakeups" -v runs="${firsts[*]}" -v rss="$rss" -v hwm="$hwm" \
  -v first="$first" -v secs="$seconds" -v closed="$closed" 'BEGIN {
  printf "window cost over %d s of counting a 1000 Hz tone\n", secs
  printf "  cpu share of one core   %7.3f %%   goal  0.3 %%   ratio to goal %.2f\n", cpu, cpu / 0.3
  printf "    of it the GUI thread  %7.3f %%   (the rest is the sound input: PortAudio, ALSA, PulseAudio client)\n", gui
  printf "  wake-ups per second     %7.1f     (context switches of all its threads)\n", wakeups
  printf "  resident memory         %7.1f MB  goal 60 MB    ratio to goal %.2f   (peak %.1f MB)\n",
         rss, rss / 60, hwm
  printf "  start to first reading  %7.3f s   goal  1.5 s   ratio to goal %.2f   (median of %s)\n",
         first, first / 1.5, runs
  printf "  closed through the close box within 2 s: %s\n", closed
}'

# The same window with the Analysis window open on a day of readings. That window covers the
# read-out, so the probe cannot see the first reading: the day is loaded and counting has begun
# well within the wait.
(cd "$workdir" && exec "$program_day" >/dev/null 2>&1) &
pid=$!
sleep 8
kill -0 "$pid" 2>/dev/null || { echo "window-cost: the program with the Analysis window ended" >&2; exit 1; }
measure
if close_program; then closed="yes"; pid=""; else closed="no"; fi
awk -v cpu="$cpu" -v gui="$gui" -v wakeups="$wakeups" -v rss="$rss" -v hwm="$hwm" -v secs="$seconds" \
  -v closed="$closed" 'BEGIN {
  printf "with the Analysis window open and 86 400 readings in its trend, over %d s\n", secs
  printf "  cpu share of one core   %7.3f %%   goal  3 %%     ratio to goal %.2f\n", cpu, cpu / 3
  printf "    of it the GUI thread  %7.3f %%\n", gui
  printf "  wake-ups per second     %7.1f\n", wakeups
  printf "  resident memory         %7.1f MB  goal 120 MB   ratio to goal %.2f   (peak %.1f MB)\n",
         rss, rss / 120, hwm
  printf "  closed through the close box within 2 s: %s\n", closed
}'

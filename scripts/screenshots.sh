#!/usr/bin/env bash
# Takes the README's and the metainfo's screenshots from the real program: the window and its
# Analysis window counting a 1000 Hz tone, under Xvfb, with a PulseAudio server of the script's
# own (the shared test rig is left alone), captured with ImageMagick's import.
#
# Usage: scripts/screenshots.sh [BUILD_DIR] [SECONDS]
#   BUILD_DIR  a configured build tree (default: build); tavric is built in it
#   SECONDS    how long the Analysis window collects readings first (default: 40)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-40}
cmake --build "$build" --target tavric -j 2 >/dev/null
program=$(realpath "$build/src/ui/tavric")
images=$(realpath docs/images)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The sound server, in the work folder; its null sink's monitor is the default input.
mkdir -p "$work/run" "$work/state" "$work/config/Tavric" "$work/home"
export HOME=$work/home PULSE_RUNTIME_PATH=$work/run PULSE_STATE_PATH=$work/state
export PULSE_SERVER=unix:$work/run/native XDG_CONFIG_HOME=$work/config
pulseaudio --daemonize=no --system=no -n --exit-idle-time=-1 \
  "--load=module-null-sink sink_name=shot_sink rate=44100" \
  "--load=module-native-protocol-unix auth-anonymous=1 socket=$work/run/native" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-source shot_sink.monitor
sox -q -n -r 44100 -c 1 -b 16 -e signed-integer -t raw - synth 3600 sine 1000 vol 0.5 2>/dev/null |
  pacat --latency-msec=100 --rate=44100 --channels=1 --format=s16le --device=shot_sink &
pids+=($!)

display=""
for n in $(seq 120 149); do
  [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
[ -n "$display" ] || { echo "screenshots: no free display number" >&2; exit 1; }
Xvfb "$display" -screen 0 2560x1440x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

# The Analysis window opens with the program, as it does after a run that closed with it open.
printf '[Analysis]\nOpen=true\nNominal=1000\n' >"$work/config/Tavric/Tavric.conf"
(cd "$work" && exec "$program" --config-folder) >/dev/null 2>&1 &
pids+=($!)

window_id() { xwininfo -root -tree | awk -v name="\"$1\"" 'index($0, name) {print $1; exit}'; }
for _ in $(seq 1 100); do [ -n "$(window_id Analysis)" ] && break; sleep 0.1; done
[ -n "$(window_id Analysis)" ] || { echo "screenshots: no Analysis window" >&2; exit 1; }
sleep "$seconds"
import -display "$display" -window "$(window_id 'Tavric v1.00')" "$images/main-window.png"
import -display "$display" -window "$(window_id Analysis)" "$images/analysis-window.png"
echo "screenshots: $images/main-window.png, $images/analysis-window.png"

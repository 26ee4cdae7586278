#!/usr/bin/env bash
# The audio test rig: a PulseAudio server with a null sink whose monitor is the default input,
# and a continuous sine tone playing into that sink. Beside it, for tests that choose their
# input: a second mono null sink and a stereo one, silent until a tone is asked for.
#
# The tones are the server's own: module-sine sink inputs, computed once and looped by the sink's
# thread, so a busy machine cannot starve them the way it starves a client that has to keep a
# playback buffer filled. A change unloads the old tone and loads the new one: when the command
# returns, the sink plays the new tone and nothing of the old one is left queued. module-sine
# plays whole hertz only. The stereo sink gets one tone a side through two mono remap sinks,
# tavric_stereo_left and tavric_stereo_right, each feeding one channel of it.
#
# Usage: scripts/audio-test-server.sh start|stop|status|tone FREQ|tone2 FREQ|stereo LEFT RIGHT
#   start   installs the rig's packages when missing, starts the server when it is not running,
#           makes tavric_sink.monitor the default source and plays a 1000 Hz tone, and adds the
#           sinks tavric_sink2 and tavric_stereo (idempotent)
#   stop    ends the server, and its tones with it
#   tone F  makes the tone on tavric_sink one of F Hz
#   tone2 F makes the tone on tavric_sink2 one of F Hz
#   stereo L R  plays L Hz on the left of tavric_stereo and R Hz on its right
#   status  tells whether the server and the default tone run; exit 0 only when both do
# A tone already playing at the frequency asked for is left alone, so tests that ask for the
# tones they need change nothing under another test that listens to the same ones.
set -uo pipefail

SinkName=tavric_sink
Sink2Name=tavric_sink2
StereoSinkName=tavric_stereo
LeftSinkName=tavric_stereo_left
RightSinkName=tavric_stereo_right
Rate=44100
DefaultFreq=1000
StateDir="${XDG_RUNTIME_DIR:-/tmp}/tavric-audio-rig"

log() { echo "audio-test-server: $*" >&2; }

server_up() { pactl info >/dev/null 2>&1; }

install_packages() {
  local tools=(pulseaudio pactl)
  local t missing=0
  for t in "${tools[@]}"; do command -v "$t" >/dev/null 2>&1 || missing=1; done
  [ "$missing" -eq 0 ] && return 0
  log "installing the rig's packages"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq &&
    $sudo apt-get install -y -qq --no-install-recommends \
      pulseaudio pulseaudio-utils libasound2-plugins alsa-utils >/dev/null
}

# The ids of the sine modules that play into SINK.
sine_modules() {
  pactl list short modules 2>/dev/null |
    awk -F'\t' -v sink="sink=$1" '$2 == "module-sine" { split($3, a, " "); if (a[1] == sink) print $1 }'
}

# The frequency SINK's tone plays at, when exactly one plays there.
sine_frequency() {
  pactl list short modules 2>/dev/null |
    awk -F'\t' -v sink="sink=$1" '$2 == "module-sine" {
      split($3, a, " "); if (a[1] == sink) { n++; sub("frequency=", "", a[2]); f = a[2] } }
      END { if (n == 1) print f; else exit 1 }'
}

# set_sine SINK FREQ: SINK plays FREQ Hz and nothing else.
set_sine() {
  local sink=$1 freq=$2 id
  [ "$(sine_frequency "$sink")" = "$freq" ] && return 0
  for id in $(sine_modules "$sink"); do pactl unload-module "$id" || return 1; done
  pactl load-module module-sine "sink=$sink" "frequency=$freq" >/dev/null ||
    { log "could not play $freq Hz on $sink"; return 1; }
}

start_server() {
  if ! server_up; then
    # Warnings about running as root, the cookie file and D-Bus are harmless here.
    pulseaudio -D --exit-idle-time=-1 -n \
      --load="module-null-sink sink_name=$SinkName rate=$Rate" \
      --load=module-native-protocol-unix >/dev/null 2>&1 9>&-
    for _ in $(seq 1 50); do
      server_up && break
      sleep 0.1
    done
    server_up || { log "the PulseAudio server did not come up"; return 1; }
  fi
  # A server started by someone else may lack our sinks.
  load_sink "$SinkName" module-null-sink "rate=$Rate" || return 1
  pactl set-default-source "$SinkName.monitor" || { log "could not set the default source"; return 1; }
  # Loaded after the default source is set, so they never become the default.
  load_sink "$Sink2Name" module-null-sink "rate=$Rate" || return 1
  load_sink "$StereoSinkName" module-null-sink "rate=$Rate" channels=2 channel_map=front-left,front-right ||
    return 1
  # Without remixing, a side's mono tone reaches its own channel only.
  load_sink "$LeftSinkName" module-remap-sink "master=$StereoSinkName" channels=1 channel_map=mono \
    master_channel_map=front-left remix=no || return 1
  load_sink "$RightSinkName" module-remap-sink "master=$StereoSinkName" channels=1 channel_map=mono \
    master_channel_map=front-right remix=no || return 1
}

# load_sink NAME MODULE [MODULE-ARGUMENTS...]: loads a sink unless the server has one of that name.
load_sink() {
  local name=$1 module=$2
  shift 2
  pactl list short sinks 2>/dev/null | awk '{print $2}' | grep -qx "$name" && return 0
  pactl load-module "$module" "sink_name=$name" "$@" >/dev/null ||
    { log "could not load the sink $name"; return 1; }
}

cmd_start() {
  install_packages || { log "installing the packages failed"; return 1; }
  start_server || return 1
  sine_modules "$SinkName" | grep -q . || set_sine "$SinkName" "$DefaultFreq"
}

cmd_stop() {
  if server_up || pgrep -x pulseaudio >/dev/null; then
    pulseaudio --kill >/dev/null 2>&1
    for _ in $(seq 1 30); do
      server_up || break
      sleep 0.1
    done
  fi
  return 0
}

is_hertz() { [[ "$1" =~ ^[1-9][0-9]*$ ]]; }

# cmd_tone NAME SINK FREQ
cmd_tone() {
  is_hertz "${3:-}" || { log "$1: give a frequency in whole Hz"; return 2; }
  server_up || { log "the server is not running; use start first"; return 1; }
  set_sine "$2" "$3"
}

cmd_stereo() {
  is_hertz "${1:-}" && is_hertz "${2:-}" ||
    { log "stereo: give the left and right frequencies in whole Hz"; return 2; }
  server_up || { log "the server is not running; use start first"; return 1; }
  set_sine "$LeftSinkName" "$1" && set_sine "$RightSinkName" "$2"
}

cmd_status() {
  local up=0 freq left right
  if server_up; then
    echo "server: running, default source $(pactl get-default-source 2>/dev/null)"
  else
    echo "server: not running"
    return 1
  fi
  if freq=$(sine_frequency "$SinkName"); then
    echo "tone: $freq Hz"
  else
    echo "tone: not playing"
    up=1
  fi
  freq=$(sine_frequency "$Sink2Name") && echo "tone2: $freq Hz"
  left=$(sine_frequency "$LeftSinkName") && right=$(sine_frequency "$RightSinkName") &&
    echo "stereo: $left Hz left, $right Hz right"
  return $up
}

# Test programs of several builds may change the tones at once: each reads what plays, then
# changes it. One change at a time.
locked() {
  mkdir -p "$StateDir"
  exec 9>"$StateDir/lock"
  flock 9
  "$@"
}

case "${1:-}" in
  start) locked cmd_start ;;
  stop) locked cmd_stop ;;
  tone) locked cmd_tone tone "$SinkName" "${2:-}" ;;
  tone2) locked cmd_tone tone2 "$Sink2Name" "${2:-}" ;;
  stereo) locked cmd_stereo "${2:-}" "${3:-}" ;;
  status) cmd_status ;;
  *)
    echo "usage: $0 start|stop|status|tone FREQ|tone2 FREQ|stereo LEFT RIGHT" >&2
    exit 2
    ;;
esac

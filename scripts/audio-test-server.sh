#!/usr/bin/env bash
# The audio test rig: a PulseAudio server with a null sink whose monitor is the default input,
# and a continuous sine tone playing into that sink. Beside it, for tests that choose their
# input: a second mono null sink and a stereo one, silent until a tone is asked for.
#
# Usage: scripts/audio-test-server.sh start|stop|status|tone FREQ [LATENCY_MS]|tone2 FREQ|stereo LEFT RIGHT [SPEED]
#   start   installs the rig's packages when missing, starts the server when it is not running,
#           makes tavric_sink.monitor the default source and plays a 1000 Hz tone, and adds the
#           sinks tavric_sink2 and tavric_stereo (idempotent)
#   stop    ends the tones, then the server
#   tone F [MS]  replaces the tone on tavric_sink by one of F Hz, played with MS milliseconds of
#           latency (default 100; a long one wakes the server and player less often)
#   tone2 F replaces the tone on tavric_sink2 by one of F Hz
#   stereo L R [S]  replaces the tone on tavric_stereo by L Hz on the left and R Hz on the
#           right, both played S times fast (default 1) as from a card whose clock runs slow
#   status  tells whether the server and the default tone run; exit 0 only when both do
set -uo pipefail

SinkName=tavric_sink
Sink2Name=tavric_sink2
StereoSinkName=tavric_stereo
Rate=44100
DefaultFreq=1000
StateDir="${XDG_RUNTIME_DIR:-/tmp}/tavric-audio-rig"

log() { echo "audio-test-server: $*" >&2; }

server_up() { pactl info >/dev/null 2>&1; }

install_packages() {
  local tools=(pulseaudio pactl pacat sox)
  local t missing=0
  for t in "${tools[@]}"; do command -v "$t" >/dev/null 2>&1 || missing=1; done
  [ "$missing" -eq 0 ] && return 0
  log "installing the rig's packages"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq &&
    $sudo apt-get install -y -qq --no-install-recommends \
      pulseaudio pulseaudio-utils libasound2-plugins alsa-utils sox >/dev/null
}

# Each sink's tone is a process group whose id is kept in $StateDir/<tone>.pid, with what it
# plays in <tone>.what; <tone> is "tone" (the default sink), "tone2" or "stereo".
tone_pid() {
  local pid file="$StateDir/$1.pid"
  [ -f "$file" ] || return 1
  pid=$(cat "$file")
  [ -n "$pid" ] && kill -0 -- "-$pid" 2>/dev/null && echo "$pid"
}

stop_tone() {
  local pid
  if pid=$(tone_pid "$1"); then
    kill -TERM -- "-$pid" 2>/dev/null
    for _ in $(seq 1 20); do
      kill -0 -- "-$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null
  fi
  rm -f "$StateDir/$1.pid" "$StateDir/$1.what"
}

# start_tone TONE SINK CHANNELS LATENCY_MS WHAT SOX-EFFECTS...
start_tone() {
  local tone=$1 sink=$2 channels=$3 latency=$4 what=$5
  shift 5
  mkdir -p "$StateDir"
  # setsid gives the pipe its own process group (its id is the pid we record), so stopping
  # ends sox and pacat together.
  # The tone must not hold the lock's file open (see locked).
  setsid bash -c "exec sox -q -n -r $Rate -c $channels -b 16 -e signed-integer -t raw - $* |
      pacat --latency-msec=$latency --rate=$Rate --channels=$channels --format=s16le --device=$sink" \
    </dev/null >/dev/null 2>&1 9>&- &
  echo $! >"$StateDir/$tone.pid"
  echo "$what" >"$StateDir/$tone.what"
  sleep 0.3
  if ! tone_pid "$tone" >/dev/null; then
    log "the tone did not start"
    rm -f "$StateDir/$tone.pid" "$StateDir/$tone.what"
    return 1
  fi
}

# sine_tone TONE SINK FREQ [LATENCY_MS]
sine_tone() { start_tone "$1" "$2" 1 "${4:-100}" "$3 Hz" synth sine "$3" vol 0.5; }

# The sample rate stays $Rate; "speed" makes both tones S times fast, and "rate" brings the
# result back to $Rate.
stereo_tone() {
  start_tone stereo "$StereoSinkName" 2 100 "$1 Hz left, $2 Hz right, speed $3" \
    synth sine "$1" sine "$2" vol 0.5 speed "$3" rate -v "$Rate"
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
  # A server started by someone else may lack our sink.
  load_sink "$SinkName" || return 1
  pactl set-default-source "$SinkName.monitor" || { log "could not set the default source"; return 1; }
  # Loaded after the default source is set, so they never become the default.
  load_sink "$Sink2Name" || return 1
  load_sink "$StereoSinkName" channels=2 channel_map=front-left,front-right || return 1
}

# load_sink NAME [MODULE-ARGUMENTS...]: loads a null sink unless the server has one of that name.
load_sink() {
  local name=$1
  shift
  pactl list short sinks 2>/dev/null | awk '{print $2}' | grep -qx "$name" && return 0
  pactl load-module module-null-sink "sink_name=$name" "rate=$Rate" "$@" >/dev/null ||
    { log "could not load the null sink $name"; return 1; }
}

cmd_start() {
  install_packages || { log "installing the packages failed"; return 1; }
  start_server || return 1
  tone_pid tone >/dev/null || sine_tone tone "$SinkName" "$DefaultFreq"
}

cmd_stop() {
  local tone
  for tone in tone tone2 stereo; do stop_tone "$tone"; done
  if server_up || pgrep -x pulseaudio >/dev/null; then
    pulseaudio --kill >/dev/null 2>&1
    for _ in $(seq 1 30); do
      server_up || break
      sleep 0.1
    done
  fi
  return 0
}

is_number() { [[ "$1" =~ ^[0-9]+([.][0-9]+)?$ ]]; }

# cmd_tone TONE SINK FREQ
cmd_tone() {
  is_number "${3:-}" || { log "$1: give a frequency in Hz"; return 2; }
  [[ "${4:-100}" =~ ^[0-9]+$ ]] || { log "$1: give the latency in whole milliseconds"; return 2; }
  server_up || { log "the server is not running; use start first"; return 1; }
  stop_tone "$1"
  sine_tone "$1" "$2" "$3" "${4:-100}"
}

cmd_stereo() {
  local left=${1:-} right=${2:-} speed=${3:-1}
  is_number "$left" && is_number "$right" && is_number "$speed" ||
    { log "stereo: give the left and right frequencies in Hz, and optionally a speed"; return 2; }
  server_up || { log "the server is not running; use start first"; return 1; }
  stop_tone stereo
  stereo_tone "$left" "$right" "$speed"
}

cmd_status() {
  local up=0 pid tone
  if server_up; then
    echo "server: running, default source $(pactl get-default-source 2>/dev/null)"
  else
    echo "server: not running"
    up=1
  fi
  if pid=$(tone_pid tone); then
    echo "tone: $(cat "$StateDir/tone.what" 2>/dev/null) (process group $pid)"
  else
    echo "tone: not playing"
    up=1
  fi
  for tone in tone2 stereo; do
    pid=$(tone_pid "$tone") && echo "$tone: $(cat "$StateDir/$tone.what" 2>/dev/null) (process group $pid)"
  done
  return $up
}

# Test programs of several builds may change the tones at once: each stops the old tone and
# starts its own, and a tone whose pid file another overwrote would play on with no one to stop
# it. One change at a time.
locked() {
  mkdir -p "$StateDir"
  exec 9>"$StateDir/lock"
  flock 9
  "$@"
}

case "${1:-}" in
  start) locked cmd_start ;;
  stop) locked cmd_stop ;;
  tone) locked cmd_tone tone "$SinkName" "${2:-}" "${3:-}" ;;
  tone2) locked cmd_tone tone2 "$Sink2Name" "${2:-}" ;;
  stereo) locked cmd_stereo "${2:-}" "${3:-}" "${4:-}" ;;
  status) cmd_status ;;
  *)
    echo "usage: $0 start|stop|status|tone FREQ [LATENCY_MS]|tone2 FREQ|stereo LEFT RIGHT [SPEED]" >&2
    exit 2
    ;;
esac

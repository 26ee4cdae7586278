#!/usr/bin/env bash
# The audio test rig: a PulseAudio server with a null sink whose monitor is the default input,
# and a continuous sine tone playing into that sink.
#
# Usage: scripts/audio-test-server.sh start|stop|status|tone FREQ [LATENCY_MS]
#   start   installs the rig's packages when missing, starts the server when it is not running,
#           makes tavric_sink.monitor the default source and plays a 1000 Hz tone (idempotent)
#   stop    ends the tone, then the server
#   tone F [MS]  replaces the playing tone by one of F Hz, played with MS milliseconds of
#           latency (default 100; a long one wakes the server and player less often)
#   status  tells whether the server and the tone run; exit 0 only when both do
set -uo pipefail

SinkName=tavric_sink
Rate=44100
DefaultFreq=1000
StateDir="${XDG_RUNTIME_DIR:-/tmp}/tavric-audio-rig"
TonePidFile="$StateDir/tone.pid"
ToneFreqFile="$StateDir/tone.freq"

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

tone_pid() {
  local pid
  [ -f "$TonePidFile" ] || return 1
  pid=$(cat "$TonePidFile")
  [ -n "$pid" ] && kill -0 -- "-$pid" 2>/dev/null && echo "$pid"
}

stop_tone() {
  local pid
  if pid=$(tone_pid); then
    kill -TERM -- "-$pid" 2>/dev/null
    for _ in $(seq 1 20); do
      kill -0 -- "-$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null
  fi
  rm -f "$TonePidFile" "$ToneFreqFile"
}

start_tone() {
  local freq=$1 latency=${2:-100}
  mkdir -p "$StateDir"
  # setsid gives the pipe its own process group (its id is the pid we record), so stopping
  # ends sox and pacat together.
  setsid bash -c "exec sox -q -n -r $Rate -c 1 -b 16 -e signed-integer -t raw - synth sine $freq vol 0.5 |
      pacat --latency-msec=$latency --rate=$Rate --channels=1 --format=s16le --device=$SinkName" \
    </dev/null >/dev/null 2>&1 &
  echo $! >"$TonePidFile"
  echo "$freq" >"$ToneFreqFile"
  sleep 0.3
  if ! tone_pid >/dev/null; then
    log "the tone did not start"
    rm -f "$TonePidFile" "$ToneFreqFile"
    return 1
  fi
}

start_server() {
  if ! server_up; then
    # Warnings about running as root, the cookie file and D-Bus are harmless here.
    pulseaudio -D --exit-idle-time=-1 -n \
      --load="module-null-sink sink_name=$SinkName rate=$Rate" \
      --load=module-native-protocol-unix >/dev/null 2>&1
    for _ in $(seq 1 50); do
      server_up && break
      sleep 0.1
    done
    server_up || { log "the PulseAudio server did not come up"; return 1; }
  fi
  # A server started by someone else may lack our sink.
  if ! pactl list short sinks 2>/dev/null | awk '{print $2}' | grep -qx "$SinkName"; then
    pactl load-module module-null-sink "sink_name=$SinkName" "rate=$Rate" >/dev/null ||
      { log "could not load the null sink"; return 1; }
  fi
  pactl set-default-source "$SinkName.monitor" || { log "could not set the default source"; return 1; }
}

cmd_start() {
  install_packages || { log "installing the packages failed"; return 1; }
  start_server || return 1
  tone_pid >/dev/null || start_tone "$DefaultFreq"
}

cmd_stop() {
  stop_tone
  if server_up || pgrep -x pulseaudio >/dev/null; then
    pulseaudio --kill >/dev/null 2>&1
    for _ in $(seq 1 30); do
      server_up || break
      sleep 0.1
    done
  fi
  return 0
}

cmd_tone() {
  local freq=${1:-} latency=${2:-100}
  [[ "$freq" =~ ^[0-9]+([.][0-9]+)?$ ]] || { log "tone: give a frequency in Hz"; return 2; }
  [[ "$latency" =~ ^[0-9]+$ ]] || { log "tone: give the latency in whole milliseconds"; return 2; }
  server_up || { log "the server is not running; use start first"; return 1; }
  stop_tone
  start_tone "$freq" "$latency"
}

cmd_status() {
  local up=0 pid
  if server_up; then
    echo "server: running, default source $(pactl get-default-source 2>/dev/null)"
  else
    echo "server: not running"
    up=1
  fi
  if pid=$(tone_pid); then
    echo "tone: $(cat "$ToneFreqFile" 2>/dev/null) Hz (process group $pid)"
  else
    echo "tone: not playing"
    up=1
  fi
  return $up
}

case "${1:-}" in
  start) cmd_start ;;
  stop) cmd_stop ;;
  tone) cmd_tone "${2:-}" "${3:-}" ;;
  status) cmd_status ;;
  *)
    echo "usage: $0 start|stop|status|tone FREQ [LATENCY_MS]" >&2
    exit 2
    ;;
esac

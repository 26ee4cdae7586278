#!/usr/bin/env bash
# Runs the test suite of one build preset with the PulseAudio test rig running.
# Usage: scripts/run-tests.sh PRESET
set -uo pipefail
preset=${1:-default}
cd "$(dirname "$0")/.."

if bash scripts/audio-test-server.sh start; then
  export TAVRIC_AUDIO_RIG=1
elif [ -n "${CI:-}" ]; then
  echo "run-tests: the audio test rig did not start" >&2
  exit 1
else
  echo "run-tests: the audio test rig did not start; tests on the real sound stack are skipped" >&2
fi
trap 'bash scripts/audio-test-server.sh stop' EXIT

ctest --preset "$preset" -j 2 --timeout 300

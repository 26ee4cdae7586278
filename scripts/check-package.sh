#!/usr/bin/env bash
# Builds the Debian package and checks it as a user meets it: lintian reports no error, apt
# installs it, the installed tavric-count answers --version, counts a file made by sox and lists
# the inputs, and apt removes it again. Needs root or sudo. Usage: scripts/check-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

rm -f "$build"/tavric_*.deb
cmake --build "$build" --target package
debs=("$build"/tavric_*_amd64.deb)
deb=$(realpath "${debs[0]}")
echo "check-package: $deb"

lintian --fail-on error --tag-display-limit 0 "$deb"

work=$(mktemp -d)
cleanup() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tavric >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null

version=$(/usr/bin/tavric-count --version)
[ "$version" = "tavric-count $(dpkg-deb -f "$deb" Version)" ] || { echo "check-package: --version says '$version'" >&2; exit 1; }

sox -q -n -r 44100 -c 1 -b 16 "$work/tone.wav" synth 2 sine 1000 vol 0.5
readings=$(/usr/bin/tavric-count "$work/tone.wav")
[ "$readings" = $'1.000 kHz\n1.000 kHz' ] || { echo "check-package: the installed tavric-count read '$readings'" >&2; exit 1; }
# Live input is a module that the installed program finds at its installed place.
inputs=$(/usr/bin/tavric-count --list-devices) || { echo "check-package: the installed tavric-count cannot list the inputs" >&2; exit 1; }
[[ $inputs == "  0  default  "* ]] || { echo "check-package: the installed tavric-count listed '$inputs'" >&2; exit 1; }
echo "check-package: installed, counted a 1 kHz tone, listed the inputs, removing"

#!/usr/bin/env bash
# Installs every Debian package Tavric needs to build, test and run.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake g++ pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
  portaudio19-dev libsndfile1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils sox
  xvfb xauth x11-utils imagemagick libx11-dev libxtst-dev
  libfftw3-dev libpulse-dev libcli11-dev libqcustomplot-dev qt6-svg-dev
  lintian appstream desktop-file-utils help2man dpkg-dev file librsvg2-bin bash-completion
  clang libclang-rt-14-dev stress-ng
  python3-pyvisa python3-pyvisa-py lxi-tools
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

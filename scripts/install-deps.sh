#!/usr/bin/env bash
# Installs every Debian 12 package needed to build, run and test nivalo.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  build-essential cmake pkg-config ccache git
  libfreetype-dev libpng-dev zlib1g-dev libexpat1-dev libvorbisidec-dev libsdl2-dev libstb-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev fonts-dejavu-core
  libcairo2-dev libboost-graph-dev  # the benchmarks' references (Cairo, Boost Graph)
  xvfb xauth
  gpsbabel  # tests only: the waypoint files are checked against its OziExplorer reader and writer
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

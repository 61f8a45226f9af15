#!/usr/bin/env bash
# Installs every Debian 12 package needed to build, run, test and fuzz nivalo, and generates the
# locales the tests use.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  build-essential cmake pkg-config ccache git
  libfreetype-dev libpng-dev zlib1g-dev libexpat1-dev libvorbisidec-dev libsdl2-dev libstb-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev fonts-dejavu-core
  espeak-ng vorbis-tools  # the voice prompts of the program folder, made at build time
  libcairo2-dev libboost-graph-dev  # the benchmarks' references (Cairo, Boost Graph)
  xvfb xauth locales
  gpsbabel  # tests only: the waypoint files are checked against its OziExplorer reader and writer
  # The sanitizer builds of scripts/test.sh and scripts/fuzz.sh: clang with its sanitizer and
  # libFuzzer runtimes, and lld, which links test.sh's.
  clang libclang-rt-14-dev lld
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The users' locale and one with a decimal comma: the suite runs under the first, and the
# locale tests switch to the second.
for loc in ru_RU de_DE; do
  if ! locale -a 2>/dev/null | grep -qix "${loc}.utf-\?8"; then
    $SUDO localedef -i "$loc" -f UTF-8 "${loc}.UTF-8"
  fi
done

#!/usr/bin/env bash
# Installs what is needed, builds nivalo and runs it on the bundled data.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIVALO_TESTS=OFF -DNIVALO_BENCH=OFF -DNIVALO_WERROR=OFF \
  -DNIVALO_SANITIZE=OFF -DNIVALO_TSAN=OFF -DNIVALO_LIBFUZZER=OFF
cmake --build build -j"$(nproc)"
# In a window when a display is present; otherwise headless for a fixed number of frames,
# keeping every presented frame as a PNG file.
cd build/nivalo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./nivalo "$@"
fi
frames="${NIVALO_FRAMES:-300}"
rm -rf ../snapshots && mkdir -p ../snapshots
NIVALO_DISPLAY=headless NIVALO_FRAMES="$frames" NIVALO_SNAPSHOT="$PWD/../snapshots" \
  NIVALO_AUDIO="${NIVALO_AUDIO:-null}" ./nivalo "$@"
echo "No display: nivalo ran headless for $frames frames; its frames are PNG files in build/snapshots/"

#!/usr/bin/env bash
# Installs what is needed, builds nivalo and runs it on the bundled data.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIVALO_TESTS=OFF -DNIVALO_BENCH=OFF
cmake --build build -j"$(nproc)"
if [ -x build/nivalo/nivalo ]; then
  exec build/nivalo/nivalo "$@"
fi
echo "The program itself is not built yet: what exists is the library layers and the plug-ins in build/nivalo/."
ls -R build/nivalo | head -40

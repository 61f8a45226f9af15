#!/usr/bin/env bash
# Installs what is needed, builds nivalo and runs it on the bundled data.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIVALO_TESTS=OFF -DNIVALO_BENCH=OFF -DNIVALO_WERROR=OFF \
  -DNIVALO_SANITIZE=OFF -DNIVALO_TSAN=OFF -DNIVALO_LIBFUZZER=OFF
cmake --build build -j"$(nproc)"
if [ -x build/nivalo/nivalo ]; then
  exec build/nivalo/nivalo "$@"
fi
echo "The program itself (entry point, application object, map view and skin) is not built yet."
echo "What exists runs below: the map file writer and reader on a small demo street grid."
mkdir -p build/demo
build/tools/ndmwrite/ndmwrite grid build/demo/demo.ndm 8 8
build/tools/ndmwrite/ndmwrite dump build/demo/demo.ndm > build/demo/demo.txt
head -20 build/demo/demo.txt
echo "... (whole dump in build/demo/demo.txt)"
echo "Plug-ins in the program folder:"
find build/nivalo/Plugins -name '*.so' | sort

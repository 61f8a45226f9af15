#!/usr/bin/env bash
# Configures and builds the normal build, build/, as scripts/test.sh tests it: with the tests and
# the benchmarks, warnings as errors, every switch given whatever an earlier run.sh left in the
# cache. Optimised as the program ships, without debug information: it added a third to this
# build's time, and the sanitizer builds of scripts/test.sh keep the line tables that a failure
# report needs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DNIVALO_BENCH=ON -DNIVALO_SANITIZE=OFF \
  -DNIVALO_LIBFUZZER=OFF -DNIVALO_TESTS=ON -DNIVALO_WERROR=ON -DNIVALO_TSAN=OFF
cmake --build build -j"$(nproc)"

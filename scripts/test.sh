#!/usr/bin/env bash
# Installs what is needed, then builds and runs the whole test suite: a normal build (run once
# more under the users' locale, ru_RU.UTF-8), an AddressSanitizer + UndefinedBehaviorSanitizer
# build, and the threaded parts under ThreadSanitizer. Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs="$(nproc)"
export NIVALO_DISPLAY=headless NIVALO_AUDIO=null

# Fails when the folder holds no test: a build cache left with the tests off must not pass.
run_ctest() {
  local dir="$1"
  shift
  local ctest=(ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" "$@")
  if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 640x480x16" "${ctest[@]}"
  else
    "${ctest[@]}"
  fi
}

# Every switch given, whatever an earlier run.sh left in the cache.
common=(-DNIVALO_TESTS=ON -DNIVALO_WERROR=ON -DNIVALO_LIBFUZZER=OFF)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIVALO_BENCH=ON \
  -DNIVALO_SANITIZE=OFF -DNIVALO_TSAN=OFF "${common[@]}"
cmake --build build -j"$jobs"
run_ctest build
# The demo drives play stretches of the demo track in real time; the normal run has them.
echo "The normal build's tests once more under LC_ALL=ru_RU.UTF-8"
LC_ALL=ru_RU.UTF-8 run_ctest build -E DemoDrive

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNIVALO_SANITIZE=ON -DNIVALO_TSAN=OFF \
  -DNIVALO_BENCH=OFF "${common[@]}"
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan -E DemoDrive

# The threaded parts once more under ThreadSanitizer: the log, the plug-ins' feed and read
# threads, the serial and GPS port threads, the prompt player, the map file lock, the atomic
# file writer, the hand-over of the route between the route worker and the painter, the route
# worker's start, cancel, restart and exit, the GPS detection on a live port, and the prime peer
# marker read by the route worker while fixes arrive, and the program's own route work, also
# while the frame tick follows the route it reroutes.
tsan_tests=(app_foundation_tests plugins_herald_tests plugins_manager_tests
            routing_serial_tests routing_sound_tests mapdata_core_tests platform_tests
            mapview_handover_tests navigator_routework_tests navigator_gps_tests
            mapdata_collections_tests navigator_routeapp_tests
            navigator_commands_tests navigator_frame_tests)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DNIVALO_TSAN=ON -DNIVALO_SANITIZE=OFF \
  -DNIVALO_BENCH=OFF "${common[@]}"
cmake --build build-tsan -j"$jobs" --target "${tsan_tests[@]}"
for t in "${tsan_tests[@]}"; do
  exe="$(find build-tsan/tests -name "$t" -type f -executable | head -n 1)"
  if [ -z "$exe" ]; then
    echo "ThreadSanitizer: $t was not built" >&2
    exit 1
  fi
  echo "ThreadSanitizer: $t"
  TSAN_OPTIONS=halt_on_error=1 "$exe" --gtest_brief=1
done

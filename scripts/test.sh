#!/usr/bin/env bash
# Installs what is needed, then builds and runs the whole test suite twice (the threaded
# parts a third time under ThreadSanitizer):
# a normal build, and an AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs="$(nproc)"
export NIVALO_DISPLAY=headless NIVALO_AUDIO=null

run_ctest() {
  local dir="$1"
  if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 640x480x16" ctest --test-dir "$dir" --output-on-failure -j"$jobs"
  else
    ctest --test-dir "$dir" --output-on-failure -j"$jobs"
  fi
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
run_ctest build

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNIVALO_SANITIZE=ON -DNIVALO_BENCH=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan

# The threaded parts once more under ThreadSanitizer: the log, the plug-ins' feed and read
# threads, the serial and GPS port threads, the prompt player and the map file lock.
tsan_tests=(app_foundation_tests plugins_herald_tests plugins_manager_tests
            routing_serial_tests routing_sound_tests mapdata_core_tests)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DNIVALO_TSAN=ON -DNIVALO_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target "${tsan_tests[@]}"
for t in "${tsan_tests[@]}"; do
  exe="$(find build-tsan/tests -name "$t" -type f -executable | head -n 1)"
  echo "ThreadSanitizer: $t"
  TSAN_OPTIONS=halt_on_error=1 "$exe" --gtest_brief=1
done

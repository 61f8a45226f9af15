#!/usr/bin/env bash
# Installs what is needed, then builds and runs the whole test suite: a normal build (the tests
# that take the locale from the environment once more under the users' locale, ru_RU.UTF-8), an
# AddressSanitizer + UndefinedBehaviorSanitizer build with clang, whose fuzz targets are the
# libFuzzer programs that scripts/fuzz.sh runs, and the threaded parts under ThreadSanitizer.
# Warnings are errors here. Each stage's time is printed ("stage ... took N s").
#
# The whole-program drives (CTest label "drive") play a receiver's fixes in real time. That they
# hold on a loaded machine (four runs at -j4 on two cores, each core kept busy by a loop) is
# checked with one command:
#     ./scripts/busy-drives.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs the rest of the arguments as one stage, and says how long it took.
stage() {
  local name="$1" began=$SECONDS
  shift
  "$@"
  echo "stage $name took $((SECONDS - began)) s"
}

stage "install" ./scripts/install-deps.sh
jobs="$(nproc)"
export NIVALO_DISPLAY=headless NIVALO_AUDIO=null

# A command under a display server of its own, where one can be started: the window tests need
# one.
with_display() {
  if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 640x480x16" "$@"
  else
    "$@"
  fi
}

# Fails when the folder holds no test: a build cache left with the tests off must not pass.
# The first argument is the number of tests run at once.
run_ctest() {
  local parallel="$1" dir="$2"
  shift 2
  with_display ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$parallel" "$@"
}

# As run_ctest, with the drives in a CTest run of their own beside the rest: they mostly sleep,
# and in one run they held slots that the CPU-bound tests then waited for (a fresh build folder
# has no times of an earlier run for CTest to order the tests by). The two runs share one
# display server; the drives' report follows the rest's.
run_ctest_beside_drives() {
  local parallel="$1" dir="$2"
  with_display bash -c '
    parallel="$1" dir="$2"
    ctest=(ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$parallel")
    "${ctest[@]}" -L "^drive\$" > "$dir/drive-tests.log" 2>&1 &
    drives=$!
    status=0
    "${ctest[@]}" -LE "^drive\$" || status=$?
    wait "$drives" || status=$?
    echo "The drives, run beside the rest:"
    cat "$dir/drive-tests.log"
    exit "$status"' run_ctest_beside_drives "$parallel" "$dir"
}

# The sanitizer builds keep only the line tables of the debug information: their reports name
# the file and line, and nothing here reads more of it.
line_tables=(-DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only)
# They link with lld: their instrumented test programs are large, and GNU ld took more than twice
# as long over the same objects. The normal build keeps the linker users have.
lld=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
     -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)

# A build folder configured with another compiler is started afresh: CMake would start it over
# itself, but without the switches given on its command line (the sanitizers among them).
keep_compiler() {
  local dir="$1" compiler
  compiler="$(command -v "$2")"
  if [ -f "$dir/CMakeCache.txt" ] &&
     ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=$compiler\$" "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
}

# clang: it builds this a third faster than GCC, its UndefinedBehaviorSanitizer also checks
# float-to-integer conversions, and the fuzz targets are built here as libFuzzer programs
# (NIVALO_LIBFUZZER), so this one build checks that what scripts/fuzz.sh builds still compiles;
# CTest runs each over its seeds and a bounded number of mutations. The libraries go without the
# fuzzer's guidance, which only a fuzzing run needs. Every switch is given, whatever an earlier
# run.sh left in the cache.
asan_build() {
  keep_compiler build-asan clang++
  cmake -S . -B build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug "${line_tables[@]}" "${lld[@]}" -DNIVALO_SANITIZE=ON \
    -DNIVALO_LIBFUZZER=ON -DNIVALO_FUZZ_GUIDANCE=OFF -DNIVALO_BENCH=OFF -DNIVALO_TESTS=ON \
    -DNIVALO_WERROR=ON -DNIVALO_TSAN=OFF
  cmake --build build-asan -j"$jobs"
}

# The threaded parts once more under ThreadSanitizer: the log, the plug-ins' feed and read
# threads, the track writer's syncing thread, the serial and GPS port threads, the prompt
# player, the map file lock, the atomic file writer, the hand-over of the route between the route worker and the painter, the route
# worker's start, cancel, restart and exit, the GPS detection on a live port, and the prime peer
# marker read by the route worker while fixes arrive, and the program's own route work, also
# while the frame tick follows the route it reroutes.
tsan_tests=(app_foundation_tests plugins_herald_tests plugins_manager_tests plugins_trailkeep_tests
            routing_serial_tests routing_sound_tests mapdata_core_tests platform_tests
            mapview_handover_tests navigator_routework_tests navigator_gps_tests
            mapdata_collections_tests navigator_routeapp_tests
            navigator_commands_tests navigator_frame_tests)
# clang here too: it builds these a quarter faster than GCC.
tsan_build() {
  keep_compiler build-tsan clang++
  cmake -S . -B build-tsan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug "${line_tables[@]}" "${lld[@]}" -DNIVALO_TSAN=ON \
    -DNIVALO_SANITIZE=OFF -DNIVALO_LIBFUZZER=OFF -DNIVALO_BENCH=OFF -DNIVALO_TESTS=ON \
    -DNIVALO_WERROR=ON
  cmake --build build-tsan -j"$jobs" --target "${tsan_tests[@]}"
}

# The two sanitizer builds are made one after the other in the background from the start, in
# the idle scheduling class: the normal build's tests and the sanitizer tests leave the cores
# idle much of the time (the whole-program runs wait on their frame pace, the drives on the
# receiver), and the scheduler runs an idle-class build only on a core that nothing else wants,
# taking it back at once for a test that wakes. (At nice 19 the build still held a core for a
# moment at each wake-up, and the sanitizer tests beside it ran slower.) Each build's output is
# shown when the tests that need it are about to start.
background="$(mktemp -d)"
kill_tree() {
  local child children
  children="$(ps -o pid= --ppid "$1" || true)"
  kill "$1" 2>/dev/null || true
  for child in $children; do kill_tree "$child"; done
}
background_pid=""
stop_background() {
  if [ -n "$background_pid" ] && kill -0 "$background_pid" 2>/dev/null; then
    kill_tree "$background_pid"
  fi
  rm -rf "$background"
}
trap stop_background EXIT
(
  chrt --idle -p 0 "$BASHPID"
  for build in asan tsan; do
    began=$SECONDS status=0
    "${build}_build" >"$background/$build.log" 2>&1 || status=$?
    echo "$status $((SECONDS - began))" >"$background/$build.tmp"
    mv "$background/$build.tmp" "$background/$build.done"
    [ "$status" -eq 0 ] || exit 1
  done
) &
background_pid=$!

# Waits for the background build $1 (asan, tsan), shows its output and fails as it failed.
finish_build() {
  local build="$1" status=1 took=0 waited=$SECONDS
  while [ ! -e "$background/$build.done" ] && kill -0 "$background_pid" 2>/dev/null; do
    sleep 1
  done
  cat "$background/$build.log" 2>/dev/null || true
  if [ -e "$background/$build.done" ]; then read -r status took <"$background/$build.done"; fi
  echo "stage $build build took $took s in the background; the tests waited $((SECONDS - waited)) s for it"
  return "$status"
}

stage "normal build" ./scripts/normal-build.sh
# Twice as many tests as cores: the whole-program runs wait on their frame pace about half the
# time. Not under the sanitizers, where a frame takes so long that a scripted tap, one frame
# from press to release, could last as long as a held press.
stage "normal tests" run_ctest_beside_drives $((jobs * 2)) build
# Under the users' locale only the test programs that take it: their main sets the locale from
# the environment (tests/support/test_main.cpp), and any library's number or text handling may
# depend on it. The fuzz targets' driver (label "fuzz") and the nivalo executable, which the
# whole-program tests start (label "program"), never set a locale: they run in the C locale
# whatever LC_ALL says, so a second run of them would repeat the first.
echo "The normal build's tests that take the locale, once more under LC_ALL=ru_RU.UTF-8"
LC_ALL=ru_RU.UTF-8 stage "ru_RU tests" run_ctest $((jobs * 2)) build -LE '^(fuzz|program)$'

# The drives play their positions in real time, and under the sanitizers too few frames see
# them for the drive to be followed; the normal run has them.
# The whole-program tests that run at several screen sizes (instances named Sizes/) run here at
# the first size each lists, whatever the test: the other sizes take the same code with another
# menu file and screen entry, which the normal run checks at every size; what the sanitizers
# find is in the code, which the first size runs. (A test added at several sizes follows the
# rule without being named here.)
finish_build asan
later_sizes="$(ctest --test-dir build-asan -N -L '^program$' | sed -n 's/^ *Test *#[0-9]*: //p' |
  awk -F/ '/^Sizes\// && seen[$1 "/" $2]++ { sub(/ .*/, ""); gsub(/\./, "\\."); print }' |
  paste -sd'|')"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 stage "sanitizer tests" run_ctest "$jobs" build-asan \
  -LE '^drive$' ${later_sizes:+-E "^($later_sizes)( |\$)"}

finish_build tsan
wait "$background_pid"
run_tsan_tests() {
  local t exe
  for t in "${tsan_tests[@]}"; do
    exe="$(find build-tsan/tests -name "$t" -type f -executable | head -n 1)"
    if [ -z "$exe" ]; then
      echo "ThreadSanitizer: $t was not built" >&2
      return 1
    fi
    echo "ThreadSanitizer: $t"
    TSAN_OPTIONS=halt_on_error=1 "$exe" --gtest_brief=1
  done
}
stage "thread sanitizer tests" run_tsan_tests

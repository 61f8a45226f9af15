#!/usr/bin/env bash
# Fuzzes every target in tests/fuzz/ with libFuzzer for SECONDS each (default 60).
#   ./scripts/fuzz.sh [SECONDS]
# Builds with clang in build-fuzz/, every library instrumented (NIVALO_LIBFUZZER). Each target
# starts from a copy of its seed corpus; what it finds stays under build-fuzz/runs/<target>/
# (corpus/ the grown corpus, crash-*, leak-*, timeout-* the failing inputs, log the output).
# Nothing is written into tests/fuzz/corpus. NIVALO_FUZZ_PARALLEL targets run at once
# (default: half the cores). Exits non-zero when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
parallel="${NIVALO_FUZZ_PARALLEL:-$(( ($(nproc) + 1) / 2 ))}"
./scripts/install-deps.sh
export NIVALO_DISPLAY=headless NIVALO_AUDIO=null

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DNIVALO_LIBFUZZER=ON -DNIVALO_FUZZ_GUIDANCE=ON -DNIVALO_TESTS=ON -DNIVALO_BENCH=OFF \
  -DNIVALO_SANITIZE=OFF -DNIVALO_TSAN=OFF -DNIVALO_WERROR=OFF
targets=()
for f in tests/fuzz/*.cpp; do
  name="$(basename "$f" .cpp)"
  [ "$name" = driver ] || targets+=("$name")
done
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

runs="$PWD/build-fuzz/runs"
run_one() {
  local name="$1" dir="$runs/$1"
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  if [ -d "tests/fuzz/corpus/$name" ]; then cp -R "tests/fuzz/corpus/$name/." "$dir/corpus/"; fi
  local exe
  exe="$(find build-fuzz/tests -name "fuzz_$name" -type f -executable | head -n 1)"
  local status=0
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$OLDPWD/tests/lsan.supp" \
     UBSAN_OPTIONS=print_stacktrace=1 \
     "$OLDPWD/$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
       -artifact_prefix="$dir/" -print_final_stats=1 corpus >log 2>&1) || status=$?
  local cov
  cov="$(grep -o 'cov: [0-9]*' "$dir/log" | tail -n 1 | cut -d' ' -f2)"
  echo "$status ${cov:-0}" >"$dir/result"
}

active=0
for name in "${targets[@]}"; do
  run_one "$name" &
  active=$((active + 1))
  if [ "$active" -ge "$parallel" ]; then
    wait -n || true
    active=$((active - 1))
  fi
done
wait || true

failed=0
printf '%-32s %8s  %s\n' target coverage result
for name in "${targets[@]}"; do
  read -r status cov <"$runs/$name/result"
  verdict=ok
  if [ "$status" -ne 0 ]; then
    verdict="FAILED (see $runs/$name/log and its crash-*, leak-* or timeout-* files)"
    failed=1
  fi
  printf '%-32s %8s  %s\n' "$name" "$cov" "$verdict"
done
exit "$failed"

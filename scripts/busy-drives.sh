#!/usr/bin/env bash
# Whether the whole-program drives (CTest label "drive"), which play a receiver's fixes in real
# time, hold on a loaded machine: the normal build (scripts/normal-build.sh), then RUNS runs
# (default 4) of the drives, four at a time, pinned to two cores that a busy loop on each keeps
# loaded meanwhile. The cores are the last two this shell may use, or the two that
# NIVALO_BUSY_CORES names ("12,13").
#     ./scripts/busy-drives.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-4}"
./scripts/normal-build.sh

cores="${NIVALO_BUSY_CORES:-}"
if [ -z "$cores" ]; then
  allowed="$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)"
  cores="$(echo "$allowed" | tr ',' '\n' |
    awk -F- '{ last = NF > 1 ? $2 : $1; for (c = $1; c <= last; ++c) print c }' | tail -n 2 |
    paste -sd,)"
fi
if ! [[ "$cores" =~ ^[0-9]+,[0-9]+$ ]]; then
  echo "Two cores are needed, as NIVALO_BUSY_CORES=A,B; this shell may use ${allowed:-?}" >&2
  exit 2
fi

busy=()
stop_busy() {
  if [ "${#busy[@]}" -gt 0 ]; then kill "${busy[@]}" 2>/dev/null || true; fi
}
trap stop_busy EXIT
for core in ${cores//,/ }; do
  taskset -c "$core" sh -c 'while :; do :; done' &
  busy+=("$!")
done

failed=0
for run in $(seq "$runs"); do
  echo "Run $run of $runs: the drives at -j4 on cores $cores, each kept busy by a loop"
  if ! NIVALO_DISPLAY=headless NIVALO_AUDIO=null taskset -c "$cores" \
       ctest --test-dir build -L '^drive$' -j4 --output-on-failure --no-tests=error; then
    failed=$((failed + 1))
  fi
done
echo "The drives failed in $failed of $runs runs on two busy cores"
[ "$failed" -eq 0 ]

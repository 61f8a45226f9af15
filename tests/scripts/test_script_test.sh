#!/usr/bin/env bash
# scripts/test.sh fails when anything it runs fails. Each case runs a copy of the script in a
# scratch project of its own, whose install and normal build scripts, cmake and xvfb-run are
# stand-ins that take no time, and whose build folders are small CTest folders of passing tests
# and at most one failing one: a test, a drive (labelled as the real drives are), a sanitizer
# test, a ThreadSanitizer test program, or one of the builds. The real ctest runs the folders.
# The cases run at once; each must take a few seconds at most.
#     test_script_test.sh PROJECT_FOLDER
set -euo pipefail
project="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# A CTest folder $1 with a passing test and a passing drive; a failing test named $2, when given,
# labelled $3.
ctest_folder() {
  mkdir -p "$1"
  {
    echo 'add_test(passes "/bin/true")'
    echo 'add_test(drive_passes "/bin/true")'
    echo 'set_tests_properties(drive_passes PROPERTIES LABELS "program;drive")'
    if [ -n "${2:-}" ]; then
      echo "add_test($2 \"/bin/false\")"
      [ -z "${3:-}" ] || echo "set_tests_properties($2 PROPERTIES LABELS \"$3\")"
    fi
  } >"$1/CTestTestfile.cmake"
}

# A scratch project for the case $1 that fails as $2 says, and its run of the script: its output
# goes to $1.log, its exit status to $1.status.
run_case() {
  local name="$1" failing="$2" tree="$scratch/$1"
  mkdir -p "$tree/bin"
  cp -R "$project/scripts" "$tree/scripts"
  printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/install-deps.sh"
  if [ "$failing" = normal-build ]; then
    printf '#!/bin/sh\necho "normal build: error" >&2\nexit 1\n' >"$tree/scripts/normal-build.sh"
  else
    printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/normal-build.sh"
  fi
  # cmake: configuring does nothing; a build leaves each target it names as a test program in
  # the folder's tests/ (the ThreadSanitizer stage looks for them there), the last one finding
  # a data race when the case says so; a build of build-asan or build-tsan fails when the case
  # says so, with those programs left as an earlier build left them.
  cat >"$tree/bin/cmake" <<EOF
#!/usr/bin/env bash
[ "\$1" = --build ] || exit 0
dir="\$2"
shift 2
mkdir -p "\$dir/tests"
targets=0 last=""
for arg in "\$@"; do
  if [ "\$targets" = 1 ]; then
    printf '#!/bin/sh\nexit 0\n' >"\$dir/tests/\$arg"
    chmod +x "\$dir/tests/\$arg"
    last="\$arg"
  fi
  [ "\$arg" != --target ] || targets=1
done
if [ "$failing" = tsan-test ] && [ -n "\$last" ]; then
  printf '#!/bin/sh\necho "WARNING: ThreadSanitizer: data race" >&2\nexit 66\n' >"\$dir/tests/\$last"
fi
if [ "$failing" = "\${dir#build-}-build" ]; then echo "\$dir: error" >&2; exit 1; fi
EOF
  printf '#!/bin/sh\nexit 0\n' >"$tree/bin/clang++"
  cp "$tree/bin/clang++" "$tree/bin/clang"
  # xvfb-run: its options, then the command, under no display server.
  cat >"$tree/bin/xvfb-run" <<'EOF'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do
  case "$1" in -a) shift ;; -s) shift 2 ;; *) break ;; esac
done
exec "$@"
EOF
  chmod +x "$tree/bin/"* "$tree/scripts/"*.sh
  case "$failing" in
    test) ctest_folder "$tree/build" fails ;;
    drive) ctest_folder "$tree/build" drive_fails "program;drive" ;;
    *) ctest_folder "$tree/build" ;;
  esac
  if [ "$failing" = sanitizer-test ]; then ctest_folder "$tree/build-asan" fails
  else ctest_folder "$tree/build-asan"; fi
  local status=0
  PATH="$tree/bin:$PATH" "$tree/scripts/test.sh" >"$scratch/$name.log" 2>&1 || status=$?
  echo "$status" >"$scratch/$name.status"
}

# The cases: each one's name, what fails ("none": nothing), and a line of the run's output that
# shows the failure was the one meant (for the passing case, that the last stage ran).
cases=("passing|none|stage thread sanitizer tests took"
       "failing-test|test|fails (Failed)"
       "failing-drive|drive|drive_fails (Failed)"
       "failing-normal-build|normal-build|normal build: error"
       "failing-sanitizer-build|asan-build|build-asan: error"
       "failing-thread-sanitizer-build|tsan-build|build-tsan: error"
       "failing-sanitizer-test|sanitizer-test|fails (Failed)"
       "failing-thread-sanitizer-test|tsan-test|WARNING: ThreadSanitizer: data race")
for c in "${cases[@]}"; do
  IFS='|' read -r name failing _ <<<"$c"
  run_case "$name" "$failing" &
done
wait

failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name failing shown <<<"$c"
  status="$(cat "$scratch/$name.status")"
  if { [ "$failing" = none ] && [ "$status" -ne 0 ]; } ||
     { [ "$failing" != none ] && [ "$status" -eq 0 ]; } ||
     ! grep -qF "$shown" "$scratch/$name.log"; then
    echo "FAILED $name: exit status $status, output:"
    cat "$scratch/$name.log"
    failed=1
  else
    echo "ok $name: exit status $status"
  fi
done
exit "$failed"

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds
# once more with AddressSanitizer and UndefinedBehaviorSanitizer and runs the
# unit tests on that build, and once more with ThreadSanitizer and runs the
# concurrency tests on that one (WF_SKIP_SANITIZE=1, WF_SKIP_TSAN=1 skip them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure
bash scripts/shuffle.sh build

if [ "${WF_SKIP_SANITIZE:-0}" != 1 ]; then
  cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWF_SANITIZE=ON -DWF_BUILD_BENCH=OFF >/dev/null
  cmake --build build-san -j"$jobs"
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-san -j"$jobs" -L unit --output-on-failure
fi

# Every process of the concurrency tests (the servers they start included)
# writes its reports beside the others; any report fails the stage.
if [ "${WF_SKIP_TSAN:-0}" != 1 ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWF_TSAN=ON -DWF_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j"$jobs"
  tsanlogs=$(mktemp -d)
  trap 'rm -rf "$tsanlogs"' EXIT
  TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp log_path=$tsanlogs/report second_deadlock_stack=1" \
    ctest --test-dir build-tsan -j"$jobs" -L concurrency --output-on-failure
  if compgen -G "$tsanlogs/report.*" >/dev/null; then
    cat "$tsanlogs"/report.*
    echo "ThreadSanitizer reported the races above" >&2
    exit 1
  fi
fi

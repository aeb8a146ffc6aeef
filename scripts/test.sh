#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds
# once more with AddressSanitizer and UndefinedBehaviorSanitizer and runs the
# unit tests on that build.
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

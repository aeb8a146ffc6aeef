#!/usr/bin/env bash
# Runs every test program of a build once whole, in a shuffled order, beside
# ctest's one process per test: a test must not lean on what an earlier test
# of the same process left behind.  Unit programs run side by side, the
# integration programs (servers of their own) three at a time.
# WF_SHUFFLE_SEED repeats an order (0, the default, takes a new one; the seed
# stands in each program's output).
set -euo pipefail
build=${1:-build}
seed=${WF_SHUFFLE_SEED:-0}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
programs() {
  ctest --test-dir "$build" -L "$1" --show-only=json-v1 | grep -A2 '"command"' | grep -o '"/[^"]*"' | tr -d '"' |
    sort -u
}
run() {
  local program=$1 name
  name=$(basename "$program")
  if (cd "$(dirname "$program")" && "$program" --gtest_shuffle --gtest_random_seed="$seed") >"$logs/$name.log" 2>&1; then
    echo "whole, shuffled: $name passed"
  else
    echo "whole, shuffled: $name FAILED"
    grep -E "Randomizing|^\\[  FAILED" "$logs/$name.log" || tail -20 "$logs/$name.log"
    return 1
  fi
}
failed=0
for program in $(programs unit); do run "$program" & done
for job in $(jobs -p); do wait "$job" || failed=1; done
for program in $(programs integration); do
  while [ "$(jobs -rp | wc -l)" -ge 3 ]; do wait -n || failed=1; done
  run "$program" &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
exit $failed

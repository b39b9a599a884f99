#!/usr/bin/env bash
# Runs every benchmark of a benchmark build and prints its figures.
set -euo pipefail
build=${1:?benchmark build directory}
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done

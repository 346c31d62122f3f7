#!/usr/bin/env bash
# Builds the optimised tree and runs the benchmarks. VELMORA_BENCH_LARGE=1 adds a 1 GiB input.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
for bench in build/ci/bin/bench_*; do
  "$bench" "$@"
done

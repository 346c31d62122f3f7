#!/usr/bin/env bash
# Builds the optimised tree and runs the benchmarks, passing on their options (for example
# --benchmark_filter=dense). The scanner's pages are made once in the temporary folder: 50 MiB,
# and a dense page of 400 MiB; VELMORA_BENCH_LARGE=1 adds a 1 GiB page. On a machine others are
# using, running the script as root under `chrt -f 10` comes closest to an idle machine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
for bench in build/ci/bin/bench_*; do
  "$bench" "$@"
done

#!/usr/bin/env bash
# Builds everything and runs every test twice: an optimised build with warnings as errors, and
# a build under AddressSanitizer and UndefinedBehaviorSanitizer. The optimised build is then
# packaged for Debian and the package checked, and the Windows build, cross-built with mingw-w64,
# runs its tests under wine. With clang present, the scanner's fuzz target also gets a short run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
for preset in ci asan; do
  echo "== ${preset}: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== package: the Debian package of the ci build, checked by lintian and unpacked"
ctest --preset package

VELMORA_JOBS=$jobs scripts/test-windows.sh

if command -v clang++ >/dev/null; then
  echo "== fuzz: short run of the scanner's fuzz target"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  ctest --preset fuzz
fi

#!/usr/bin/env bash
# Cross-builds Velmora's Windows parts with mingw-w64, compiles the window's Qt sources for Windows
# (syntax only), and runs the tests under wine, headless, in a wine prefix and HOME of their own
# inside the build folder. Called by scripts/test.sh; runs on its own too (after
# scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${VELMORA_JOBS:-$(nproc)}
build=build/windows
wine_root=$PWD/$build/wine

echo "== windows: configure, build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

# The same values as the test preset's, so that CTest's wine finds the server started here.
export WINEPREFIX=$wine_root/prefix
export HOME=$wine_root/home
export WINEDEBUG=-all
export WINEDLLOVERRIDES=winemenubuilder.exe=d
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX" "$HOME"

stop_wineserver() { timeout 30 wineserver -k 2>/dev/null || true; }
trap stop_wineserver EXIT

# wine's services outlive the program that starts them and keep its output open: started from
# CTest, CTest would wait for them. A persistent server, warmed up here with its output sent
# elsewhere, keeps them out of CTest's way. The first run creates the prefix (about a minute).
echo "== windows: start wine"
wineserver -p
timeout 300 wine cmd /c exit >/dev/null 2>&1

echo "== windows: test under wine"
timeout 900 ctest --preset windows -j "$jobs"

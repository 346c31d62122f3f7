#!/usr/bin/env bash
# Builds Velmora and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  cat >&2 <<MSG
Velmora needs a graphical display, and none was found (DISPLAY and WAYLAND_DISPLAY are unset).
- Start it from your desktop, or under a virtual display:
    xvfb-run -a build/dev/bin/velmora
- Or list a file's links without a window:
    build/dev/bin/velmora-extract samples/example.htm
MSG
  exit 1
fi
exec build/dev/bin/velmora "$@"

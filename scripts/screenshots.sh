#!/usr/bin/env bash
# Takes pictures of Velmora's windows under a virtual display, for anyone to look at without
# running the program: screenshots/main-window.png (the links of samples/example.htm listed)
# and screenshots/about.png (the About window).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target take_screenshots

# The real desktop platform (xcb), not the tests' offscreen one.
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1024x768x24" \
  build/dev/bin/take_screenshots samples/example.htm screenshots

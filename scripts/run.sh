#!/usr/bin/env bash
# Sets up the machine, builds, and starts the program. Extra arguments reach it
# (for example --dashboard). Without a display, it runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh --target tallimor
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" ./build/src/tallimor "$@"
fi
exec ./build/src/tallimor "$@"

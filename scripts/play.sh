#!/usr/bin/env bash
# Sets everything up, builds, and plays the embedded default world. Without a window to
# play in, the default world runs headless in digsim with the built-in player steering.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/build.sh
if [ -x "$BUILD_DIR/digger" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$BUILD_DIR/digger" "$@"
fi
if [ -x "$BUILD_DIR/digger" ]; then
  echo "play: no display to open a window on; running the default world headless in digsim instead" >&2
else
  echo "play: the windowed game is not built yet; running the default world headless in digsim instead" >&2
fi
exec "$BUILD_DIR/digsim" --default-world --autoplay --seconds 60 "$@"

#!/usr/bin/env bash
# Sets everything up, builds, and plays the embedded default world.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/build.sh
if [ -x "$BUILD_DIR/digger" ]; then
  exec "$BUILD_DIR/digger" "$@"
fi
echo "play: the windowed game is not built yet; running the default world headless in digsim" >&2
exec "$BUILD_DIR/digsim" --default-world --autoplay --seconds 60 "$@"

#!/usr/bin/env bash
# Sets everything up, builds, and runs every test (unit, scenario and windowed).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/build.sh
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" --timeout 600

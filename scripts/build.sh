#!/usr/bin/env bash
# Sets up, configures and builds the project's test build (RelWithDebInfo, warnings as
# errors) into build/ (or $BUILD_DIR). Arguments are added to the configure step, e.g.
#   build.sh -DCMAKE_CXX_COMPILER=clang++ -DDIGGER_SANITIZE=address,undefined
# The compiler's output goes to $BUILD_DIR/build.log; on a failure its errors are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
bash scripts/setup.sh
mkdir -p "$BUILD_DIR"
log="$BUILD_DIR/build.log"
echo "build: configuring and compiling into $BUILD_DIR (log: $log)" >&2
if ! { cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIGGER_WERROR=ON "$@" && cmake --build "$BUILD_DIR" -j "$JOBS"; } >"$log" 2>&1; then
  echo "build: FAILED; the errors:" >&2
  grep -E -A3 'error|Error|undefined reference|CMake Error' "$log" | head -n 120 >&2 || tail -n 60 "$log" >&2
  exit 1
fi

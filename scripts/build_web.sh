#!/usr/bin/env bash
# Builds the game for the browser into build-web/site (or $WEB_DIR/site): a folder of static
# files (index.html, loader.js, sw.js, manifest, icons, digger.js, digger.wasm, digger.data)
# that any static web server can serve. Also builds digsim for node (build-web/digsim.js).
# Sets up what it needs first (scripts/setup.sh --web, scripts/web_deps.sh). The compiler's
# output goes to build-web/build.log; on a failure its errors are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
WEB_DIR=${WEB_DIR:-build-web}
JOBS=${JOBS:-$(nproc)}
bash scripts/setup.sh --web
WEB_DIR=$(mkdir -p "$WEB_DIR" && cd "$WEB_DIR" && pwd)
WEB_DIR="$WEB_DIR" bash scripts/web_deps.sh
# Debian's emscripten finds its acorn module through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
log="$WEB_DIR/build.log"
echo "build_web: configuring and compiling with em++ into $WEB_DIR (log: $log)" >&2
if ! { emcmake cmake -S . -B "$WEB_DIR" -DCMAKE_BUILD_TYPE=Release -DDIGGER_WEB_DEPS="$WEB_DIR/deps" &&
       cmake --build "$WEB_DIR" -j "$JOBS"; } >"$log" 2>&1; then
  echo "build_web: FAILED; the errors:" >&2
  grep -E -A3 'error|Error|undefined symbol|CMake Error' "$log" | head -n 120 >&2 || tail -n 60 "$log" >&2
  exit 1
fi
python3 web/assemble.py "$WEB_DIR/site"
echo "build_web: the game is in $WEB_DIR/site (serve it: node tests/web/serve.mjs $WEB_DIR/site)" >&2

#!/usr/bin/env bash
# The web build's tests: builds the game for the browser and digsim for node
# (scripts/build_web.sh), checks that the WebAssembly digsim plays the same scripts exactly
# as the native one (which must be built: scripts/test.sh builds it first), then plays the
# game in headless Chromium on a phone-sized touch screen (tests/web/browser_test.mjs), after
# the unit tests of the static server and the site's assembly, and replays a session recorded
# there in the native digsim (tests/web/record_test.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
WEB_DIR=${WEB_DIR:-build-web}
bash scripts/build_web.sh
status=0
echo "test_web: native digsim against digsim in node" >&2
node tests/targets/compare_digsim.mjs "$BUILD_DIR/digsim" "$WEB_DIR/digsim.js" || status=1
echo "test_web: the static server and the site's assembly" >&2
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
node --test tests/web/serve.test.mjs tests/web/assemble.test.mjs >"$WEB_DIR/node_tests.log" 2>&1 ||
  { cat "$WEB_DIR/node_tests.log"; status=1; }
grep -E '^# (pass|fail)' "$WEB_DIR/node_tests.log" >&2 || true
echo "test_web: the game in headless Chromium" >&2
node tests/web/browser_test.mjs "$WEB_DIR/site" --screenshot "$WEB_DIR/browser_screenshot.png" || status=1
echo "test_web: a recording made in Chromium, replayed by the native digsim" >&2
node tests/web/record_test.mjs "$WEB_DIR/site" "$BUILD_DIR/digsim" || status=1
exit $status

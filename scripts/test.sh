#!/usr/bin/env bash
# Sets up, builds, and runs every test: unit, scenario and windowed tests natively, then the
# web build's (scripts/test_web.sh: digsim in node against the native one, the game in
# headless Chromium). Prints the summary and the full output of any test that fails; the
# whole native run is in $BUILD_DIR/ctest.log.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
bash scripts/build.sh
log="$BUILD_DIR/ctest.log"
run=(ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600)
# Windowed tests need a display: give them a virtual one when there is none.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  run=(xvfb-run -a -s "-screen 0 1280x720x24" "${run[@]}")
fi
echo "test: running the tests (log: $log)" >&2
status=0
"${run[@]}" >"$log" 2>&1 || status=$?
# Everything but the lines of tests that passed.
grep -v -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$|^ *Start +[0-9]+: |^Test project |^Internal ctest changing into directory|^$' "$log" || true
bash scripts/test_web.sh || status=1
exit $status

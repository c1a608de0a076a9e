#!/usr/bin/env bash
# Sets up, builds, and runs every test: unit, scenario and windowed tests natively, then the
# same native tests once more built with clang's address and undefined behaviour sanitizers
# (into build-asan/, or $ASAN_DIR; SANITIZE=0 skips this), then the web build's
# (scripts/test_web.sh: digsim in node against the native one, the game in headless
# Chromium). Prints the summaries and the full output of any test that fails; the whole
# native runs are in $BUILD_DIR/ctest.log and $ASAN_DIR/ctest.log.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ASAN_DIR=${ASAN_DIR:-build-asan}
JOBS=${JOBS:-$(nproc)}
SANITIZE=${SANITIZE:-1}

# Runs the ctest suite of a build folder; prints everything but the lines of tests that passed.
run_tests() {
  local dir=$1 log="$1/ctest.log" status=0
  local run=(ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 600)
  # Windowed tests need a display: give them a virtual one when there is none.
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    run=(xvfb-run -a -s "-screen 0 1280x720x24" "${run[@]}")
  fi
  echo "test: running the tests of $dir (log: $log)" >&2
  "${run[@]}" >"$log" 2>&1 || status=$?
  grep -v -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$|^ *Start +[0-9]+: |^Test project |^Internal ctest changing into directory|^$' "$log" || true
  return $status
}

status=0
bash scripts/build.sh
run_tests "$BUILD_DIR" || status=1
if [ "$SANITIZE" != 0 ]; then
  # The first sanitizer report stops the program (the build says so), which fails its test.
  BUILD_DIR="$ASAN_DIR" bash scripts/build.sh -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DDIGGER_SANITIZE=address,undefined
  # The leak check at exit stops every thread and reads their thread-local storage; reading
  # that of a dynamically loaded library (the GL driver's, in the windowed runs) while its
  # thread is going away crashes the checker itself now and then on a busy machine. Leaks are
  # still checked; only such libraries' thread-local storage is not read as roots.
  ASAN_OPTIONS=intercept_tls_get_addr=0 LSAN_OPTIONS=intercept_tls_get_addr=0 \
    UBSAN_OPTIONS=print_stacktrace=1 run_tests "$ASAN_DIR" || status=1
fi
bash scripts/test_web.sh || status=1
exit $status

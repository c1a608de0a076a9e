#!/usr/bin/env bash
# Runs each libFuzzer program of tests/fuzz for MINUTES (default 1) of wall time, the two side
# by side, and reports each one's executions and crashes. Builds them first with clang and
# address and undefined behaviour sanitizers into build-fuzz/ (or $FUZZ_DIR).
#   fuzz.sh [MINUTES]
# Seeds are read from tests/fuzz/corpus/<fuzzer>; what a run adds goes to
# $FUZZ_DIR/corpus/<fuzzer>, crashing inputs to $FUZZ_DIR/crashes/<fuzzer>/ (crash-*, leak-*,
# timeout-*, oom-*). A run stops at its first crash; it is started again until the time is up.
# Once a crash is mended, copy its input into tests/fuzz/corpus/<fuzzer> so ctest replays it.
# Exit status 1 when any fuzzer crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
MINUTES=${1:-1}
if ! [[ "$MINUTES" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  echo "fuzz: MINUTES must be a number, got \"$MINUTES\" (fuzz.sh [MINUTES])" >&2
  exit 2
fi
FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
FUZZERS=(scene_loader script_runner json_doc)

bash scripts/setup.sh
mkdir -p "$FUZZ_DIR"
log="$FUZZ_DIR/build.log"
echo "fuzz: building the fuzzers with clang into $FUZZ_DIR (log: $log)" >&2
if ! { cmake -S . -B "$FUZZ_DIR" --preset fuzz && cmake --build "$FUZZ_DIR" -j "$JOBS" --target "${FUZZERS[@]/#/fuzz_}"; } >"$log" 2>&1; then
  echo "fuzz: build FAILED; the errors:" >&2
  grep -E -A3 'error|Error|undefined reference' "$log" | head -n 80 >&2 || tail -n 40 "$log" >&2
  exit 1
fi

seconds=$(python3 -c "import sys; print(max(1, round(float(sys.argv[1]) * 60)))" "$MINUTES")

# One fuzzer for the whole time: started again after each crash; the executions are summed.
fuzz_one() {
  local name=$1 end=$(( $(date +%s) + seconds )) execs=0 runs=0
  local corpus="$FUZZ_DIR/corpus/$name" crashes="$FUZZ_DIR/crashes/$name" runlog="$FUZZ_DIR/fuzz_$name.log"
  mkdir -p "$corpus" "$crashes"
  local since="$FUZZ_DIR/.started_$name"  # crashing inputs newer than it are this run's
  : >"$runlog"
  touch "$since"
  while :; do
    local left=$(( end - $(date +%s) )) rc=0 n
    [ "$left" -gt 0 ] && [ "$runs" -lt 100 ] || break
    runs=$((runs + 1))
    "$FUZZ_DIR/fuzz_$name" -max_total_time="$left" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -dict="tests/fuzz/$name.dict" -artifact_prefix="$crashes/" "$corpus" "tests/fuzz/corpus/$name" \
      >"$runlog.run" 2>&1 || rc=$?
    cat "$runlog.run" >>"$runlog"
    n=$(grep -E '^stat::number_of_executed_units:' "$runlog.run" | tail -n 1 | awk '{print $2}')
    execs=$((execs + ${n:-0}))
    [ "$rc" -ne 0 ] || break  # the time is up
    echo "--- run $runs stopped (status $rc), $(( end - $(date +%s) )) s left ---" >>"$runlog"
  done
  rm -f "$runlog.run"
  local found
  found=$(find "$crashes" -type f -newer "$since" | wc -l)
  echo "fuzz: $name: $execs executions in $runs runs ($MINUTES min), $found crashing inputs in $crashes/ (log: $runlog)"
  [ "$found" -eq 0 ]
}

echo "fuzz: running ${FUZZERS[*]} for $MINUTES min each, side by side" >&2
pids=()
for f in "${FUZZERS[@]}"; do
  fuzz_one "$f" &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status

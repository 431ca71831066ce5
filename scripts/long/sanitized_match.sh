#!/usr/bin/env bash
# Real games with the AddressSanitizer/UndefinedBehaviorSanitizer engine.
# Any sanitizer report is written to SAN_LOG.<pid> (and halts the engine, so
# the game also shows a crash); the run passes when no such file appears and
# our engine commits no fault. If SAN_TEST_BUILD names a sanitizer build with
# tests, its UCI session tests are run too.
#
# usage: scripts/long/sanitized_match.sh [ENGINE] [GAMES] [CONCURRENCY]
#   defaults: build-sanitize/vespin, 20 games, 2 at a time; TC=10+0.1,
#   OUT=/tmp/vespin-sanitized, SAN_LOG=/tmp/vespin-asan,
#   SAN_TEST_BUILD=build-sanitize (skipped when it has no tests)
set -uo pipefail
. "$(dirname "$0")/lib.sh"
san_log=${SAN_LOG:-/tmp/vespin-asan}
rm -f "$san_log".*
export ASAN_OPTIONS="log_path=$san_log:halt_on_error=1:abort_on_error=0:detect_leaks=1"
export UBSAN_OPTIONS="log_path=$san_log:halt_on_error=1:print_stacktrace=1"

run_match sanitized "${1:-$project_root/build-sanitize/vespin}" "${2:-20}" "${3:-2}" \
  "${TC:-10+0.1}" "${OUT:-/tmp/vespin-sanitized}"
status=$?

test_build=${SAN_TEST_BUILD:-$project_root/build-sanitize}
if [ -f "$test_build/CTestTestfile.cmake" ]; then
  echo "== UCI session tests in $test_build"
  (cd "$test_build" && ctest -R Uci --output-on-failure --timeout 600) || status=1
else
  echo "== UCI session tests skipped: no test build at $test_build"
fi

reports=$(ls "$san_log".* 2>/dev/null)
if [ -n "$reports" ]; then
  echo "FAIL: sanitizer reports written:"
  for r in $reports; do echo "--- $r"; head -n 40 "$r"; done
  status=1
else
  echo "OK: no sanitizer report ($san_log.*)"
fi
exit "$status"

#!/usr/bin/env bash
# Builds and runs every test twice: in the Release build, and in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. The full-depth perft
# (standard and Chess960) is compiled into the Release build only; tests
# labelled slow run there only too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh"

echo "== Release build"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$jobs"
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 600)

echo "== Sanitizer build (address, undefined)"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPIN_SANITIZE=ON >/dev/null
cmake --build "$root/build-sanitize" -j "$jobs"
# The Release engine is the reference that the sanitizer build's bench must
# match node for node.
(cd "$root/build-sanitize" && VESPIN_REFERENCE_BINARY="$root/build/vespin" \
  ctest --output-on-failure -j "$jobs" --timeout 600 -LE slow)

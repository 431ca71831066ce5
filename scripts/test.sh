#!/usr/bin/env bash
# Checks that no include runs up a floor (CONTRIBUTING.md), then builds and
# runs every test: in the Release build, in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build with ThreadSanitizer (the
# multi-threaded session tests, label "threads"), and against the Windows
# executable under Wine. The full-depth perft (standard
# and Chess960) is compiled into the Release build only.
#
#   scripts/test.sh             every step
#   scripts/test.sh linux       every step but the Windows one
#   scripts/test.sh windows     the Windows step (installs mingw-w64 and Wine)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
what=${1:-all}
"$root/scripts/setup.sh"

echo "== Include floors (CONTRIBUTING.md)"
"$root/scripts/check_includes.sh"

if [ "$what" = all ] || [ "$what" = linux ]; then
  echo "== Release build"
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DVESPIN_TESTS=ON >/dev/null
  cmake --build "$root/build" -j "$jobs"
  (cd "$root/build" && ctest --no-tests=error --output-on-failure -j "$jobs" --timeout 600 -LE windows)

  echo "== Sanitizer build (address, undefined)"
  cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPIN_SANITIZE=ON -DVESPIN_TESTS=ON >/dev/null
  cmake --build "$root/build-sanitize" -j "$jobs"
  # The Release engine is the reference that the sanitizer build's bench must
  # match node for node.
  (cd "$root/build-sanitize" && VESPIN_REFERENCE_BINARY="$root/build/vespin" \
    ctest --no-tests=error --output-on-failure -j "$jobs" --timeout 600 -LE windows)

  echo "== ThreadSanitizer build (the multi-threaded sessions)"
  cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESPIN_SANITIZE=thread -DVESPIN_TESTS=ON >/dev/null
  cmake --build "$root/build-tsan" -j "$jobs" --target vespin test_threads
  # A race report makes the engine exit with a failure status, which the
  # sessions check when they end it.
  (cd "$root/build-tsan" && TSAN_OPTIONS="halt_on_error=1" ctest --no-tests=error --output-on-failure -j "$jobs" --timeout 600 -L threads)
fi

if [ "$what" = all ] || [ "$what" = windows ]; then
  echo "== Windows build (mingw-w64), tested under Wine"
  "$root/scripts/setup.sh" windows
  cmake -S "$root" -B "$root/build-windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build-windows" -j "$jobs" --target vespin
  if x86_64-w64-mingw32-objdump -p "$root/build-windows/vespin.exe" | grep 'DLL Name' |
      grep -viE 'kernel32|msvcrt'; then
    echo "vespin.exe needs a DLL that Windows does not have" >&2
    exit 1
  fi
  # The tests run here and start the executable under Wine through a pipe,
  # comparing it with a Linux engine built alike, tablebases included.
  cmake -S "$root" -B "$root/build-wine" -DCMAKE_BUILD_TYPE=Release -DVESPIN_TESTS=ON \
    -DVESPIN_WINDOWS_EXE="$root/build-windows/vespin.exe" >/dev/null
  cmake --build "$root/build-wine" -j "$jobs"
  # Few at once: each Wine session is a small tree of processes.
  (cd "$root/build-wine" && ctest --no-tests=error --output-on-failure -j 3 --timeout 300 -L windows)
fi

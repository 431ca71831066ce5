#!/usr/bin/env bash
# Builds the Release engine and starts it, passing on any arguments
# (for example `bench`). Standard input and output are the engine's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" >&2
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DVESPIN_TESTS=OFF >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target vespin >/dev/null
exec "$root/build/vespin" "$@"

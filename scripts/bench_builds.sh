#!/usr/bin/env bash
# Builds the engine four ways through the Makefile (g++ and clang++, each
# plain and profile-guided), checks that `bench` searches the same number of
# nodes in all of them, and prints each build's median speed of three runs.
# The runs take turns, so that a change in the machine's load hits all
# builds alike.
#
#   scripts/bench_builds.sh [DEPTH]       (JOBS=n for the build parallelism)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
depth=${1:-}
jobs=${JOBS:-4}

builds=(vespin-gcc vespin-gcc-pgo)
make -s JOBS="$jobs" EXE=vespin-gcc CXX=g++ build >/dev/null
make -s JOBS="$jobs" EXE=vespin-gcc-pgo CXX=g++ profile-build >/dev/null
if command -v clang++ >/dev/null 2>&1; then
  builds+=(vespin-clang vespin-clang-pgo)
  make -s JOBS="$jobs" EXE=vespin-clang CXX=clang++ build >/dev/null
  make -s JOBS="$jobs" EXE=vespin-clang-pgo CXX=clang++ profile-build >/dev/null
else
  echo "clang++ not found: g++ builds only" >&2
fi

declare -A nodes speeds
for run in 1 2 3; do
  for b in "${builds[@]}"; do
    read -r n _ s _ < <(./"$b" bench $depth | tail -n 1)
    if [ -n "${nodes[$b]:-}" ] && [ "${nodes[$b]}" != "$n" ]; then
      echo "$b: $n nodes on run $run, ${nodes[$b]} before" >&2
      exit 1
    fi
    nodes[$b]=$n
    speeds[$b]="${speeds[$b]:-} $s"
  done
done

status=0
reference=${nodes[${builds[0]}]}
for b in "${builds[@]}"; do
  median=$(printf '%s\n' ${speeds[$b]} | sort -n | sed -n 2p)
  mark=""
  if [ "${nodes[$b]}" != "$reference" ]; then mark="  << differs"; status=1; fi
  printf '%-18s %12s nodes  %10s nps (median of%s)%s\n' "$b" "${nodes[$b]}" "$median" "${speeds[$b]}" "$mark"
done
exit $status

#!/usr/bin/env bash
# Builds the engine four ways through the Makefile (g++ and clang++, each
# plain and profile-guided), checks that `bench` searches the same number of
# nodes in all of them, and prints each build's speed as a ratio to the
# plain g++ build: the median and range over rounds. In each round every
# build runs once, on the same core, the order turning from round to round,
# so that a change in the machine's load hits all builds alike and the
# ratio of one round compares like with like.
#
#   scripts/bench_builds.sh [DEPTH [ROUNDS [CORE]]]   (JOBS=n for the build parallelism)
#
# Defaults: bench's own depth, 10 rounds, the last core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
depth=${1:-}
rounds=${2:-10}
core=${3:-$(($(nproc) - 1))}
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

declare -A nodes ratios
count=${#builds[@]}
for ((round = 0; round < rounds; ++round)); do
  declare -A speed=()
  for ((k = 0; k < count; ++k)); do
    b=${builds[$(((k + round) % count))]}
    read -r n _ s _ < <(taskset -c "$core" ./"$b" bench $depth | tail -n 1)
    if [ -n "${nodes[$b]:-}" ] && [ "${nodes[$b]}" != "$n" ]; then
      echo "$b: $n nodes in round $((round + 1)), ${nodes[$b]} before" >&2
      exit 1
    fi
    nodes[$b]=$n
    speed[$b]=$s
  done
  for b in "${builds[@]}"; do
    ratios[$b]="${ratios[$b]:-} $(awk -v a="${speed[${builds[0]}]}" -v b="${speed[$b]}" 'BEGIN { printf "%.3f", b / a }')"
  done
done

status=0
reference=${nodes[${builds[0]}]}
echo "bench speed / speed of ${builds[0]}, $rounds rounds on core $core"
for b in "${builds[@]}"; do
  mark=""
  if [ "${nodes[$b]}" != "$reference" ]; then mark="  << differs"; status=1; fi
  printf '%s\n' ${ratios[$b]} | sort -n | awk -v name="$b" -v n="${nodes[$b]}" -v mark="$mark" '
    { v[NR] = $1 }
    END {
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%-18s %12s nodes  median %.3f  range %.3f-%.3f%s\n", name, n, m, v[1], v[NR], mark
    }'
done
exit $status

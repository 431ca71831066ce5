#!/usr/bin/env bash
# How the parallel search scales on this machine: for each thread count, the
# time the bench positions take to a fixed depth and the nodes per second,
# each against one thread. Repeats every count and keeps the median run, since
# a shared machine gives noisy single runs; say the load (printed) with the
# figures. Pin it with taskset to keep other work off its cores. The last
# column is the share of all threads' nodes spent at depths the main thread
# searched too (the rest went to depths beyond it).
#
# usage: scripts/long/scaling.sh [ENGINE] [DEPTH] [RUNS] [THREADS...]
#   defaults: build/vespin, depth 13, 3 runs, threads 1 2 4 8
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
engine=${1:-$here/build/vespin}
depth=${2:-13}
runs=${3:-3}
shift $(( $# < 3 ? $# : 3 ))
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 2 4 8)
[ -x "$engine" ] || { echo "error: $engine is not an executable" >&2; exit 2; }

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; bench $depth, median of $runs"
# One "bench D T" run: prints "seconds nodes nps share" from its last lines
# (the seconds are the searches' own, without the table clearing between
# games; the share is 100% at one thread).
one_run() {
  echo "bench $depth $1" | "$engine" | awk '
    /^info string nodes at depths the main thread searched too:/ { share = $NF }
    / nodes .* nps$/ { printf "%.3f %d %d %s\n", $1 / $3, $1, $3, share == "" ? "100%" : share }'
}
median() { sort -n | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'; }

printf '%8s %10s %14s %12s %10s %8s %8s\n' threads seconds nodes nps speedup nps-x shared
base_s= base_nps=
for t in "${threads[@]}"; do
  results=$(for _ in $(seq "$runs"); do one_run "$t"; done)
  s=$(awk '{ print $1 }' <<<"$results" | median)
  line=$(awk -v s="$s" '$1 == s { print; exit }' <<<"$results")
  read -r _ nodes nps share <<<"$line"
  nps_med=$(awk '{ print $3 }' <<<"$results" | median)
  [ -n "$base_s" ] || { base_s=$s; base_nps=$nps_med; }
  awk -v t="$t" -v s="$s" -v n="$nodes" -v nps="$nps_med" -v bs="$base_s" -v bn="$base_nps" -v sh="$share" \
    'BEGIN { printf "%8d %10.2f %14d %12d %9.2fx %7.2fx %8s\n", t, s, n, nps, bs / s, nps / bn, sh }'
done

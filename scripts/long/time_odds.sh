#!/usr/bin/env bash
# What more thinking time is worth: the engine on one thread with its whole
# clock against itself on a clock that runs 1/SCALE times as fast (kept by
# time_scale.py, with SCALE of Move Overhead), so that a speed-up of 1/SCALE
# from threads can be read as Elo. With SCALE 0.408 (the 2.45x that four
# threads give to a fixed depth here) the result is what four threads could
# give at that speed-up; with 0.25 what a perfect four-fold one would.
#
# TC is the whole clock's. At the default the slower side plays shallower than
# one thread does in 10 s + 0.1 s games, where time is worth more per doubling;
# to read a thread gain at 10 s + 0.1 s, give TC as that clock over SCALE
# (TC=24.5+0.245 with 0.408, TC=40+0.4 with 0.25), so that the slower side
# plays on 10 s + 0.1 s of its own and the faster one where the threads would.
#
# THREADS sets both sides' threads: with THREADS=4, SCALE=0.5 and TC=20+0.2
# the result is what eight threads could give over four at a perfect speed-up.
#
# Another engine's yardstick, to set its thread gain against, needs its own name
# for the reserve: OVERHEAD_OPTION=MoveOverhead for ethereal-chess (its default
# of 100 ms is scaled like ours).
#
# usage: scripts/long/time_odds.sh [ENGINE] [GAMES] [CONCURRENCY]
#   defaults: build/vespin, 200 games, 1 at a time (each game needs 2 cores,
#   or THREADS of them when THREADS is above 2, as one side thinks at a time);
#   SCALE=0.408, TC=10+0.1, THREADS=1,
#   OUT=/tmp/vespin-time-odds, SEED,
#   OVERHEAD_OPTION="Move Overhead"
set -uo pipefail
. "$(dirname "$0")/lib.sh"
engine=${1:-$project_root/build/vespin}
scale=${SCALE:-0.408}
match=$(find_match) || exit 2
[ -x "$engine" ] || { echo "error: engine $engine is not an executable" >&2; exit 2; }
out=${OUT:-/tmp/vespin-time-odds}
overhead=$(awk -v s="$scale" 'BEGIN { printf "%d", 100 * s + 0.5 }')
rm -f "$out.json" "$out.pgn"
node "$match" --engine cmd="$engine" name=full \
  --engine cmd=/usr/bin/env arg=SCALE="$scale" arg="$(command -v python3)" arg="$long_dir/time_scale.py" arg="$engine" \
  name="x$scale" "option.${OVERHEAD_OPTION:-Move Overhead}=$overhead" \
  --each option.Hash=64 option.Threads="${THREADS:-1}" --games "${2:-200}" --tc "${TC:-10+0.1}" \
  --concurrency "${3:-1}" --adjudicate --seed "${SEED:-1}" --pgn "$out.pgn" --json "$out.json" >"$out.log" 2>&1
rc=$?
tail -5 "$out.log"
exit $rc

#!/usr/bin/env bash
# Many fast games: looks for rare faults (illegal moves, crashes, time losses,
# hangs) that a medium-length gauntlet does not meet, above all in the time
# handling at small increments.
#
# usage: scripts/long/marathon.sh [ENGINE] [GAMES] [CONCURRENCY]
#   defaults: build/vespin, 1000 games, 6 at a time; TC=2+0.02, OUT=/tmp/vespin-marathon
#   (see lib.sh for VESPIN_MATCH, OPPONENT, SEED, TRAFFIC_DIR, MATCH_EXTRA)
# Interrupting it (Ctrl-C) still writes the summary of the games played.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
run_match marathon "${1:-$project_root/build/vespin}" "${2:-1000}" "${3:-6}" \
  "${TC:-2+0.02}" "${OUT:-/tmp/vespin-marathon}"

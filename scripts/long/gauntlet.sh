#!/usr/bin/env bash
# Real games against an independent engine at a medium time control.
# Passes when our engine makes no illegal move, never crashes, never loses on
# time and always answers with a bestmove; prints score and Elo difference.
#
# usage: scripts/long/gauntlet.sh [ENGINE] [GAMES] [CONCURRENCY]
#   defaults: build/vespin, 200 games, 6 at a time; TC=10+0.1, OUT=/tmp/vespin-gauntlet
#   (see lib.sh for VESPIN_MATCH, OPPONENT, SEED, TRAFFIC_DIR, MATCH_EXTRA)
set -uo pipefail
. "$(dirname "$0")/lib.sh"
run_match gauntlet "${1:-$project_root/build/vespin}" "${2:-200}" "${3:-6}" \
  "${TC:-10+0.1}" "${OUT:-/tmp/vespin-gauntlet}"

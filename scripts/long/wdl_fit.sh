#!/usr/bin/env bash
# Plays the games that the UCI_ShowWDL model is fitted to, then fits it:
# our engine against itself, toga2 and stockfish at UCI_Elo 2300 (about our
# strength) at a fast clock, and prints the fitted constants and the fit's
# quality (wdl_fit.js: log-loss against a score-only and a constant model).
#
# usage: scripts/long/wdl_fit.sh [ENGINE] [GAMES] [CONCURRENCY]
#   defaults: build/vespin, 100 games against each opponent, 4 at a time
#   TC     time control        (default 2+0.02)
#   OUT    output prefix       (default /tmp/vespin-wdl; writes OUT.{pgn,json,log})
#   PGN    fit these PGN files instead of playing (space-separated)
#   VESPIN_MATCH, SEED, MATCH_EXTRA as in lib.sh
set -uo pipefail
. "$(dirname "$0")/lib.sh"

engine=${1:-$project_root/build/vespin}
games=${2:-100}
conc=${3:-4}
tc=${TC:-2+0.02}
out=${OUT:-/tmp/vespin-wdl}

match=$(find_match) || exit 2
if [ -z "${PGN:-}" ]; then
  [ -x "$engine" ] || { echo "error: engine $engine is not an executable" >&2; exit 2; }
  for e in /usr/games/toga2 /usr/games/stockfish; do
    [ -x "$e" ] || { echo "error: opponent $e is not an executable" >&2; exit 2; }
  done
  rm -f "$out.pgn" "$out.json"
  echo "== $engine against itself, toga2 and stockfish at UCI_Elo 2300: $games games each, tc $tc"
  # shellcheck disable=SC2086  # MATCH_EXTRA is a list of words on purpose
  node "$match" --engine cmd="$engine" name=vespin --engine cmd="$engine" name=vespin-self \
    --engine cmd=/usr/games/toga2 name=toga2 \
    --engine cmd=/usr/games/stockfish name=stockfish-2300 option.UCI_LimitStrength=true option.UCI_Elo=2300 \
    --each option.Hash=16 --games "$games" --tc "$tc" --concurrency "$conc" --seed "${SEED:-1}" \
    --pgn "$out.pgn" --json "$out.json" ${MATCH_EXTRA:-} >"$out.log" 2>&1
  [ -s "$out.json" ] || { echo "FAIL: the runner wrote no summary; see $out.log" >&2; exit 2; }
  node "$long_dir/summary.js" "$out.json" "$out.pgn"
  PGN=$out.pgn
fi
# shellcheck disable=SC2086  # PGN is a list of files on purpose
VESPIN_MATCH_DIR=$(dirname "$match") node "$long_dir/wdl_fit.js" vespin $PGN

#!/usr/bin/env bash
# Calibrates the playing levels: at each rating X our engine with
# UCI_LimitStrength on and UCI_Elo X plays stockfish with the same two
# settings. A level is on the scale when it scores 40-60 %.
#
# usage: scripts/long/calibrate_elo.sh [ENGINE] [GAMES] [CONCURRENCY]
#   defaults: build/vespin, 100 games per level, 4 at a time
#   LEVELS      ratings to play           (default "1350 1750 2000 2250 2315":
#               the anchors and the top of the range)
#   SHIFT       our UCI_Elo is X + SHIFT  (default 0; for tuning: how far off
#               a level is, read from the score at a few shifts)
#   TC          time control              (default 10+0.1)
#   OPPONENT    the scale's engine        (default /usr/games/stockfish)
#   OUT         output prefix; each level writes OUT-X.{pgn,json,log}
#               (default /tmp/vespin-elo)
#   VESPIN_MATCH, SEED, MATCH_EXTRA as in lib.sh
# Prints each level's summary, then one table: X, games, score, Elo
# difference with its 95% error bar.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

engine=${1:-$project_root/build/vespin}
games=${2:-100}
conc=${3:-4}
levels=${LEVELS:-1350 1750 2000 2250 2315}
shift_by=${SHIFT:-0}
tc=${TC:-10+0.1}
opponent=${OPPONENT:-/usr/games/stockfish}
out=${OUT:-/tmp/vespin-elo}

match=$(find_match) || exit 2
[ -x "$engine" ] || { echo "error: engine $engine is not an executable" >&2; exit 2; }
[ -x "$opponent" ] || { echo "error: opponent $opponent is not an executable" >&2; exit 2; }

table=()
for x in $levels; do
  ours=$((x + shift_by))
  prefix="$out-$x"
  rm -f "$prefix.json" "$prefix.pgn"
  echo "== level $x: $engine at UCI_Elo $ours vs $opponent at UCI_Elo $x, $games games, tc $tc"
  # shellcheck disable=SC2086  # MATCH_EXTRA is a list of words on purpose
  node "$match" --engine cmd="$engine" name="vespin-$ours" option.UCI_Elo="$ours" \
    --engine cmd="$opponent" name="stockfish-$x" option.UCI_Elo="$x" \
    --each option.Hash=16 option.UCI_LimitStrength=true \
    --games "$games" --tc "$tc" --concurrency "$conc" --seed "${SEED:-1}" \
    --pgn "$prefix.pgn" --json "$prefix.json" ${MATCH_EXTRA:-} >"$prefix.log" 2>&1
  if [ ! -s "$prefix.json" ]; then
    echo "FAIL: the runner wrote no summary for level $x; see $prefix.log" >&2
    continue
  fi
  summary=$(node "$long_dir/summary.js" "$prefix.json")
  echo "$summary"
  n=$(grep -oE '\(W/D/L, [0-9]+ games\)' <<<"$summary" | grep -oE '[0-9]+')
  score=$(grep -oE 'score [0-9.]+%' <<<"$summary" | head -1 | cut -d' ' -f2)
  elo=$(grep -oE 'Elo [^(]+' <<<"$summary" | head -1 | sed 's/^Elo //; s/ *$//')
  table+=("$x $ours $n $score $elo")
done

echo
echo "| X | our UCI_Elo | games | score | Elo difference (95%) |"
echo "|---|---|---|---|---|"
for row in "${table[@]}"; do
  read -r x ours n score elo_text <<<"$row"
  echo "| $x | $ours | $n | $score | $elo_text |"
done

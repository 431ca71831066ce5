#!/usr/bin/env bash
# Endgame play-outs: random positions of 3 and 4 men, each played twice (colours
# reversed) against an opponent that probes the same Syzygy tables, once with
# our engine using the tables and once without. Reports, from the tables'
# verdicts, the wins our engine converted and the draws it held. Needs the
# fathom command-line prober (Debian package `fathom`) for the verdicts.
#
# usage: scripts/long/tablebase_playouts.sh TABLES [ENGINE] [POSITIONS] [CONCURRENCY]
#   TABLES: a folder with every table of up to 4 men (the few in
#   tests/data/syzygy are not enough). Defaults: build/vespin, 100 positions,
#   2 games at a time;
#   MOVETIME=50 (ms a move), OPPONENT=/usr/games/stockfish, SEED=13, THREADS=1
#   (our engine's threads; the tables are probed by every thread),
#   OUT=/tmp/vespin-tb-playouts. Moves overrunning their time by less than
#   1 s do not lose: the verdict, not the clock, is measured here.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
tables=${1:?give the folder of the tables (every table of up to 4 men)}
engine=${2:-$project_root/build/vespin}
count=${3:-100}
conc=${4:-2}
out=${OUT:-/tmp/vespin-tb-playouts}
opponent=${OPPONENT:-/usr/games/stockfish}
[ -x /usr/games/fathom ] || { echo "error: /usr/games/fathom is needed (apt-get install fathom)" >&2; exit 2; }
match=$(find_match) || exit 2

python3 "$long_dir/tb_positions.py" gen "$count" "${SEED:-13}" "$tables" > "$out.tsv" || exit 2
cut -f1 "$out.tsv" > "$out.fen"
for mode in with without; do
  ours=(cmd="$engine" option.Threads="${THREADS:-1}")
  [ "$mode" = with ] && ours+=(option.SyzygyPath="$tables")
  rm -f "$out-$mode.pgn"
  node "$match" --engine "${ours[@]}" --engine cmd="$opponent" option.SyzygyPath="$tables" \
    --each option.Hash=16 --movetime "${MOVETIME:-50}" --timemargin 1000 --games $((2 * count)) \
    --concurrency "$conc" --openings "$out.fen" --pgn "$out-$mode.pgn" --quiet > "$out-$mode.log" 2>&1
  echo "== $mode tables"
  python3 "$long_dir/tb_positions.py" tally "$out.tsv" "$out-$mode.pgn"
done

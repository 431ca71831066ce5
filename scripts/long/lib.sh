# Shared by the long-run scripts: finds the match runner, plays one gauntlet
# and prints the summary. Source it; do not run it.
#
# Settings (environment):
#   VESPIN_MATCH  the runner: its match.js or the folder holding it
#                 (default: the project's tools/match, with its npm install done)
#   OPPONENT      opponent engine          (default /usr/games/toga2)
#   SEED          opening shuffle seed     (default 1)
#   TRAFFIC_DIR   if set, every engine process of ours runs behind uci_tap.py
#                 and its UCI traffic goes to TRAFFIC_DIR/<pid>.log
#   MATCH_EXTRA   further runner arguments, e.g. "--debug" or "--timemargin 100"

long_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
project_root=$(cd "$long_dir/../.." && pwd)

find_match() {
  local c
  for c in "${VESPIN_MATCH:-}" "$project_root/tools/match" "$project_root/../match"; do
    [ -n "$c" ] || continue
    [ -d "$c" ] && c="$c/match.js"
    if [ -f "$c" ]; then check_match_deps "$c" || return 1; echo "$c"; return 0; fi
  done
  echo "error: match runner not found; set VESPIN_MATCH to its match.js" >&2
  return 1
}

# The runner needs its node packages: 'npm install' in its folder, once.
check_match_deps() {
  local dir
  dir=$(dirname "$1")
  [ -d "$dir/node_modules/chess.js" ] && return 0
  echo "error: $dir has no node_modules; run: (cd $dir && npm install)" >&2
  return 1
}

# run_match LABEL ENGINE GAMES CONCURRENCY TC OUT_PREFIX
# Writes OUT_PREFIX.pgn, .json and .log; returns non-zero on any fault of ours.
run_match() {
  local label=$1 engine=$2 games=$3 conc=$4 tc=$5 out=$6
  local opponent=${OPPONENT:-/usr/games/toga2}
  local match
  match=$(find_match) || return 2
  [ -x "$engine" ] || { echo "error: engine $engine is not an executable" >&2; return 2; }
  [ -x "$opponent" ] || { echo "error: opponent $opponent is not an executable" >&2; return 2; }
  command -v node >/dev/null || { echo "error: node is needed" >&2; return 2; }

  local eut=(cmd="$engine")
  if [ -n "${TRAFFIC_DIR:-}" ]; then
    mkdir -p "$TRAFFIC_DIR"
    eut=(cmd="$(command -v python3)" arg="$long_dir/uci_tap.py" arg="$TRAFFIC_DIR" arg="$engine")
  fi
  rm -f "$out.json"  # a stale summary must not pass for this run's
  echo "== $label: $engine vs $opponent, $games games, tc $tc, concurrency $conc"
  echo "   pgn $out.pgn  json $out.json  log $out.log${TRAFFIC_DIR:+  traffic $TRAFFIC_DIR}"
  # shellcheck disable=SC2086  # MATCH_EXTRA is a list of words on purpose
  node "$match" --engine "${eut[@]}" --engine cmd="$opponent" --each option.Hash=16 \
    --games "$games" --tc "$tc" --concurrency "$conc" --seed "${SEED:-1}" \
    --pgn "$out.pgn" --json "$out.json" ${MATCH_EXTRA:-} >"$out.log" 2>&1
  local rc=$?
  if [ ! -s "$out.json" ]; then
    echo "FAIL: the runner wrote no summary (exit $rc); see $out.log" >&2
    return 2
  fi
  grep -h '^internal error' "$out.log" && echo "warning: runner errors above" >&2
  node "$long_dir/summary.js" "$out.json" "$out.pgn"
}

#!/usr/bin/env bash
# Tries the engine at several Hash sizes and reports, for each, how long the
# resize takes ("setoption" answered by "readyok"), a fixed-depth search, and
# the clear of a table that a search has written ("ucinewgame"), with the
# process's peak resident memory. Large sizes need that much free memory
# only for the clear, which touches every page.
#
#   scripts/hash_sizes.sh [ENGINE] [SIZES...]
#   default: ./vespin 4 64 1024 4096 16384
set -euo pipefail
engine=${1:-./vespin}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(4 64 1024 4096 16384)

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Reads the engine's output until a line starting with $1; fails if the
# engine ends first.
wait_for() {
  local line
  while IFS= read -r -t 600 line <&"${ENG[0]}"; do
    case $line in "$1"*) last_line=$line; return 0 ;; esac
  done
  echo "engine ended or stalled while waiting for '$1'" >&2
  return 1
}

printf '%8s %10s %10s %10s %10s  %s\n' "Hash MB" "resize ms" "search ms" "clear ms" "peak MB" "bestmove"
for mb in "${sizes[@]}"; do
  coproc ENG { exec "$engine"; }
  pid=$ENG_PID
  echo isready >&"${ENG[1]}"; wait_for readyok

  t0=$(now_ms)
  echo "setoption name Hash value $mb" >&"${ENG[1]}"
  echo isready >&"${ENG[1]}"; wait_for readyok
  t1=$(now_ms)
  echo "position startpos moves e2e4 e7e5 g1f3 b8c6" >&"${ENG[1]}"
  echo "go depth 10" >&"${ENG[1]}"; wait_for bestmove
  move=${last_line#bestmove }
  t2=$(now_ms)
  echo ucinewgame >&"${ENG[1]}"
  echo isready >&"${ENG[1]}"; wait_for readyok
  t3=$(now_ms)
  peak=$(awk '/VmHWM/ {print int($2 / 1024)}' "/proc/$pid/status")
  echo quit >&"${ENG[1]}"
  wait "$pid" || true
  printf '%8s %10s %10s %10s %10s  %s\n' "$mb" $((t1 - t0)) $((t2 - t1)) $((t3 - t2)) "$peak" "$move"
done

#!/usr/bin/env bash
# Training run of a profile-guided build: `bench`, then a few fixed-depth
# searches through the UCI commands a game uses (one thread), so that the
# profile also sees move parsing, the time-free driver and positions bench
# does not hold. Each search is awaited before the next command.
#
#   scripts/pgo_train.sh ENGINE [BENCH_DEPTH]
set -euo pipefail
engine=$1
"$engine" bench ${2:-} | tail -n 1
coproc ENGINE { "$engine"; }
send() { printf '%s\n' "$*" >&"${ENGINE[1]}"; }
await() { local line; while read -r line <&"${ENGINE[0]}"; do [[ $line == "$1"* ]] && return; done; }
send uci; await uciok
send setoption name Threads value 1
searches=(
  "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1|16"
  "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1|13"
  "fen r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8|16"
  "fen 8/5pk1/6p1/3R3p/7P/6P1/r4PK1/8 w - - 0 1|24"
  "fen 2r3k1/1q3ppp/p3p3/1p1nP3/3Q4/P4N2/1P3PPP/2R3K1 b - - 0 24|16"
)
for s in "${searches[@]}"; do
  send ucinewgame; send isready; await readyok
  send position "${s%|*}"; send go depth "${s#*|}"; await bestmove
done
send quit
wait "$ENGINE_PID"

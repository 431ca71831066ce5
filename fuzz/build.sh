#!/usr/bin/env bash
# Builds the dispatcher fuzz target with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, into fuzz/out/fuzz_dispatch.
#
#   fuzz/build.sh                 build only
#   fuzz/build.sh run [SECONDS]   build, then fuzz for SECONDS (default 300),
#                                 saving crash inputs to fuzz/out/crashes/
#
# A crash input belongs in tests/data/fuzz-regressions/ afterwards, where the
# unit tests replay it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/fuzz/out"
mkdir -p "$out/corpus" "$out/crashes"
CXX=${CXX:-clang++}

sources=()
for dir in board bitboard movegen eval search driver; do
  for f in "$root/$dir"/*.cpp; do
    [ "$(basename "$f")" = main.cpp ] && [ "$dir" = driver ] && continue
    sources+=("$f")
  done
done

"$CXX" -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$root" "${sources[@]}" "$root/platform/posix.cpp" "$root/fuzz/fuzz_dispatch.cpp" -o "$out/fuzz_dispatch"

if [ "${1:-}" = run ]; then
  seconds=${2:-300}
  # Seed inputs: ordinary position lines, so mutation starts from the grammar.
  printf 'startpos moves e2e4 e7e5 g1f3\n' >"$out/corpus/seed1"
  printf 'fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 moves e1g1 a6e2\nperft 2\n' >"$out/corpus/seed2"
  printf 'fen 8/P1k5/8/8/8/8/6p1/K7 w - - 0 1 moves a7a8q g2g1n\neval\n' >"$out/corpus/seed3"
  printf 'fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3 moves e5f6\n' >"$out/corpus/seed4"
  printf 'setoption name UCI_Chess960 value true\nfen 1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w GBgb - 0 1 moves f1g1 f8b8\nperft 2\n' >"$out/corpus/seed5"
  cd "$out/crashes"
  # -fork with -ignore_crashes keeps fuzzing past a crash and saves every one.
  ASAN_OPTIONS=detect_leaks=0 "$out/fuzz_dispatch" -max_total_time="$seconds" -max_len=4096 \
    -fork=${FUZZ_JOBS:-2} -ignore_crashes=1 \
    -timeout=20 -rss_limit_mb=4096 "$out/corpus"
fi

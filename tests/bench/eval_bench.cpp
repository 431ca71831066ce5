// Full evaluations per second over a fixed list of middlegame positions.
// Not part of the test suite: build it against a Release engine library,
//   cmake --build build --target vespin_core
//   g++ -std=c++20 -O3 -march=native -I. tests/bench/eval_bench.cpp build/libvespin_core.a -o eval_bench
// and run ./eval_bench [seconds].
#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "search/search.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const positions[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7",
    "rnbq1rk1/pp2ppbp/3p1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R b KQ - 2 8",
    "r2q1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/R2Q1RK1 w - - 2 10",
    "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/R3K2R w KQ - 6 11",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/R4R1K w - - 0 14",
    "3r1rk1/pp3pp1/1qn1b2p/3p4/3P4/P1NB1N2/1P3PPP/2RQR1K1 b - - 3 17",
    "r4rk1/pp2qppp/2n1b3/3pP3/3P4/P4N2/1P1QBPPP/R3K2R w KQ - 1 15",
};

} // namespace

int main(int argc, char **argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  init_engine();
  Worker &w = main_worker();
  // One full evaluation per call: the position's cache word is dropped
  // before each (the pawn hash stays warm, as in a search).
  uint64_t evaluations = 0;
  long checksum = 0;
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  while (elapsed < seconds) {
    for (const char *fen : positions) {
      position_command(w, (std::string("fen ") + fen).c_str());
      for (int i = 0; i < 2000; ++i) {
        w.eval_cache[w.cur_ply->key & (EVAL_CACHE_SIZE - 1)] = 0;
        evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, NO_MOVE);
        checksum += w.cur_ply->static_eval;
      }
      evaluations += 2000;
    }
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::printf("%llu full evaluations in %.2f s: %.0f per second (checksum %ld)\n",
              static_cast<unsigned long long>(evaluations), elapsed, evaluations / elapsed, checksum);
  return 0;
}

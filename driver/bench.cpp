// The "bench" command: a fixed-depth search of a built-in list of positions,
// each from a new game, ending with the total node count and the speed. The
// node count is a signature of the search's behaviour: the same binary gives
// the same count on every run, and any change to move ordering, pruning or
// evaluation shows up in it.
#include "driver/driver.h"

#include "board/board.h"
#include "search/search.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Depth in plies (as in "go depth"), chosen so that the whole list takes
// several seconds on a desktop machine.
constexpr int BENCH_DEFAULT_DEPTH = 11;

// Openings, middlegames with tactics for both sides, endgames, positions in
// check, a mate in two, a mated and a stalemated side, and endings where a
// careless win stalemates.
constexpr const char *BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 1 5",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
    "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 6 11",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - - 1 13",
    "r2q1rk1/ppp2ppp/2n1bn2/2bpp3/4P3/2PP1NP1/PP1N1PBP/R1BQ1RK1 w - - 0 8",
    "3r1rk1/p4ppp/1pq1pn2/2b5/2P5/1P2B1P1/P3QPBP/3R1RK1 w - - 0 19",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "r2qr1k1/1p1nbppp/p2pbn2/4p3/4P3/1NN1BP2/PPPQ2PP/2KR1B1R w - - 3 12",
    "1r3rk1/1pnnq1bR/p1pp2B1/P2P1p2/1PP1pP2/2B3P1/5PK1/2Q4R w - - 0 1",
    "6k1/p3q2p/1nr3pB/8/3Q1P2/6P1/PP5P/3R2K1 b - - 0 1",
    "2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b - - 0 1",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 1",
    "r2q1rk1/4bppp/p2p4/2pP4/3pP3/3Q4/PP1B1PPP/R3R1K1 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/4k3/8/8/3PK3/8 w - - 0 1",
    "8/8/1p1k4/1P6/2K5/8/8/8 w - - 0 1",
    "8/5pk1/6p1/7p/7P/6P1/5PK1/8 w - - 0 1",
    "8/8/4kpp1/3p1b2/p6P/2B5/6P1/6K1 b - - 0 47",
    "8/2k5/8/8/8/8/3QK3/8 w - - 0 1",
    "8/8/8/8/8/5k2/3R4/4K3 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/3k4/8/2B5/2N5/8/4K3 w - - 0 1",
    "8/4kp2/6p1/3K1P1P/8/8/8/8 w - - 0 1",
    "8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1",
    "3k4/3P4/3K4/8/8/8/8/8 w - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 w - - 0 1",
    "k7/8/1QK5/8/8/8/8/8 w - - 0 1",
    "7k/8/6KP/8/8/8/8/8 w - - 0 1",
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
    "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkbnr/ppp2ppp/8/3pp3/4P3/5Q2/PPPP1PPP/RNB1KBNR b KQkq - 1 3",
    "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1",
    "2kr3r/ppp2ppp/2n5/2b1q3/4P3/2N1BQ2/PPP2PPP/R4RK1 w - - 0 1",
    "6k1/5p1p/6p1/8/8/2q5/5PPP/1R4K1 w - - 0 1",
    "r5k1/5ppp/8/8/8/8/5PPP/2R3K1 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 5 39",
    "8/8/8/8/5kp1/P7/8/1K1N4 w - - 0 1",
    "8/1k6/8/8/3K4/8/8/2R5 b - - 0 60",
    "rnbqk1nr/pppp1ppp/8/4p3/1b1P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 3",
    "r1bqk2r/pppp1Bpp/2n2n2/2b1p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 0 5",
    "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1",
    "8/8/8/3k4/8/8/3R4/3K4 b - - 0 1",
};

} // namespace

void bench_command(Worker &w, const char *line) {
  int depth = BENCH_DEFAULT_DEPTH;
  // One thread unless a count follows the depth: the node count of the
  // default is the engine's signature and must not depend on the option.
  int threads = 1;
  if (std::strlen(line) > 5) {
    char *rest = nullptr;
    const long d = std::strtol(line + 5, &rest, 10);
    if (d >= 1 && d <= 125) depth = static_cast<int>(d);
    const long t = std::strtol(rest, nullptr, 10);
    if (t >= 1 && t <= search_thread_limit()) threads = static_cast<int>(t);
  }
  const int threads_before = search_threads();
  set_search_threads(threads);
  char go[32];
  std::snprintf(go, sizeof go, "go depth %d", depth);
  char text[160];

  // Only the searches are timed: clearing the 64 MB table for each new game
  // would otherwise weigh in the speed figure.
  uint64_t nodes = 0, shared = 0;
  int64_t elapsed = 0;
  for (const char *fen : BENCH_POSITIONS) {
    new_game(w);
    std::snprintf(text, sizeof text, "fen %s", fen);
    position_command(w, text);
    go_command(w, go);
    const int64_t start = clock_micros();
    // A mated or stalemated root still answers through the driver.
    if (position_usable(w)) start_search(w);
    elapsed += clock_micros() - start;
    uint64_t position_shared, position_total;
    shared_depth_nodes(w, position_shared, position_total);
    shared += position_shared;
    nodes += position_total;
  }
  set_search_threads(threads_before);
  // How much of the helpers' work overlapped the main thread's depths.
  if (threads > 1 && nodes > 0) {
    std::printf("info string nodes at depths the main thread searched too: %.1f%%\n", 100.0 * shared / nodes);
  }
  const uint64_t nps = elapsed > 0 ? nodes * 1000000 / static_cast<uint64_t>(elapsed) : nodes;
  std::printf("%" PRIu64 " nodes %" PRIu64 " nps\n", nodes, nps);
  std::fflush(stdout);
}

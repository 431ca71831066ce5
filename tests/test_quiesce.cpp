// The quiescence searches: stand pat, the victim thresholds far below the
// bound, when checks and losing captures are tried, the in-check pruning
// and its refusal to claim a mate, the mate scores, the table stores, and a
// colour-mirror cross-check on tactical positions. Moves tried at the root
// are counted through the node counters; the positions are chosen so that
// the children stand pat at once and make no moves of the root's colour.
#include "tests/position_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

using fixture::mirror_fen;
using fixture::set_fen;

// A fresh search state: nothing in the tables from an earlier test.
void fresh(const std::string &fen) {
  set_fen(fen);
  tt_clear();
  gain_table_clear(w);
  eval_cache_clear(w);
  fixture::refresh();
}

template <typename F> uint64_t white_moves(F &&search) {
  const uint64_t before = w.white_nodes;
  search();
  return w.white_nodes - before;
}

// White pawns can take a pawn (twice), a knight (twice), a bishop (twice),
// a rook and a queen. Pawn captures never need the exchange test, and with
// black far ahead every child stands pat when the root's evaluation is set
// to 0.
const char *FIVE_VICTIMS = "7k/8/8/3q4/2P5/1p1n1b1r/P1P1P1P1/K7 w - - 0 1";

TEST(Quiesce, StandPat) {
  fresh(FIVE_VICTIMS);
  w.cur_ply->static_eval = 0;
  int v = 0;
  EXPECT_EQ(white_moves([&] { v = quiesce_white(w, 5, 0); }), 0u);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(white_moves([&] { v = quiesce_white(w, 6, -2); }), 8u);
}

TEST(Quiesce, VictimsDroppedFarBelowTheBound) {
  // gap = bound - (static_eval + 5); the root evaluation is set to 0 so the
  // children (black is far ahead) stand pat at once.
  struct Case {
    int gap;
    uint64_t captures;
    int result; // stand pat, plus 160 for the attacked pawn when pawns are dropped
  };
  const Case cases[] = {{1, 8, 5}, {160, 8, 5}, {161, 6, 165}, {500, 6, 165}, {501, 2, 165},
                        {800, 2, 165}, {801, 1, 165}};
  for (const Case &c : cases) {
    fresh(FIVE_VICTIMS);
    w.cur_ply->static_eval = 0;
    int v = 0;
    // Depth -2: no checks, captures only.
    EXPECT_EQ(white_moves([&] { v = quiesce_white(w, 5 + c.gap, -2); }), c.captures) << "gap " << c.gap;
    EXPECT_EQ(v, c.result) << "gap " << c.gap;

    fresh(FIVE_VICTIMS);
    w.cur_ply->static_eval = 0;
    const uint64_t pv_captures = white_moves([&] { v = pv_quiesce_white(w, 5 + c.gap, 5 + c.gap + 50, -3); });
    EXPECT_EQ(pv_captures, c.captures) << "pv, gap " << c.gap;
  }
}

TEST(Quiesce, ChecksOnlyNearTheBoundAndOnTheFirstPlies) {
  // No captures; the queen has several quiet checks, none of which black can
  // answer by capturing.
  const char *fen = "k7/8/8/8/8/8/8/2K1Q3 w - - 0 1";
  struct Case {
    int depth, gap; // bound = static_eval + gap
    bool checks;
  };
  const Case cases[] = {{0, 292, true}, {0, 293, false}, {-1, 196, true}, {-1, 197, false}, {-2, 6, false}};
  for (const Case &c : cases) {
    fresh(fen);
    w.cur_ply->static_eval = 0;
    const uint64_t n = white_moves([&] { quiesce_white(w, c.gap, c.depth); });
    EXPECT_EQ(n > 0, c.checks) << "depth " << c.depth << " gap " << c.gap << ": " << n;
  }
  // The open-window search reaches further: 868 below alpha at depth 1.
  for (const auto &[depth, gap, checks] : {std::tuple{1, 868, true}, {1, 869, false}, {-2, 196, true}, {-3, 6, false}}) {
    fresh(fen);
    w.cur_ply->static_eval = 0;
    // Copies: clang++ 14 cannot capture structured bindings.
    const uint64_t n = white_moves([&, g = gap, d = depth] { pv_quiesce_white(w, g, g + 10, d); });
    EXPECT_EQ(n > 0, checks) << "pv depth " << depth << " gap " << gap;
  }
}

TEST(Quiesce, LosingCapturesOnlyOnTheFirstPvPly) {
  // Nxd5 loses the knight to e6xd5; nothing else is available.
  const char *fen = "7k/8/4p3/3p4/8/2N5/8/7K w - - 0 1";
  fresh(fen);
  const int eval = w.cur_ply->static_eval;
  int v = 0;
  EXPECT_EQ(white_moves([&] { v = pv_quiesce_white(w, eval - 100, eval + 100, 1); }), 1u);
  EXPECT_EQ(v, eval + 5);
  fresh(fen);
  EXPECT_EQ(white_moves([&] { v = pv_quiesce_white(w, eval - 100, eval + 100, 0); }), 0u);
  EXPECT_EQ(v, eval + 5);
  // The null-window search never tries it.
  fresh(fen);
  EXPECT_EQ(white_moves([&] { quiesce_white(w, eval + 50, 0); }), 0u);
}

TEST(Quiesce, InCheckQuietEvasionsNeedGain) {
  // The white king must step aside from the rook; no block, no capture. Two
  // knights, since a lone minor piece does not count as having pieces.
  const char *with_knight = "k3r3/8/8/8/8/8/8/N3K2N w - - 0 1";
  const char *pawns_only = "k3r3/8/8/8/8/8/P7/4K3 w - - 0 1";
  // The root's evaluation is set high so that the children stand pat.
  const int eval = 2000;
  fresh(with_knight);
  w.cur_ply->static_eval = eval;
  int v = 0;
  // All evasions generated (g = eval + 10 >= bound), none can gain enough.
  EXPECT_EQ(white_moves([&] { v = quiesce_in_check_white(w, eval, 0); }), 0u);
  EXPECT_EQ(v, eval - 1) << "skipped evasions never make a mate";
  // A recorded gain that reaches 25 above the bound gets the move searched.
  fresh(with_knight);
  w.cur_ply->static_eval = eval;
  gain_entry(w, W_KING, make_move_word(E1, D1)) = 24;
  EXPECT_EQ(white_moves([&] { quiesce_in_check_white(w, eval, 0); }), 0u);
  gain_entry(w, W_KING, make_move_word(E1, D1)) = 25;
  tt_clear(); // the bound stored by the last call would answer this one
  EXPECT_EQ(white_moves([&] { quiesce_in_check_white(w, eval, 0); }), 1u);
  // Without pieces nothing is skipped.
  fresh(pawns_only);
  w.cur_ply->static_eval = eval;
  EXPECT_EQ(white_moves([&] { quiesce_in_check_white(w, eval, 0); }), 4u);
}

TEST(Quiesce, InCheckFarBelowTheBoundOnlyCaptures) {
  // Knight check; c2xd3 takes the checker, Kxe2 would take a pawn.
  const char *fen = "k7/8/8/8/8/3n4/2P1p3/4K3 w - - 0 1";
  fresh(fen);
  w.cur_ply->static_eval = 0;
  int v = 0;
  EXPECT_EQ(white_moves([&] { v = quiesce_in_check_white(w, 250 + 10, 0); }), 1u);
  EXPECT_GE(v, 210);
  // Open window: the same rule against alpha.
  fresh(fen);
  w.cur_ply->static_eval = 0;
  EXPECT_EQ(white_moves([&] { v = pv_quiesce_in_check_white(w, 260, 400, 0); }), 1u);
  EXPECT_GE(v, 210);
}

TEST(Quiesce, MateScores) {
  // Back-rank mate on the board: the side to move is mated at the root.
  const char *mated = "k7/8/8/8/8/8/5PPP/r5K1 w - - 0 1";
  fresh(mated);
  EXPECT_EQ(quiesce_in_check_white(w, -1000, 0), -MATE);
  fresh(mated);
  EXPECT_EQ(pv_quiesce_in_check_white(w, -MATE, MATE, 1), -MATE);
  // Black to mate with a quiet check: the mated side is one ply down.
  const char *to_mate = "k7/8/8/8/8/8/1r3PPP/6K1 b - - 0 1";
  fresh(to_mate);
  EXPECT_EQ(pv_quiesce_black(w, -MATE, MATE, 1), MATE - 1);
  fresh(mirror_fen(to_mate));
  EXPECT_EQ(pv_quiesce_white(w, -MATE, MATE, 1), MATE - 1);
}

TEST(Quiesce, StoresAndReusesBounds) {
  fresh("7k/8/8/3q4/2P5/8/8/7K w - - 0 1");
  const int eval = w.cur_ply->static_eval;
  // An open window wide enough to hold the true value stores it exact with
  // its best move.
  const int v = pv_quiesce_white(w, -MATE, MATE, 1);
  const uint32_t key_high = static_cast<uint32_t>(w.cur_ply->key >> 32);
  const TTSlot *hit = nullptr;
  for (int k = 0; k < 4; ++k)
    if (tt_bucket(w.cur_ply->key)[k].load().key_high == key_high) hit = &tt_bucket(w.cur_ply->key)[k];
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->load().flags, TT_EXACT);
  EXPECT_EQ(hit->load().lower_depth, 1);
  EXPECT_EQ(hit->load().upper_value, v);
  EXPECT_NE(hit->load().move, 0);
  EXPECT_GT(v, eval + 800) << "the pawn wins the queen";
  // The entry answers the next probe without a move.
  int again = 0;
  EXPECT_EQ(white_moves([&] { again = pv_quiesce_white(w, -MATE, MATE, 1); }), 0u);
  EXPECT_EQ(again, v);
  EXPECT_EQ(white_moves([&] { again = quiesce_white(w, v, 0); }), 0u);
  EXPECT_EQ(again, v);
}

// The same search on a position and its colour-flipped twin gives the same
// score. (Node counts may differ: moves with equal keys come out in square
// order, which the flip does not preserve.)
TEST(Quiesce, MirroredPositionsMirrorTheSearch) {
  const char *fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1",
      "rnbqkbnr/ppp2ppp/8/3pp3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq d6 0 3",
      "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 1",
      "2r3k1/pp3ppp/8/3Q4/8/1P3N2/q4PPP/3R2K1 w - - 0 1",
      "6k1/5ppp/8/8/8/8/r4PPP/1R4K1 w - - 0 1",
      FIVE_VICTIMS,
  };
  for (const char *fen : fens) {
    for (int window = 0; window < 3; ++window) {
      fresh(fen);
      const int eval = w.cur_ply->static_eval;
      const int alpha = window == 0 ? -MATE : eval - 80 * window, beta = window == 0 ? MATE : eval + 40 * window;
      const bool check = fixture::in_check<WHITE>();
      const int white_pv = check ? pv_quiesce_in_check_white(w, alpha, beta, 1) : pv_quiesce_white(w, alpha, beta, 1);
      const int white_nw = check ? quiesce_in_check_white(w, beta, 0) : quiesce_white(w, beta, 0);

      fresh(mirror_fen(fen));
      const int black_pv = check ? pv_quiesce_in_check_black(w, alpha, beta, 1) : pv_quiesce_black(w, alpha, beta, 1);
      const int black_nw = check ? quiesce_in_check_black(w, beta, 0) : quiesce_black(w, beta, 0);
      EXPECT_EQ(black_pv, white_pv) << fen << " window " << window;
      EXPECT_EQ(black_nw, white_nw) << fen << " window " << window;
    }
  }
}

} // namespace

// The king-and-pawn-versus-king bitbases against a plain position-by-position
// solver, and the pawn-ending evaluation on known positions and mirrors.
#include "board/board.h"
#include "eval/eval.h"
#include "tests/pawn_board.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

// ---- Independent solver -------------------------------------------------------
// One byte per position, squares as coordinates, moves generated one by one:
// nothing shared with the set-based construction but the rules.
struct PlainKpk {
  // [white to move][wk][bk][pawn]
  std::vector<uint8_t> won = std::vector<uint8_t>(2 * 64 * 64 * 64);
  uint8_t &at(int white_to_move, int wk, int bk, int p) { return won[((white_to_move * 64 + wk) * 64 + bk) * 64 + p]; }

  static bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
  static bool touch(int a, int b) {
    return a != b && std::abs(file_of(a) - file_of(b)) <= 1 && std::abs(rank_of(a) - rank_of(b)) <= 1;
  }
  static bool pawn_hits(int p, int s) { return rank_of(s) == rank_of(p) + 1 && std::abs(file_of(s) - file_of(p)) == 1; }
  static bool valid(int white_to_move, int wk, int bk, int p) {
    if (wk == bk || wk == p || bk == p || rank_of(p) < 1 || rank_of(p) > 6 || touch(wk, bk)) return false;
    return !(white_to_move && pawn_hits(p, bk));
  }
  static std::vector<int> neighbours(int s) {
    std::vector<int> out;
    for (int df = -1; df <= 1; ++df)
      for (int dr = -1; dr <= 1; ++dr)
        if ((df || dr) && on_board(file_of(s) + df, rank_of(s) + dr)) out.push_back(make_square(file_of(s) + df, rank_of(s) + dr));
    return out;
  }

  bool white_wins(int wk, int bk, int p) {
    if (rank_of(p) == 6) {
      int q = p + 8;
      if (q != wk && q != bk && !(touch(bk, q) && !touch(wk, q))) return true;
    }
    for (int to : neighbours(wk))
      if (to != p && to != bk && !touch(to, bk) && at(0, to, bk, p)) return true;
    if (rank_of(p) < 6 && p + 8 != wk && p + 8 != bk) {
      if (at(0, wk, bk, p + 8)) return true;
      if (rank_of(p) == 1 && p + 16 != wk && p + 16 != bk && at(0, wk, bk, p + 16)) return true;
    }
    return false;
  }
  bool black_loses(int wk, int bk, int p) {
    int legal = 0;
    for (int to : neighbours(bk)) {
      if (to == wk || touch(to, wk)) continue;
      if (to == p) return false; // takes the undefended pawn
      if (pawn_hits(p, to)) continue;
      ++legal;
      if (!at(1, wk, to, p)) return false;
    }
    return legal > 0;
  }
  void solve() {
    for (bool changed = true; changed;) {
      changed = false;
      for (int stm = 0; stm < 2; ++stm)
        for (int wk = 0; wk < 64; ++wk)
          for (int bk = 0; bk < 64; ++bk)
            for (int p = 8; p < 56; ++p) {
              if (at(stm, wk, bk, p) || !valid(stm, wk, bk, p)) continue;
              if (stm ? white_wins(wk, bk, p) : black_loses(wk, bk, p)) {
                at(stm, wk, bk, p) = 1;
                changed = true;
              }
            }
    }
  }
};

class PawnEnding : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    init_material_table();
    init_shelter_tables();
    init_kpk_bitbases();
  }
};

TEST_F(PawnEnding, BitbasesMatchPlainSolver) {
  PlainKpk plain;
  plain.solve();
  int checked = 0, wins = 0;
  for (int stm = 0; stm < 2; ++stm)
    for (int wk = 0; wk < 64; ++wk)
      for (int bk = 0; bk < 64; ++bk)
        for (int p = 8; p < 56; ++p) {
          if (!PlainKpk::valid(stm, wk, bk, p)) continue;
          ++checked;
          wins += plain.at(stm, wk, bk, p);
          ASSERT_EQ(kpk_win(stm, wk, bk, p), plain.at(stm, wk, bk, p) != 0)
              << (stm ? "white" : "black") << " to move, wk " << wk << " bk " << bk << " pawn " << p;
        }
  EXPECT_GT(checked, 300000);
  EXPECT_GT(wins, checked / 2);
}

TEST_F(PawnEnding, KnownVerdicts) {
  struct Case {
    Square wk, pawn, bk;
    bool win_white_to_move, win_black_to_move;
  };
  const Case cases[] = {
      {E6, E5, E8, true, true},
      {A6, A5, A8, false, false},   // rook pawn, defender in the corner
      {H1, E4, E5, false, false},   // the defender takes the pawn or blocks it
      {A1, C7, H8, true, true},     // promotes, the defender is too far away
      {A1, C7, D7, false, false},   // the defender guards c8 and then takes the pawn
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "wk " << c.wk << " pawn " << c.pawn << " bk " << c.bk);
    EXPECT_EQ(kpk_win(true, c.wk, c.bk, c.pawn), c.win_white_to_move);
    EXPECT_EQ(kpk_win(false, c.wk, c.bk, c.pawn), c.win_black_to_move);
  }
}

// ---- Evaluation ---------------------------------------------------------------

// Kings and pawns as evaluate() would hand them over: signature summed from
// the pieces, material looked up (which stores the flags), a pawn_key that
// tells structures apart. The piece-square sum is given, not derived.
MaterialInfo place(Bitboard wp, Bitboard bp, Square wk, Square bk, bool white_to_move, PackedScore pst = 0) {
  place_kings_and_pawns(wp, bp, wk, bk);
  w.side_to_move = white_to_move;
  w.cur_ply->castling = 0;
  w.cur_ply->pst = pst;
  w.cur_ply->material = static_cast<uint32_t>(popcount(wp)) * material_delta[W_PAWN] +
                        static_cast<uint32_t>(popcount(bp)) * material_delta[B_PAWN];
  uint64_t key = wp * 0x9E3779B97F4A7C15ull ^ (bp + 0x1234567ull) * 0xC2B2AE3D27D4EB4Full;
  w.cur_ply->pawn_key = key ^ (static_cast<uint64_t>(wk) << 50) ^ (static_cast<uint64_t>(bk) << 57);
  return material_lookup(w);
}

int eval_pawn_ending(Bitboard wp, Bitboard bp, Square wk, Square bk, bool white_to_move, PackedScore pst = 0) {
  MaterialInfo m = place(wp, bp, wk, bk, white_to_move, pst);
  evaluate_pawn_ending(w, m.value, m.scale);
  return w.cur_ply->static_eval;
}

Bitboard bit(Square s) { return Bitboard{1} << s; }

TEST_F(PawnEnding, SinglePawnUsesBitbase) {
  // Won: 250 + 75 x rank index 4, plus the endgame half of the pst sum.
  EXPECT_EQ(eval_pawn_ending(bit(E5), 0, E6, E8, true), 550);
  EXPECT_EQ(eval_pawn_ending(bit(E5), 0, E6, E8, false), -550);
  EXPECT_EQ(eval_pawn_ending(bit(E5), 0, E6, E8, true, pack(7, 11)), 561);
  EXPECT_EQ(eval_pawn_ending(bit(A5), 0, A6, A8, true), 0);
  // The same for a black pawn, looked up with the board turned round.
  EXPECT_EQ(eval_pawn_ending(0, bit(E4), E1, E3, false), 550);
  EXPECT_EQ(eval_pawn_ending(0, bit(E4), E1, E3, false, pack(-7, -11)), 561);
  EXPECT_EQ(eval_pawn_ending(0, bit(H4), H1, H3, true), 0);
  // Rook pawn against the king in the corner.
  EXPECT_EQ(eval_pawn_ending(bit(H2), 0, A1, H8, true), 0);
  EXPECT_EQ(eval_pawn_ending(bit(H2), 0, A1, H8, false), 0);
}

TEST_F(PawnEnding, KingsOnlyIsZero) {
  EXPECT_EQ(eval_pawn_ending(0, 0, E1, E8, true), 0);
  EXPECT_EQ(eval_pawn_ending(0, 0, E1, E8, false), 0);
}

TEST_F(PawnEnding, RaceBonusDependsOnSideToMove) {
  // b6 runs (g = 5); g4 is caught. White to move: + (5 + 3) x 50; black to
  // move the g-pawn stands on a rank index at most 8 - 5: no bonus.
  const Bitboard wp = bit(B6), bp = bit(G4);
  int white_view_wtm = eval_pawn_ending(wp, bp, H1, F3, true);
  int white_view_btm = -eval_pawn_ending(wp, bp, H1, F3, false);
  EXPECT_EQ(white_view_wtm - white_view_btm, 400);
  EXPECT_GT(white_view_wtm, 400);
}

TEST_F(PawnEnding, AttackSetsAndCheckers) {
  eval_pawn_ending(bit(D7) | bit(A2), bit(H7), E6, E8, false);
  EXPECT_EQ(w.cur_ply->black_king_checkers, bit(D7));
  EXPECT_EQ(w.cur_ply->white_king_checkers, 0u);
  EXPECT_EQ(w.cur_ply->white_attacks, king_attacks[E6] | bit(C8) | bit(E8) | bit(B3));
  EXPECT_EQ(w.cur_ply->black_attacks, king_attacks[E8] | bit(G6));
  EXPECT_EQ(w.cur_ply->xray_black_king | w.cur_ply->xray_white_king, 0u);
  EXPECT_EQ(w.cur_ply->lazy_evals, 0);
  EXPECT_EQ(w.cur_ply->positional_eval, -w.cur_ply->static_eval - material_lookup(w).value);
}

// The colour-flipped position with the other side to move scores the same
// for the side to move.
TEST_F(PawnEnding, ColourMirrorOfRandomEndings) {
  std::mt19937_64 rng(11);
  int nonzero = 0;
  for (int n = 0; n < 4000; ++n) {
    const Bitboard middle = ~(RANK_1 | RANK_8);
    Bitboard wp = 0, bp = 0;
    int white_count = static_cast<int>(rng() % 4), black_count = static_cast<int>(rng() % 4);
    while (popcount(wp) < white_count) wp |= bit(static_cast<Square>(rng() % 64)) & middle;
    while (popcount(bp) < black_count) bp |= bit(static_cast<Square>(rng() % 64)) & middle & ~wp;
    Square wk, bk;
    do wk = static_cast<Square>(rng() % 64);
    while ((wp | bp) & bit(wk));
    do bk = static_cast<Square>(rng() % 64);
    while ((wp | bp | king_attacks[wk] | bit(wk)) & bit(bk));
    bool wtm = rng() & 1;
    int v = eval_pawn_ending(wp, bp, wk, bk, wtm);
    int m = eval_pawn_ending(__builtin_bswap64(bp), __builtin_bswap64(wp), bk ^ 56, wk ^ 56, !wtm);
    ASSERT_EQ(v, m) << "case " << n;
    nonzero += v != 0;
  }
  EXPECT_GT(nonzero, 1000);
}

} // namespace

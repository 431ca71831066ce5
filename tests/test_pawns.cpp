// Pawn-structure entries for known structures, king shelters, and the
// colour symmetry of the whole entry over random structures.
#include "board/board.h"
#include "eval/eval.h"
#include "eval/eval_terms.h"
#include "tests/pawn_board.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace {

Bitboard squares(const std::string &list) {
  Bitboard b = 0;
  std::istringstream in(list);
  for (std::string sq; in >> sq;) b |= Bitboard{1} << make_square(sq[0] - 'a', sq[1] - '1');
  return b;
}

// Only what evaluate_pawns reads: the pawn and king sets, the king squares
// and cur_ply's castling rights and pawn_key.
void place_pawns(Bitboard white_pawns, Bitboard black_pawns, Square wk, Square bk, uint8_t castling) {
  place_kings_and_pawns(white_pawns, black_pawns, wk, bk);
  w.cur_ply->castling = castling;
  w.cur_ply->pawn_key = 0x123456789ull;
}

PawnHashEntry evaluated() {
  PawnHashEntry e{};
  evaluate_pawns(w, &e);
  return e;
}

class PawnStructure : public ::testing::Test {
protected:
  static void SetUpTestSuite() { init_shelter_tables(); }
};

TEST_F(PawnStructure, InitialPosition) {
  place_pawns(RANK_2, RANK_7, E1, E8, WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO);
  PawnHashEntry e = evaluated();
  EXPECT_EQ(e.key, w.cur_ply->pawn_key);
  EXPECT_EQ(e.pawn_score, pack(0, 0));
  EXPECT_EQ(e.white_king_shelter, 10 * 65536);
  EXPECT_EQ(e.black_king_shelter, 10 * 65536);
  EXPECT_EQ(e.white_light_pawns, 6);
  EXPECT_EQ(e.white_dark_pawns, 6);
  EXPECT_EQ(e.black_light_pawns, 6);
  EXPECT_EQ(e.black_dark_pawns, 6);
  EXPECT_EQ(e.white_damping, 0);
  EXPECT_EQ(e.black_damping, 0);
  EXPECT_EQ(e.white_pawn_files, 8);
  EXPECT_EQ(e.black_pawn_files, 8);
  EXPECT_EQ(e.pawnless_files, 0);
  EXPECT_EQ(e.white_passed_files | e.black_passed_files, 0);
}

TEST_F(PawnStructure, LoneRookPawn) {
  place_pawns(squares("a6"), 0, G1, G8, 0);
  PawnHashEntry e = evaluated();
  EXPECT_EQ(opening_part(e.pawn_score), 30);
  EXPECT_EQ(endgame_part(e.pawn_score), 145);
  EXPECT_EQ(e.white_passed_files, 1);
  EXPECT_EQ(e.white_damping, 25);
  EXPECT_EQ(e.black_damping, 36);
  EXPECT_EQ(e.white_king_shelter, 148 * 65536);
  EXPECT_EQ(e.pawnless_files, 7);
}

// Two black pawns on the squares the e5 pawn attacks: it is still a passer
// when two white pawns defend it (they can exchange both), a candidate with
// one defender.
TEST_F(PawnStructure, ExchangeablePasser) {
  place_pawns(squares("d4 e5 f4"), squares("d6 f6"), A1, H8, 0);
  EXPECT_EQ(evaluated().white_passed_files, 1 << 4);
  place_pawns(squares("d4 e5"), squares("d6 f6"), A1, H8, 0);
  EXPECT_EQ(evaluated().white_passed_files, 0);
}

TEST_F(PawnStructure, DoubledIsolatedPair) {
  // b2 is closed (b3 in front): doubled and isolated (-4, -8), isolated
  // (-5, -8). b3 is open: (-10, -18), (-15, -20), and a passer too low to
  // score. One island (0, -3); the king distances cancel.
  place_pawns(squares("b2 b3"), 0, E1, E8, 0);
  PawnHashEntry e = evaluated();
  EXPECT_EQ(opening_part(e.pawn_score), -34);
  EXPECT_EQ(endgame_part(e.pawn_score), -57);
  EXPECT_EQ(e.white_passed_files, 1 << 1);
  EXPECT_EQ(e.white_light_pawns, 2); // b3
  EXPECT_EQ(e.white_dark_pawns, 1);  // b2
}

// A seventh-rank pawn without neighbours below: the backward test looks
// beyond the board and must find nothing (and not read outside a table).
TEST_F(PawnStructure, SeventhRankPawnBackwardTestStaysOnBoard) {
  place_pawns(squares("g7"), squares("a7"), A1, A3, 0);
  PawnHashEntry e = evaluated();
  EXPECT_EQ(e.white_passed_files, 1 << 6);
  place_pawns(squares("h2"), squares("b2"), H8, H6, 0);
  EXPECT_EQ(evaluated().black_passed_files, 1 << 1);
}

TEST_F(PawnStructure, Shelters) {
  struct Case {
    const char *name, *white, *black;
    Square king;
    int penalty;
  };
  const Case cases[] = {
      {"intact", "f2 g2 h2", "", G1, 10 + 0 + 25},
      {"h-pawn advanced", "f2 g2 h3", "", G1, 5 + 0 + 25},
      {"no pawns", "", "", G1, 115 + 8 + 25},
      // g3 own (index 2) with a black pawn right in front on g4: middle
      // storm 20 halved; h and f files empty of black pawns.
      {"stopped stormer", "f2 g3 h2", "g4", G1, 15 + 0 + 5 + 10 + 10},
      {"stormer two ahead", "f2 g2 h2", "g4", G1, 10 + 5 + 20 + 10},
      {"pawn behind the king ignored", "a2 b2 c2", "", B3, 115 + 8 + 25},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    place_pawns(squares(c.white), squares(c.black), c.king, E8, 0);
    EXPECT_EQ(white_shelter(w, c.king), c.penalty);
    // The colour-flipped board gives the black king the same penalty.
    place_pawns(__builtin_bswap64(squares(c.black)), __builtin_bswap64(squares(c.white)), E1, c.king ^ 56, 0);
    EXPECT_EQ(black_shelter(w, c.king ^ 56), c.penalty);
  }
}

// The colour-flipped structure gives the negated score and the other
// side's fields.
TEST_F(PawnStructure, ColourMirrorOfRandomStructures) {
  std::mt19937_64 rng(7);
  for (int n = 0; n < 3000; ++n) {
    Bitboard wp = 0, bp = 0;
    const Bitboard middle = ~(RANK_1 | RANK_8);
    wp = rng() & rng() & middle;
    bp = rng() & rng() & middle & ~wp;
    Square wk, bk;
    do wk = static_cast<Square>(rng() % 64);
    while ((wp | bp) >> wk & 1);
    do bk = static_cast<Square>(rng() % 64);
    while (bk == wk || ((wp | bp) >> bk & 1));
    uint8_t castling = static_cast<uint8_t>(rng() % 16);
    place_pawns(wp, bp, wk, bk, castling);
    PawnHashEntry e = evaluated();
    uint8_t flipped_castling = static_cast<uint8_t>(((castling & 3) << 2) | (castling >> 2));
    place_pawns(__builtin_bswap64(bp), __builtin_bswap64(wp), bk ^ 56, wk ^ 56, flipped_castling);
    PawnHashEntry m = evaluated();
    SCOPED_TRACE(n);
    ASSERT_EQ(e.pawn_score, -m.pawn_score);
    ASSERT_EQ(e.white_king_shelter, m.black_king_shelter);
    ASSERT_EQ(e.black_king_shelter, m.white_king_shelter);
    // A board mirror turns light squares dark.
    ASSERT_EQ(e.white_light_pawns, m.black_dark_pawns);
    ASSERT_EQ(e.white_dark_pawns, m.black_light_pawns);
    ASSERT_EQ(e.black_light_pawns, m.white_dark_pawns);
    ASSERT_EQ(e.white_passed_files, m.black_passed_files);
    ASSERT_EQ(e.black_passed_files, m.white_passed_files);
    ASSERT_EQ(e.white_damping, m.black_damping);
    ASSERT_EQ(e.white_pawn_files, m.black_pawn_files);
    ASSERT_EQ(e.pawnless_files, m.pawnless_files);
  }
}

TEST_F(PawnStructure, ProbeRecomputesOnlyStaleEntries) {
  place_pawns(squares("e4"), squares("d5"), E1, E8, 0);
  w.cur_ply->pawn_key = 0xABCDEF0012345678ull;
  PawnHashEntry *e = probe_pawn_hash(w);
  EXPECT_EQ(e, &w.pawn_hash[0x5678]);
  EXPECT_EQ(e->key, w.cur_ply->pawn_key);
  e->pawn_score = 12345; // a valid entry is returned as it stands
  EXPECT_EQ(probe_pawn_hash(w)->pawn_score, 12345);
  w.cur_ply->pawn_key ^= 1ull << 40; // same slot, other structure
  EXPECT_NE(probe_pawn_hash(w)->pawn_score, 12345);
}

} // namespace

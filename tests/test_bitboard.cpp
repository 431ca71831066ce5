// Bitboard primitives and the geometric tables: exact values at the edges
// of the board, colour-mirror symmetry, and a brute-force cross-check of the
// rotated-occupancy slider lookups against plain ray walks.
#include "bitboard/bitboard.h"
#include "board/board.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <vector>

namespace {

// Builds the attack tables on the first call and does nothing on later ones. The tests that read
// the line, evasion or king-evasion tables call it first, since a test may be run alone or in
// another order and cannot count on an earlier one having done it.
void tables() {
  // The comma expression runs the initialiser and yields true, so the once-only rule of a local
  // static does the guarding.
  static bool done = (init_attack_tables(), true);
  (void)done;
}

// Squares must be 0 to 63, as a wider shift is undefined. A repeated square changes nothing,
// because the bits are ORed.
Bitboard set_of(std::initializer_list<Square> squares) {
  Bitboard b = 0;
  for (Square s : squares) b |= Bitboard{1} << s;
  return b;
}

// Lists the squares in the order the engine's scan primitives give them. The set is a copy, so
// emptying it leaves the caller's alone, and an empty set gives an empty list.
std::vector<Square> walk(Bitboard b) {
  std::vector<Square> out;
  while (b) {
    out.push_back(lowest_square(b));
    clear_lowest(b);
  }
  return out;
}

// A rank is one byte of the set, so swapping the bytes reverses the ranks and keeps the files:
// square s goes to s ^ 56, as a2 (8) to a7 (48).
Bitboard flip_ranks(Bitboard b) { return __builtin_bswap64(b); }

// Sets the four occupancy layouts from a plain set, the way the position
// keeps them in step.
void set_occupancy(Occupancies &o, Bitboard b) {
  o.occupied = b;
  // The rotated sets are built up by OR below, so the squares of an earlier occupancy have to be
  // dropped first.
  o.occupied_rot90 = o.occupied_rot45 = o.occupied_rot315 = 0;
  for (Square s : walk(b)) {
    o.occupied_rot90 |= rot90_bit[s];
    o.occupied_rot45 |= rot45_bit[s];
    o.occupied_rot315 |= rot315_bit[s];
  }
}

// The slow reference for the slider lookups, free of their tables. Each direction is a file step
// and a rank step, and bounding the two separately keeps a ray from wrapping round the board edge.
// The starting square is left out.
Bitboard ray_walk(Square s, Bitboard occ, std::initializer_list<std::pair<int, int>> dirs) {
  Bitboard b = 0;
  for (auto [df, dr] : dirs)
    for (int f = file_of(s) + df, r = rank_of(s) + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr) {
      b |= Bitboard{1} << make_square(f, r);
      // Tested after the square is added, so the first blocker belongs to the attack set: a rook
      // on a1 with a piece on a3 gets a2 and a3 on its file, but not a4.
      if (occ >> make_square(f, r) & 1) break;
    }
  return b;
}

TEST(Primitives, CountAndScan) {
  EXPECT_EQ(popcount(0), 0);
  EXPECT_EQ(popcount(~Bitboard{0}), 64);
  EXPECT_EQ(popcount(set_of({A1, H8})), 2);
  EXPECT_EQ(lowest_square(set_of({H8})), 63);
  EXPECT_EQ(lowest_square(set_of({A1, H8})), 0);
  EXPECT_EQ(highest_square(set_of({A1, H8})), 63);
  EXPECT_EQ(highest_square(set_of({A1})), 0);
  // A plain C++ shift of a 64-bit word by 64 is undefined, yet one-square lines ending the rotated
  // layouts have that shift and need 0 from it.
  EXPECT_EQ(shift_right(~Bitboard{0}, 64), 0u);
  EXPECT_EQ(shift_right(~Bitboard{0}, 63), 1u);
}

TEST(Primitives, WalksInIncreasingOrderAcrossBothHalves) {
  EXPECT_EQ(walk(set_of({E5, D4, E2})), (std::vector<Square>{E2, D4, E5}));
  EXPECT_EQ(walk(set_of({H8, A5, D6})), (std::vector<Square>{A5, D6, H8})); // low half empty
  EXPECT_EQ(walk(set_of({H4, A1, C3})), (std::vector<Square>{A1, C3, H4})); // high half empty
  // h4 is square 31 and a5 is 32, the last of the low half and the first of the high half.
  EXPECT_EQ(walk(set_of({H4, A5})), (std::vector<Square>{H4, A5}));         // across the halves
}

TEST(Layouts, MapsAreBijectionsWithTheDocumentedPositions) {
  struct Case { const SquareBytes &pos; Square s; int expected; };
  const Case cases[] = {
      {rot45_pos, A1, 0}, {rot45_pos, A2, 1}, {rot45_pos, B1, 2}, {rot45_pos, A3, 3},
      {rot45_pos, B2, 4}, {rot45_pos, C1, 5}, {rot45_pos, H8, 63},
      {rot315_pos, H1, 0}, {rot315_pos, G1, 1}, {rot315_pos, H2, 2}, {rot315_pos, F1, 3},
      {rot315_pos, A1, 28}, {rot315_pos, A8, 63},
      {rot90_pos, A8, 0}, {rot90_pos, A1, 7}, {rot90_pos, B8, 8}, {rot90_pos, H1, 63},
  };
  // In rot45 the antidiagonals lie one after another, and in rot315 the diagonals do. a1 is at 28
  // in rot315 because the seven shorter diagonals from the h1 corner take 1 + 2 + ... + 7 = 28
  // places before its own.
  for (const Case &c : cases) EXPECT_EQ(c.pos[c.s], c.expected) << "square " << c.s;
  for (const SquareBytes *pos : {&rot90_pos, &rot45_pos, &rot315_pos}) {
    Bitboard seen = 0;
    for (Square s = 0; s < 64; ++s) seen |= Bitboard{1} << (*pos)[s];
    // 64 squares can fill all 64 bits only if no two share a position.
    EXPECT_EQ(seen, ~Bitboard{0});
  }
  for (Square s = 0; s < 64; ++s) {
    EXPECT_EQ(square_bit[s] | square_clear[s], ~Bitboard{0});
    EXPECT_EQ(rot45_bit[s], ~rot45_clear[s]);
  }
}

TEST(LineTables, ShiftsAndEdgeEntries) {
  tables();
  for (Square s = 0; s < 64; ++s) {
    // The shift is the line's first position plus one, because a piece on an end square never
    // changes how far a slider reaches. The third rank starts at bit 16, so its shift is 17.
    EXPECT_EQ(line_shift[LINE_RANK][s], 8 * rank_of(s) + 1);
    EXPECT_EQ(line_shift[LINE_FILE][s], 8 * file_of(s) + 1);
  }
  // h8 stands alone on its antidiagonal at rot45 position 63, which gives 63 + 1 = 64. a1 is alone
  // too, but at position 0, so its shift is 1.
  EXPECT_EQ(line_shift[LINE_ANTIDIAG][H8], 64);
  EXPECT_EQ(line_shift[LINE_DIAG][A8], 64);
  EXPECT_EQ(line_shift[LINE_ANTIDIAG][A1], 1);

  EXPECT_EQ(line_attacks[LINE_RANK][A1][0], RANK_1 & ~square_bit[A1]);
  // Index bit 0 is the first inner square, here b1. A piece there stops the rook at once, whereas
  // index 0 above leaves the whole rank open.
  EXPECT_EQ(line_attacks[LINE_RANK][A1][1], square_bit[B1]);
  EXPECT_EQ(line_attacks[LINE_RANK][H1][0], RANK_1 & ~square_bit[H1]);
  // a2-b1 has no inner square: every index gives the other square.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(line_attacks[LINE_ANTIDIAG][A2][i], square_bit[B1]);
    EXPECT_EQ(line_attacks[LINE_ANTIDIAG][B1][i], square_bit[A2]);
  }
  // One-square lines: the index must be 0 (a shift by 64) even on a full
  // board, and the attack set empty.
  set_occupancy(w, ~Bitboard{0});
  EXPECT_EQ(line_index(w, LINE_ANTIDIAG, H8), 0);
  EXPECT_EQ(line_index(w, LINE_DIAG, A8), 0);
  EXPECT_EQ(line_attacks_from(w, LINE_ANTIDIAG, H8), 0u);
  EXPECT_EQ(line_attacks_from(w, LINE_DIAG, A8), 0u);
  EXPECT_EQ(queen_attacks(w, D4), king_attacks[D4]);
}

TEST(LineTables, SliderLookupsMatchRayWalksForRandomOccupancies) {
  tables();
  // The fixed seed repeats the same occupancies in every run, so a failure can be reproduced.
  std::mt19937_64 rng(20240607);
  for (int trial = 0; trial < 400; ++trial) {
    // Vary the density so both crowded and open lines are covered.
    Bitboard occ = rng();
    // Each AND halves the expected number of pieces: about 32, 16 or 8 by trial.
    if (trial % 3 == 1) occ &= rng();
    if (trial % 3 == 2) occ &= rng() & rng();
    set_occupancy(w, occ);
    for (Square s = 0; s < 64; ++s) {
      Bitboard rook = ray_walk(s, occ, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}});
      Bitboard bishop = ray_walk(s, occ, {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}});
      ASSERT_EQ(rook_attacks(w, s), rook) << "rook on " << s << " occ " << std::hex << occ;
      ASSERT_EQ(bishop_attacks(w, s), bishop) << "bishop on " << s << " occ " << std::hex << occ;
      ASSERT_EQ(queen_attacks(w, s), rook | bishop);
      // The rook and bishop sets each join two lines, so one plane of each is also checked alone.
      ASSERT_EQ(line_attacks_from(w, LINE_DIAG, s), ray_walk(s, occ, {{1, 1}, {-1, -1}}));
      ASSERT_EQ(line_attacks_from(w, LINE_FILE, s), ray_walk(s, occ, {{0, 1}, {0, -1}}));
    }
  }
}

TEST(LineTables, LineTypeBetweenSquares) {
  tables();
  EXPECT_EQ(line_type[A1][H8], LINE_DIAG);
  EXPECT_EQ(line_type[A8][H1], LINE_ANTIDIAG);
  EXPECT_EQ(line_type[E4][E4], LINE_NONE);
  EXPECT_EQ(line_type[A1][B3], LINE_NONE);
  EXPECT_EQ(line_type[C2][H2], LINE_RANK);
  EXPECT_EQ(line_type[D1][D8], LINE_FILE);
  for (Square a = 0; a < 64; ++a)
    for (Square b = 0; b < 64; ++b) {
      ASSERT_EQ(line_type[a][b], line_type[b][a]);
      // The plane named by line_type holds b in a's empty-board attacks.
      if (line_type[a][b] != LINE_NONE) {
        // Index 0 is the entry for a line with no inner blockers.
        ASSERT_TRUE(line_attacks[line_type[a][b]][a][0] & square_bit[b]);
      } else if (a != b) {
        ASSERT_FALSE((rook_lines[a] | bishop_lines[a]) & square_bit[b]);
      }
    }
}

TEST(CheckTables, EvasionTargetsAndKingEvasions) {
  tables();
  // The first square is the king's and the second the checker's. The set holds the squares between
  // them and the checker's own, where a block or capture answers the check. Without a common line,
  // as with a knight on f3, only the capture remains.
  EXPECT_EQ(evasion_target[E1][E8], FILE_E & ~square_bit[E1]);
  EXPECT_EQ(evasion_target[E1][F3], square_bit[F3]);
  EXPECT_EQ(evasion_target[E1][E2], square_bit[E2]);
  EXPECT_EQ(evasion_target[E4][E4], square_bit[E4]);
  EXPECT_EQ(evasion_target[H8][A1], bishop_lines[H8] | square_bit[A1]);
  EXPECT_EQ(evasion_target[A8][C6], set_of({B7, C6}));

  // e2 is missing because it stays on the checking line.
  EXPECT_EQ(king_evasion[E1][E8], set_of({D1, F1, D2, F2}));
  EXPECT_TRUE(king_evasion[D4][E5] & square_bit[E5]);
  EXPECT_FALSE(king_evasion[D4][E5] & square_bit[C3]);
  // c3 lies behind the king on the checker's diagonal and would be attacked once d4 is vacated. e5
  // stays in, as the king may capture there.
  EXPECT_EQ(king_evasion[D4][E5], king_attacks[D4] & ~set_of({C3}));
  EXPECT_EQ(king_evasion[E1][F3], king_attacks[E1]);
  EXPECT_EQ(king_evasion[E4][E4], 0u);
  EXPECT_EQ(king_evasion[A1][H1], set_of({A2, B2}));
}

TEST(PieceTables, EdgesAndCounts) {
  EXPECT_EQ(knight_attacks[A1], set_of({B3, C2}));
  EXPECT_EQ(popcount(knight_attacks[D4]), 8);
  EXPECT_EQ(king_attacks[H8], set_of({G8, G7, H7}));
  // Pawns on the edge files attack one square, with no wrap to the opposite file.
  EXPECT_EQ(white_pawn_attacks[A2], set_of({B3}));
  EXPECT_EQ(white_pawn_attacks[H2], set_of({G3}));
  EXPECT_EQ(white_pawn_attacks[E8], 0u);
  EXPECT_EQ(black_pawn_attacks[E7], set_of({D6, F6}));
  EXPECT_EQ(black_pawn_attacks[E1], 0u);
  EXPECT_EQ(rook_lines[A1], (RANK_1 | FILE_A) & ~square_bit[A1]);
  EXPECT_EQ(popcount(bishop_lines[D4]), 13);
  EXPECT_TRUE(off_rook_lines[A1] & square_bit[A1]);
  EXPECT_TRUE(off_bishop_lines[D4] & square_bit[D4]);
}

TEST(PawnMasks, SpotValues) {
  EXPECT_EQ(file_others[E4], FILE_E & ~square_bit[E4]);
  EXPECT_EQ(ray_north[E4], set_of({E5, E6, E7, E8}));
  EXPECT_EQ(ray_south[E4], set_of({E1, E2, E3}));
  EXPECT_EQ(adjacent_files[0], FILE_B);
  EXPECT_EQ(adjacent_files[4], FILE_D | FILE_F);
  EXPECT_EQ(files_east[6], FILE_H);
  EXPECT_EQ(files_west[0], 0u);
  EXPECT_EQ(ranks_below[0], 0u);
  EXPECT_EQ(ranks_above[6], RANK_8);
  EXPECT_EQ(ranks_from[7], RANK_8);
  EXPECT_EQ(ranks_upto[0], RANK_1);
  EXPECT_EQ(white_passed_mask[E6], set_of({D7, E7, F7, D8, E8, F8}));
  EXPECT_EQ(white_passed_mask[A7], set_of({A8, B8}));
  EXPECT_EQ(white_support_mask[E3], set_of({D1, D2, D3, F1, F2, F3}));
  EXPECT_EQ(adjacent_files_near[A1], set_of({B1, B2, B3}));
  // The neighbouring files count within two ranks: d2 to d6 and f2 to f6 make ten.
  EXPECT_EQ(popcount(adjacent_files_near[E4]), 10);
  EXPECT_EQ(two_files_west[C5], set_of({A5}));
  // Two squares down from b5 (33) would be h4 (31), so the a- and b-files need an empty set.
  EXPECT_EQ(two_files_west[B5], 0u);
  EXPECT_EQ(flank_diagonals[B2], set_of({C3, D4, E5, F6, G7, H8, C1}));
  EXPECT_EQ(flank_diagonals[E4], set_of({D5, C6, B7, A8, D3, C2, B1}));
}

TEST(PawnMasks, ShelterZones) {
  EXPECT_EQ(white_shelter_zone[G1], set_of({F1, G1, H1, F2, G2, H2}));
  EXPECT_EQ(white_shelter_zone[H1], set_of({G1, G2}));
  EXPECT_EQ(white_shelter_zone[A3], set_of({B1, B2}));
  EXPECT_EQ(white_shelter_zone[E4], set_of({D2, E2, F2}));
  EXPECT_EQ(white_shelter_zone[E5], 0u);
  EXPECT_EQ(black_shelter_zone[G8], set_of({F8, G8, H8, F7, G7, H7}));
  EXPECT_EQ(black_shelter_zone[E5], set_of({D7, E7, F7}));
  EXPECT_EQ(black_shelter_zone[E4], 0u);
}

TEST(PawnMasks, RaceTables) {
  // A pawn on a2 races as if on a3: five steps to a8.
  EXPECT_EQ(white_race_to_move[A2], white_race_to_move[A3]);
  EXPECT_EQ(black_race_to_move[H7], black_race_to_move[H6]);
  for (Square k = 0; k < 64; ++k) {
    // A set bit marks a king too far away to catch the pawn. From a3 the pawn needs five steps, so
    // with the pawn to move a king within five of a8 arrives in time. When the pawn's side waits,
    // the king gains a move and the limit becomes six.
    EXPECT_EQ((white_race_to_move[A3] >> k) & 1, square_distance(k, A8) > 5 ? 1u : 0u);
    EXPECT_EQ((white_race_waiting[A3] >> k) & 1, square_distance(k, A8) > 6 ? 1u : 0u);
  }
  EXPECT_EQ(white_race_to_move[E7], ~(king_attacks[E8] | square_bit[E8]));
  // One step to promote plus the king's extra move gives a limit of two: c7 is two from e8 and
  // catches the pawn, b7 is three away and does not.
  EXPECT_EQ(white_race_waiting[E7] & square_bit[C7], 0u);
  EXPECT_TRUE(white_race_waiting[E7] & square_bit[B7]);
}

// Every white table and its black twin must mirror each other under a flip
// of the ranks; a drift between them shows up as a colour asymmetry.
TEST(PawnMasks, BlackTablesMirrorWhiteTables) {
  struct Pair { const SquareSets &white, &black; const char *name; };
  const Pair pairs[] = {
      {white_pawn_attacks, black_pawn_attacks, "pawn_attacks"},
      {white_passed_mask, black_passed_mask, "passed_mask"},
      {white_support_mask, black_support_mask, "support_mask"},
      {white_shelter_zone, black_shelter_zone, "shelter_zone"},
      {white_race_to_move, black_race_to_move, "race_to_move"},
      {white_race_waiting, black_race_waiting, "race_waiting"},
      {ray_north, ray_south, "ray"},
  };
  // The square and the set must both be flipped: the white pawn attack from a2 is b3, so the black
  // one from a7 must be b6. This proves only that the twins agree; the spot values above pin down
  // the actual squares.
  for (const Pair &p : pairs)
    for (Square s = 0; s < 64; ++s) ASSERT_EQ(p.black[s ^ 56], flip_ranks(p.white[s])) << p.name << " " << s;
}

} // namespace

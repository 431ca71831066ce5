// Material table entries for known endings, the shortcut build against the
// plain rules, colour symmetry, and the out-of-table recount.
#include "board/board.h"
#include "eval/eval.h"
#include "eval/material_rules.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

namespace {

struct Counts {
  int queens, rooks, light, dark, knights, pawns;
};
constexpr Counts NONE = {0, 0, 0, 0, 0, 0};

int index_of(const Counts &w, const Counts &b) {
  return w.queens + 2 * b.queens + 4 * w.rooks + 12 * b.rooks + 36 * w.light + 72 * w.dark + 144 * b.light +
         288 * b.dark + 576 * w.knights + 1728 * b.knights + 5184 * w.pawns + 46656 * b.pawns;
}

void decode(int index, Counts &w, Counts &b) {
  w.queens = index % 2, index /= 2;
  b.queens = index % 2, index /= 2;
  w.rooks = index % 3, index /= 3;
  b.rooks = index % 3, index /= 3;
  w.light = index % 2, index /= 2;
  w.dark = index % 2, index /= 2;
  b.light = index % 2, index /= 2;
  b.dark = index % 2, index /= 2;
  w.knights = index % 3, index /= 3;
  b.knights = index % 3, index /= 3;
  w.pawns = index % 9, index /= 9;
  b.pawns = index;
}

class MaterialTable : public ::testing::Test {
protected:
  static void SetUpTestSuite() { init_material_table(); }
};

TEST_F(MaterialTable, KnownEndings) {
  struct Case {
    const char *name;
    Counts white, black;
    int value, scale, flags;
  };
  const Case cases[] = {
      {"initial position", {1, 2, 1, 1, 2, 8}, {1, 2, 1, 1, 2, 8}, 0, 128, 0x03},
      {"initial minus a black pawn", {1, 2, 1, 1, 2, 8}, {1, 2, 1, 1, 2, 7}, 70, 128, 0x03},
      {"rook v knight", {0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0}, 52, 128, 0x42},
      {"bishop and knight v bare king", {0, 0, 1, 0, 1, 0}, NONE, 680, 128, 0x82},
      {"two knights v bare king", {0, 0, 0, 0, 2, 0}, NONE, 0, 128, 0x02},
      {"two knights v pawn", {0, 0, 0, 0, 2, 0}, {0, 0, 0, 0, 0, 1}, 159, 128, 0x02},
      {"pawn v two black knights", {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 2, 0}, 0, 128, 0x01},
      {"pawn v bare king", {0, 0, 0, 0, 0, 1}, NONE, 125, 184, 0x1C},
      {"rook and pawn v rook", {0, 1, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 0}, 89, 98, 0x0B},
      {"queen v two rooks", {1, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}, -4, 128, 0x03},
      {"bare kings", NONE, NONE, 0, 192, 0x00},
      // The single-pawn class ignores black rooks (its mirror has no class).
      {"black rook and pawn v bare king", NONE, {0, 1, 0, 0, 0, 1}, -709, 128, 0x1D},
      {"opposite bishops, 3 v 2 pawns", {0, 0, 1, 0, 0, 3}, {0, 0, 0, 1, 0, 2}, 121, 60, 0x70},
      {"knights only, 5 pawns each", {0, 0, 0, 0, 1, 5}, {0, 0, 0, 0, 1, 5}, 0, 133, 0x77},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const MaterialEntry &e = material_table[index_of(c.white, c.black)];
    EXPECT_EQ(e.value, c.value);
    EXPECT_EQ(e.scale, c.scale);
    EXPECT_EQ(e.flags, c.flags);
  }
}

// init_material_table hoists the pawn-independent work; every entry must
// still be what the rules give for its index.
TEST_F(MaterialTable, BuildMatchesRulesForEveryIndex) {
  int mismatches = 0;
  for (int i = 0; i < MATERIAL_TABLE_SIZE && mismatches < 5; ++i) {
    MaterialEntry want = material_entry_from_rules(i);
    const MaterialEntry &got = material_table[i];
    if (got.value != want.value || got.scale != want.scale || got.flags != want.flags) {
      ADD_FAILURE() << "index " << i << ": value " << got.value << "/" << want.value << " scale " << +got.scale << "/"
                    << +want.scale << " flags " << +got.flags << "/" << +want.flags;
      ++mismatches;
    }
  }
}

// Swapping the colours (and, as a board mirror does, the bishops' square
// colours) negates the value and swaps the side flags. The named
// asymmetries: a white pair of knights keeps 3 tenths against a king with
// pawns where a black pair keeps nothing, and the single-pawn class allows
// black rooks but no white piece.
TEST_F(MaterialTable, ColourMirrorWithNamedAsymmetries) {
  auto swap_sides = [](uint8_t f) {
    uint8_t out = f & (ENDGAME_CLASS | BISHOP_KNIGHT_MATE);
    if (f & BLACK_HAS_PIECES) out |= WHITE_HAS_PIECES;
    if (f & WHITE_HAS_PIECES) out |= BLACK_HAS_PIECES;
    if (f & WHITE_LONE_MINOR) out |= BLACK_LONE_MINOR;
    if (f & BLACK_LONE_MINOR) out |= WHITE_LONE_MINOR;
    return out;
  };
  int knight_pairs = 0, single_pawn_rooks = 0;
  for (int i = 0; i < MATERIAL_TABLE_SIZE; ++i) {
    Counts white, b;
    decode(i, white, b);
    Counts mw = b, mb = white;
    std::swap(mw.light, mw.dark);
    std::swap(mb.light, mb.dark);
    const MaterialEntry &e = material_table[i];
    const MaterialEntry &m = material_table[index_of(mw, mb)];
    auto knight_pair_v_pawns = [](const Counts &s, const Counts &d) {
      return s.queens + s.rooks + s.light + s.dark == 0 && s.knights == 2 && s.pawns == 0 &&
             d.queens + d.rooks + d.light + d.dark + d.knights == 0 && d.pawns > 0;
    };
    // (When the pawns outweigh the knights, their side is the strong one and
    // the entries mirror exactly.)
    if (knight_pair_v_pawns(white, b) && e.value != -m.value) {
      ++knight_pairs;
      EXPECT_GT(e.value, 0);
      EXPECT_EQ(m.value, 0);
      continue;
    }
    if (knight_pair_v_pawns(b, white) && e.value != -m.value) continue; // the same pair from black's side
    bool rook_single_pawn = (endgame_class(e.flags) == SINGLE_PAWN) != (endgame_class(m.flags) == SINGLE_PAWN);
    if (rook_single_pawn) {
      ++single_pawn_rooks;
      EXPECT_EQ(white.pawns + b.pawns, 1);
      EXPECT_TRUE(endgame_class(e.flags) == SINGLE_PAWN ? b.rooks > 0 : white.rooks > 0);
      EXPECT_EQ(e.flags & ~ENDGAME_CLASS, swap_sides(m.flags) & ~ENDGAME_CLASS);
    } else {
      ASSERT_EQ(e.flags, swap_sides(m.flags)) << "index " << i;
    }
    ASSERT_EQ(e.value, -m.value) << "index " << i;
    ASSERT_EQ(e.scale, m.scale) << "index " << i;
  }
  EXPECT_GT(knight_pairs, 0);
  EXPECT_GT(single_pawn_rooks, 0);
}

// ---- material_lookup --------------------------------------------------------

// Places kings on e1/e8 and the given pieces, with the signature summed the
// way position setup does.
void place(std::initializer_list<std::pair<PieceCode, Square>> pieces, bool out_of_table) {
  for (Bitboard &b : w.piece_bb) b = 0;
  w.cur_ply = &w.ply_stack[1];
  w.cur_ply->material = 0;
  auto put = [](PieceCode p, Square s) {
    w.piece_bb[p] |= Bitboard{1} << s;
    w.piece_bb[p & 8] |= Bitboard{1} << s;
    w.cur_ply->material += material_delta[p];
  };
  put(W_KING, E1);
  put(B_KING, E8);
  for (auto [p, s] : pieces) put(p, s);
  if (out_of_table) w.cur_ply->material |= MATERIAL_OUT_OF_TABLE;
}

TEST_F(MaterialTable, LookupInTable) {
  place({{W_ROOK, A1}, {W_PAWN, A2}, {B_ROOK, H8}}, false);
  w.cur_ply->material_flags = 0xFF;
  MaterialInfo info = material_lookup(w);
  EXPECT_EQ(info.value, 89);
  EXPECT_EQ(info.scale, 98);
  EXPECT_EQ(w.cur_ply->material_flags, 0x0B);
}

TEST_F(MaterialTable, LookupOutOfTableRecounts) {
  // Two white queens: the index digits have overflowed.
  place({{W_QUEEN, A1}, {W_QUEEN, B1}}, true);
  MaterialInfo info = material_lookup(w);
  EXPECT_EQ(info.value, 1950);
  EXPECT_EQ(info.scale, 128);
  EXPECT_EQ(w.cur_ply->material_flags, WHITE_HAS_PIECES);
  EXPECT_TRUE(w.cur_ply->material & MATERIAL_OUT_OF_TABLE);

  // Both bishops of one colour, a rook and pawns for black: fallback with
  // the bishop pair and black's flag.
  place({{W_LIGHT_BISHOP, C4}, {W_LIGHT_BISHOP, E4}, {W_DARK_BISHOP, D4}, {B_ROOK, A8}, {B_PAWN, A7}}, true);
  info = material_lookup(w);
  EXPECT_EQ(info.value, 325 * 3 + 50 - 500 - 100);
  EXPECT_EQ(w.cur_ply->material_flags, WHITE_HAS_PIECES | BLACK_HAS_PIECES);

  // Once the extra queen is gone the table is used again and the mark cleared.
  place({{W_QUEEN, A1}}, true);
  info = material_lookup(w);
  EXPECT_FALSE(w.cur_ply->material & MATERIAL_OUT_OF_TABLE);
  EXPECT_EQ(info.value, material_table[index_of({1, 0, 0, 0, 0, 0}, NONE)].value);
  EXPECT_EQ(w.cur_ply->material_flags, material_table[index_of({1, 0, 0, 0, 0, 0}, NONE)].flags);
}

TEST(MaterialFallback, PlainCount) {
  place({{W_QUEEN, D1}, {W_KNIGHT, B1}, {W_PAWN, A2}, {W_PAWN, B2}, {B_ROOK, A8}, {B_ROOK, H8}, {B_DARK_BISHOP, C7},
         {B_LIGHT_BISHOP, F7}},
        false);
  EXPECT_EQ(fallback_material(w), 325 * (3 + 1 - 2) + 100 * (2 - 10) - 50);
}

} // namespace

// The material table: for every combination of piece counts the material
// signature can express, the phase-blended balance (damped where the
// material cannot win), the evaluation scale of drawish endings and the
// flags that name special endings. Built once at start-up.
#include "eval/eval.h"

#include "eval/material_rules.h"

#include <algorithm>

MaterialEntry material_table[MATERIAL_TABLE_SIZE];

namespace {

// The counts of one side. Bishops are kept by square colour because the
// signature counts them apart and some endings care.
struct Side {
  int pawns, knights, light, dark, rooks, queens;
  constexpr int bishops() const { return light + dark; }
  constexpr int minors() const { return knights + bishops(); }
  constexpr int units() const { return minors() + 2 * rooks + 4 * queens; }
  constexpr bool has_pieces() const { return minors() + rooks + queens > 0; }
  // The side's pieces are exactly this many minors, rooks and queens.
  constexpr bool only(int m, int r, int q) const { return minors() == m && rooks == r && queens == q; }
  constexpr bool lone_knight() const { return only(1, 0, 0) && knights == 1; }
  constexpr bool lone_bishop() const { return only(1, 0, 0) && knights == 0; }
  constexpr bool lone_minor() const { return only(1, 0, 0); }
  constexpr bool two_knights() const { return only(2, 0, 0) && knights == 2; }
  constexpr bool two_bishops() const { return only(2, 0, 0) && knights == 0; }
  constexpr bool knight_bishop() const { return only(2, 0, 0) && knights == 1; }
};

// Lanes are the values at phases 32, 24, 8 and 0, in that order.
struct Lanes {
  int v[4];
};
constexpr Lanes PAWN_LANE = {{80, 90, 110, 125}};
constexpr Lanes KNIGHT_LANE = {{265, 280, 320, 355}};
constexpr Lanes BISHOP_LANE = {{280, 295, 325, 360}};
constexpr Lanes ROOK_LANE = {{405, 450, 550, 610}};
constexpr Lanes QUEEN_LANE = {{800, 875, 1025, 1150}};
constexpr Lanes BISHOP_PAIR_LANE = {{35, 40, 50, 55}};
constexpr Lanes TWO_ROOKS_LANE = {{-16, -20, -28, -32}};
constexpr Lanes HEAVY_PIECES_LANE = {{-8, -10, -14, -16}};
constexpr Lanes MINOR_MAJORITY_LANE = {{20, 15, 10, 5}};
constexpr Lanes KNIGHT_PAWNS_LANE = {{0, 2, 4, 5}};
constexpr Lanes ROOK_PAWNS_LANE = {{-5, -4, -2, 0}};

void add(Lanes &sum, const Lanes &term, int times) {
  for (int i = 0; i < 4; ++i) sum.v[i] += term.v[i] * times;
}

int sign(int x) { return (x > 0) - (x < 0); }

// The part of the lanes that does not depend on the pawn counts.
Lanes piece_lanes(const Side &w, const Side &b) {
  Lanes sum{};
  add(sum, KNIGHT_LANE, w.knights - b.knights);
  add(sum, BISHOP_LANE, w.bishops() - b.bishops());
  add(sum, ROOK_LANE, w.rooks - b.rooks);
  add(sum, QUEEN_LANE, w.queens - b.queens);
  add(sum, BISHOP_PAIR_LANE, w.bishops() / 2 - b.bishops() / 2);
  add(sum, TWO_ROOKS_LANE, (w.rooks == 2) - (b.rooks == 2));
  add(sum, HEAVY_PIECES_LANE, (w.rooks + w.queens >= 2) - (b.rooks + b.queens >= 2));
  add(sum, MINOR_MAJORITY_LANE, sign(w.minors() - b.minors()));
  return sum;
}

int phase_of(const Side &w, const Side &b) {
  return w.minors() + b.minors() + 3 * (w.rooks + b.rooks) + 6 * (w.queens + b.queens);
}

int blend(const Lanes &l, int c) {
  if (c < 8) return (c * l.v[2] + (8 - c) * l.v[3]) / 8;
  if (c < 24) return ((24 - c) * l.v[2] + (c - 8) * l.v[1]) / 16;
  return ((32 - c) * l.v[1] + (c - 24) * l.v[0]) / 8;
}

// Tenths of the balance the strong side S keeps against the weak side W.
int scale_with_one_pawn(const Side &s, const Side &w) {
  int su = s.units(), wu = w.units();
  if (wu == 0) return 10;
  if (wu == 1) {
    if (su == 1) return 3;
    if (s.only(0, 1, 0)) return 7;
    if (s.two_knights()) return w.pawns ? 5 : 3;
    return 10; // two other minors, no piece, or three units and more
  }
  if (wu == 2) {
    if (w.rooks == 0) return su == 2 ? 4 : 10;
    return s.only(0, 1, 0) ? 8 : 10;
  }
  if (w.only(0, 0, 1) && su == 4) return 7;
  if (su == wu) return w.minors() ? 3 : 5;
  return 10;
}

int scale_without_pawns(const Side &s, const Side &w, bool white_strong) {
  int su = s.units(), wu = w.units();
  switch (su) {
  case 0: return 10;
  case 1: return 0;
  case 2:
    if (wu == 0) {
      // Two knights cannot force mate; only the white pair keeps a little
      // when the defender has pawns (the one colour asymmetry of the table).
      if (s.two_knights()) return white_strong && w.pawns ? 3 : 0;
      return 10;
    }
    if (wu == 1) {
      if (s.two_bishops() && w.lone_knight()) return 8;
      if (s.only(0, 1, 0) && w.lone_knight()) return 2;
      return 1;
    }
    return wu == 2 ? 1 : 10;
  case 3:
    if (s.only(3, 0, 0)) {
      if (w.only(2, 0, 0)) return s.bishops() == 2 && w.knights == 2 ? 4 : 2;
      if (w.only(0, 1, 0)) return s.bishops() == 2 ? 7 : 2;
      return wu == 3 ? 2 : 10;
    }
    if (s.only(1, 1, 0)) {
      if (w.only(0, 1, 0)) return 1;
      if (w.two_knights()) return s.bishops() ? 6 : 2;
      if (w.two_bishops()) return 2;
      if (w.knight_bishop()) {
        bool opposite = (s.light && w.dark) || (s.dark && w.light);
        return opposite ? 7 : 2;
      }
      return wu == 3 ? 2 : 10;
    }
    return 10;
  case 4:
    if (s.only(0, 0, 1)) {
      if (w.two_knights()) return 2;
      if (w.knight_bishop()) return 8;
      if (w.two_bishops() || w.only(0, 1, 0)) return 7;
      return wu == 3 || wu == 4 ? 1 : 10;
    }
    if (s.only(0, 2, 0)) {
      if (w.only(2, 0, 0)) return 7;
      if (wu == 3) return 2;
      return wu == 4 ? 1 : 10;
    }
    if (s.only(4, 0, 0)) {
      if (wu == 3 && w.rooks) return 4;
      if (w.only(3, 0, 0)) return 2;
      if (wu == 4) return w.queens ? 8 : 1;
      return 10;
    }
    if (s.only(2, 1, 0)) {
      if (w.only(1, 1, 0)) return 3;
      if (w.only(3, 0, 0)) return 2;
      return wu == 4 ? 2 : 10;
    }
    return 10;
  case 5:
    if (s.only(1, 0, 1)) {
      if (w.only(0, 2, 0)) return s.knights ? 3 : 7;
      if (wu == 4) return 2;
      return wu == 5 ? 1 : 10;
    }
    if (s.only(1, 2, 0)) {
      if (w.only(0, 0, 1)) return s.knights ? 7 : 8;
      if (w.only(0, 2, 0)) return 3;
      if (w.only(2, 1, 0)) return 2;
      if (wu == 5) return 1;
      return w.only(4, 0, 0) ? 1 : 10;
    }
    if (s.only(3, 1, 0)) {
      if (w.only(0, 2, 0)) return 7;
      if (w.only(2, 1, 0)) return 3;
      if (w.only(0, 0, 1)) return 9;
      if (wu == 5) return 2;
      return w.only(4, 0, 0) ? 1 : 10;
    }
    return 10;
  case 6:
    if (s.only(0, 1, 1)) {
      if (w.only(4, 0, 0)) return 2;
      if (w.only(2, 1, 0)) return 6;
      if (w.only(0, 2, 0)) return 3;
      if (w.only(0, 0, 1)) return 10;
      return wu == 5 || wu == 6 ? 1 : 10;
    }
    if (s.only(2, 0, 1)) {
      if (wu == 4 && (w.queens || w.rooks)) return 10;
      if (w.only(4, 0, 0)) return 5;
      if (w.only(1, 2, 0)) return 2;
      if (w.only(3, 1, 0)) return 1;
      if (w.only(1, 0, 1)) return 2;
      return wu == 6 ? 1 : 10;
    }
    if (s.only(4, 1, 0)) {
      if (w.only(1, 2, 0)) return 3;
      if (w.only(3, 1, 0)) return 2;
      if (w.only(1, 0, 1)) return 9;
      if (wu == 6 && !w.queens) return 1;
      if (w.only(0, 1, 1)) return 4;
      if (w.only(2, 0, 1)) return 2;
      return 10;
    }
    if (s.only(2, 2, 0)) {
      if (w.only(3, 1, 0)) return 1;
      if (w.only(1, 2, 0)) return 2;
      if (w.only(1, 0, 1)) return 7;
      return wu == 6 ? 1 : 10;
    }
    return 10;
  default: {
    auto weight = [](const Side &x) { return 3 * x.minors() + 5 * x.rooks + 9 * x.queens; };
    int d = weight(s) - weight(w);
    if (d <= 1) return 1;
    if (d == 2) return 2;
    if (d == 3) return 4;
    return d == 4 ? 7 : 9;
  }
  }
}

int strong_scale(const Side &s, const Side &w, bool white_strong) {
  if (s.pawns >= 2) return 10;
  if (s.pawns == 1) return scale_with_one_pawn(s, w);
  return scale_without_pawns(s, w, white_strong);
}

// ending_scale as a + b * m, m being the larger pawn count; only the pieces
// decide which row applies.
struct EndingScale {
  int base, per_pawn;
};
EndingScale ending_scale_of(const Side &w, const Side &b) {
  if (w.lone_knight() && b.lone_knight()) return {128, 1};
  if (w.only(0, 0, 1) && b.only(0, 0, 1)) return {112, 1};
  if (w.only(0, 1, 0) && b.only(0, 1, 0)) return {96, 2};
  if (w.lone_bishop() && b.lone_bishop()) return w.light == b.light ? EndingScale{120, 2} : EndingScale{48, 4};
  if (w.only(0, 0, 0) && b.only(0, 0, 0)) return {192, -8};
  if (w.only(1, 1, 0) && b.only(1, 1, 0) && w.knights == 0 && b.knights == 0 && w.light != b.light)
    return {112, 1};
  return {128, 0};
}

int endgame_class_of(const Side &w, const Side &b) {
  if (w.only(0, 0, 1) && b.only(0, 0, 1)) return QUEENS_ONLY;
  if (w.only(0, 1, 0) && b.only(0, 1, 0)) return ROOKS_ONLY;
  if (w.lone_bishop() && b.lone_bishop()) return w.light == b.light ? SAME_BISHOPS : OPPOSITE_BISHOPS;
  if (w.lone_knight() && b.lone_knight()) return KNIGHTS_ONLY;
  if ((w.lone_bishop() && b.lone_knight()) || (w.lone_knight() && b.lone_bishop())) return BISHOP_VS_KNIGHT;
  if (w.pawns + b.pawns == 1 && !w.has_pieces() && b.knights == 0 && b.bishops() == 0 && b.queens == 0)
    return SINGLE_PAWN;
  return NO_ENDGAME_CLASS;
}

uint8_t flags_of(const Side &w, const Side &b) {
  int f = (b.has_pieces() ? BLACK_HAS_PIECES : 0) | (w.has_pieces() ? WHITE_HAS_PIECES : 0);
  // A lone minor with few pawns on the board does not count as a piece for
  // the searches' null-move and pruning tests.
  if (w.pawns <= 4 && b.pawns <= 4) {
    if (b.lone_minor()) f &= ~BLACK_HAS_PIECES;
    if (w.lone_minor()) f &= ~WHITE_HAS_PIECES;
  }
  f |= endgame_class_of(w, b) << ENDGAME_CLASS_SHIFT;
  if (w.lone_minor()) f |= WHITE_LONE_MINOR;
  if (b.lone_minor()) f |= BLACK_LONE_MINOR;
  auto bishop_knight = [](const Side &x) { return x.only(2, 0, 0) && x.knights == 1 && x.pawns == 0; };
  auto bare = [](const Side &x) { return x.only(0, 0, 0) && x.pawns == 0; };
  if ((bishop_knight(w) && bare(b)) || (bishop_knight(b) && bare(w))) f |= BISHOP_KNIGHT_MATE;
  return static_cast<uint8_t>(f);
}

// Decodes the piece digits (all but the two pawn digits) of an index.
void decode_pieces(int index, Side &w, Side &b) {
  w.queens = index % 2; index /= 2;
  b.queens = index % 2; index /= 2;
  w.rooks = index % 3; index /= 3;
  b.rooks = index % 3; index /= 3;
  w.light = index % 2; index /= 2;
  w.dark = index % 2; index /= 2;
  b.light = index % 2; index /= 2;
  b.dark = index % 2; index /= 2;
  w.knights = index % 3; index /= 3;
  b.knights = index % 3;
}

constexpr int PIECE_COMBINATIONS = 5184; // weight of the white-pawn digit

} // namespace

// The entry of one index, straight from the rules.
MaterialEntry material_entry_from_rules(int index) {
  Side w{}, b{};
  decode_pieces(index % PIECE_COMBINATIONS, w, b);
  w.pawns = index / PIECE_COMBINATIONS % 9;
  b.pawns = index / PIECE_COMBINATIONS / 9;
  Lanes lanes = piece_lanes(w, b);
  add(lanes, PAWN_LANE, w.pawns - b.pawns);
  add(lanes, KNIGHT_PAWNS_LANE, (w.pawns - 5) * w.knights - (b.pawns - 5) * b.knights);
  add(lanes, ROOK_PAWNS_LANE, (w.pawns - 5) * w.rooks - (b.pawns - 5) * b.rooks);
  int g = blend(lanes, phase_of(w, b));
  // A balance of exactly 0 counts as black being the strong side.
  bool white_strong = g > 0;
  int f = white_strong ? strong_scale(w, b, true) : strong_scale(b, w, false);
  EndingScale es = ending_scale_of(w, b);
  int m = std::max(w.pawns, b.pawns);
  return {static_cast<int16_t>(g * f / 10), static_cast<uint8_t>(es.base + es.per_pawn * m), flags_of(w, b)};
}

namespace {

// What the rules need of one combination of pieces, so that the 81 pawn
// combinations sharing it cost a few multiplications each. The pawns enter
// the rules only through the cases kept here: the strong side's pawn count
// (0, 1, more) and whether the weak side has any; for the flags, the five
// pawn situations of flag_case.
struct PieceCombination {
  // 16 x the blended balance is base + per_pawn_diff x (white pawns - black
  // pawns) + knight_pawns x (the knight-with-pawns multiplier) + rook_pawns x
  // (the rook-with-pawns multiplier): blending is linear in the lanes.
  int base, per_pawn_diff, knight_pawns, rook_pawns;
  int knights[2], rooks[2]; // [white, black]
  uint8_t scale_tenths[2][3][2]; // [white strong][strong side's pawns 0/1/more][weak side has pawns]
  uint8_t flags[5];              // by flag_case
  EndingScale ending;
};

// Blend weights over the four lanes, in sixteenths (the /8 cases doubled:
// 2X / 16 truncates like X / 8).
void blend_weights(int c, int k[4]) {
  k[0] = k[1] = k[2] = k[3] = 0;
  if (c < 8) k[2] = 2 * c, k[3] = 2 * (8 - c);
  else if (c < 24) k[2] = 24 - c, k[1] = c - 8;
  else k[1] = 2 * (32 - c), k[0] = 2 * (c - 24);
}

int dot(const int k[4], const Lanes &l) { return k[0] * l.v[0] + k[1] * l.v[1] + k[2] * l.v[2] + k[3] * l.v[3]; }

// 0: no pawns; 1: one white pawn only; 2: one black pawn only; 3: both
// sides at most 4 pawns; 4: some side more than 4.
int flag_case(int white_pawns, int black_pawns) {
  if (white_pawns + black_pawns == 0) return 0;
  if (white_pawns + black_pawns == 1) return white_pawns ? 1 : 2;
  return white_pawns <= 4 && black_pawns <= 4 ? 3 : 4;
}

PieceCombination describe(int pieces) {
  PieceCombination c{};
  Side w{}, b{};
  decode_pieces(pieces, w, b);
  int weights[4];
  blend_weights(phase_of(w, b), weights);
  c.base = dot(weights, piece_lanes(w, b));
  c.per_pawn_diff = dot(weights, PAWN_LANE);
  c.knight_pawns = dot(weights, KNIGHT_PAWNS_LANE);
  c.rook_pawns = dot(weights, ROOK_PAWNS_LANE);
  c.knights[0] = w.knights, c.knights[1] = b.knights;
  c.rooks[0] = w.rooks, c.rooks[1] = b.rooks;
  for (int strong_pawns = 0; strong_pawns < 2; ++strong_pawns)
    for (int weak_pawns = 0; weak_pawns < 2; ++weak_pawns) {
      w.pawns = strong_pawns, b.pawns = weak_pawns;
      c.scale_tenths[1][strong_pawns][weak_pawns] = static_cast<uint8_t>(strong_scale(w, b, true));
      w.pawns = weak_pawns, b.pawns = strong_pawns;
      c.scale_tenths[0][strong_pawns][weak_pawns] = static_cast<uint8_t>(strong_scale(b, w, false));
      c.scale_tenths[1][2][weak_pawns] = c.scale_tenths[0][2][weak_pawns] = 10; // two pawns or more
    }
  static constexpr int example_pawns[5][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {5, 0}};
  for (int k = 0; k < 5; ++k) {
    w.pawns = example_pawns[k][0], b.pawns = example_pawns[k][1];
    c.flags[k] = flags_of(w, b);
  }
  c.ending = ending_scale_of(w, b);
  return c;
}

} // namespace

void init_material_table() {
  static PieceCombination combos[PIECE_COMBINATIONS];
  for (int p = 0; p < PIECE_COMBINATIONS; ++p) combos[p] = describe(p);
  MaterialEntry *out = material_table;
  for (int bp = 0; bp <= 8; ++bp)
    for (int wp = 0; wp <= 8; ++wp) {
      const int fcase = flag_case(wp, bp);
      const int m = std::max(wp, bp);
      for (int p = 0; p < PIECE_COMBINATIONS; ++p) {
        const PieceCombination &c = combos[p];
        const int g = (c.base + c.per_pawn_diff * (wp - bp) +
                       c.knight_pawns * ((wp - 5) * c.knights[0] - (bp - 5) * c.knights[1]) +
                       c.rook_pawns * ((wp - 5) * c.rooks[0] - (bp - 5) * c.rooks[1])) /
                      16;
        const bool white_strong = g > 0;
        const int strong_pawns = white_strong ? wp : bp, weak_pawns = white_strong ? bp : wp;
        const int f = c.scale_tenths[white_strong][std::min(strong_pawns, 2)][weak_pawns > 0];
        *out++ = {static_cast<int16_t>(g * f / 10), static_cast<uint8_t>(c.ending.base + c.ending.per_pawn * m),
                  c.flags[fcase]};
      }
    }
}

int fallback_material(Position &w) {
  auto count = [&w](PieceCode p) { return popcount(w.piece_bb[p]); };
  auto minors = [&](PieceCode base) {
    return count(base + W_KNIGHT) + count(base + W_LIGHT_BISHOP) + count(base + W_DARK_BISHOP);
  };
  int v = 325 * (3 * count(W_QUEEN) + minors(0) - 3 * count(B_QUEEN) - minors(8)) +
          100 * (5 * count(W_ROOK) + count(W_PAWN) - 5 * count(B_ROOK) - count(B_PAWN));
  if (w.piece_bb[W_LIGHT_BISHOP] && w.piece_bb[W_DARK_BISHOP]) v += 50;
  if (w.piece_bb[B_LIGHT_BISHOP] && w.piece_bb[B_DARK_BISHOP]) v -= 50;
  return v;
}

MaterialInfo material_lookup(Position &w) {
  uint32_t material = w.cur_ply->material;
  if (material & MATERIAL_OUT_OF_TABLE) {
    // The index digits have overflowed; they are right again only once
    // every count fits its radix. Until then the index may point past the
    // table, so it is not read at all.
    static constexpr struct {
      PieceCode piece;
      int limit;
    } radix[] = {{W_QUEEN, 2},        {B_QUEEN, 2},        {W_ROOK, 3},        {B_ROOK, 3},
                 {W_LIGHT_BISHOP, 2}, {B_LIGHT_BISHOP, 2}, {W_DARK_BISHOP, 2}, {B_DARK_BISHOP, 2},
                 {W_KNIGHT, 3},       {B_KNIGHT, 3},       {W_PAWN, 9},        {B_PAWN, 9}};
    bool fits = true;
    for (const auto &r : radix)
      if (popcount(w.piece_bb[r.piece]) >= r.limit) {
        fits = false;
        break;
      }
    if (!fits) {
      auto has_pieces = [&w](PieceCode base) {
        return (w.piece_bb[base] & ~w.piece_bb[base + W_PAWN] & ~w.piece_bb[base + W_KING]) != 0;
      };
      w.cur_ply->material_flags = (has_pieces(0) ? WHITE_HAS_PIECES : 0) | (has_pieces(8) ? BLACK_HAS_PIECES : 0);
      return {fallback_material(w), 128};
    }
    material &= ~MATERIAL_OUT_OF_TABLE;
    w.cur_ply->material = material;
  }
  const MaterialEntry &entry = material_table[material_index(material)];
  w.cur_ply->material_flags = entry.flags;
  return {entry.value, entry.scale};
}

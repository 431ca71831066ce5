// Piece-square tables, computed at start-up from short value lists by file,
// rank and distance from the two long diagonals. Every list is symmetric
// between the a- and h-side, so every row is left-right symmetric.
#include "eval/eval.h"

namespace {

using List = int[8];

// Pawns
constexpr List PF = {-20, -8, -2, 5, 5, -2, -8, -20};
constexpr List PR = {0, -3, -2, -1, 1, 2, 3, 0};
constexpr List EF = {-4, -6, -8, -10, -10, -8, -6, -4};
constexpr List ER = {0, -3, -3, -2, -1, 0, 2, 0};
// Knights
constexpr List NF = {-26, -10, 1, 5, 5, 1, -10, -26};
constexpr List NR = {-32, -10, 6, 15, 21, 19, 10, -11};
constexpr List ND = {2, 1, 0, -1, -2, -4, -7, -10};
constexpr List NF2 = {-4, -1, 2, 4, 4, 2, -1, -4};
constexpr List NR2 = {-10, -5, -2, 1, 3, 5, 2, -3};
// King
constexpr List KF = {40, 45, 15, -5, -5, 15, 45, 40};
constexpr List KR = {4, 1, -2, -5, -10, -15, -25, -35};
constexpr List KD = {2, 0, -2, -5, -8, -12, -20, -30};
constexpr List KF2 = {-15, 0, 10, 15, 15, 10, 0, -15};
constexpr List KR2 = {-30, -5, 0, 5, 10, 5, 0, -10};
// Bishops
constexpr List BD = {10, 5, 1, -3, -5, -7, -8, -12};
constexpr List BR = {-5, 0, 0, 0, 0, 0, 0, 0};
constexpr List BD2 = {3, 2, 0, 0, -2, -2, -3, -3};
// Rooks
constexpr List RF = {-4, 0, 4, 8, 8, 4, 0, -4};
constexpr List RR = {0, 0, 0, 0, 1, 1, 1, -2};
// Queens
constexpr List QD = {3, 2, 1, 0, -2, -4, -7, -10};
constexpr List QG = {-2, 0, 1, 2, 2, 1, 0, -2};
constexpr List QD2 = {1, 0, -1, -3, -4, -6, -8, -12};

struct Pair {
  int opening, endgame;
};

Pair white_value(PieceCode code, Square s) {
  const int f = file_of(s), r = rank_of(s);
  const int d1 = f + r - 7 < 0 ? 7 - f - r : f + r - 7; // from the a8-h1 diagonal
  const int d2 = f - r < 0 ? r - f : f - r;             // from the a1-h8 diagonal
  switch (code) {
  case W_PAWN:
    if (r == 0 || r == 7) return {0, 0};
    return {PF[f] + PR[r], EF[f] + ER[r]};
  case W_KNIGHT: {
    // A knight in a far corner is nearly trapped: worse than the formula says.
    const int opening = (s == A8 || s == H8) ? -120 : NF[f] + NR[r];
    return {opening, ND[d1] + ND[d2] + NF2[f] + NR2[r]};
  }
  case W_KING:
    return {KF[f] + KR[r], KD[d1] + KD[d2] + KF2[f] + KR2[r]};
  case W_LIGHT_BISHOP:
  case W_DARK_BISHOP:
    return {BD[d1] + BD[d2] + BR[r], BD2[d1] + BD2[d2]};
  case W_ROOK:
    return {RF[f], RR[r]};
  case W_QUEEN:
    return {QD[d1] + QD[d2] + QG[f] + QG[r] - (r == 0 ? 5 : 0), QD2[d1] + QD2[d2] + QG[f] + QG[r]};
  default:
    return {0, 0};
  }
}

} // namespace

void init_pst() {
  for (auto &row : pst_table)
    for (auto &v : row) v = 0;
  for (PieceCode code = W_PAWN; code <= W_QUEEN; ++code) {
    for (Square s = 0; s < 64; ++s) {
      const Pair v = white_value(code, s);
      pst_table[code][s] = pack(v.opening, v.endgame);
      // The black piece on the mirrored square is worth the same to black.
      pst_table[code + 8][63 - s] = pack(-v.opening, -v.endgame);
    }
  }
}

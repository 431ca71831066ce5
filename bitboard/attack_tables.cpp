// The start-up tables of bitboard.h: slider attacks by line occupancy, line
// kinds between squares, and the check-evasion geometry. Rays are walked
// only here; during play every slider attack is a lookup.
#include "bitboard/bitboard.h"

#include <utility>

int32_t line_shift[4][64];
Bitboard line_attacks[4][64][64];
uint8_t line_type[64][64];
Bitboard evasion_target[64][64];
Bitboard king_evasion[64][64];

namespace {

constexpr const SquareBytes *layout_pos[4] = {&rot45_pos, &rot315_pos, nullptr, &rot90_pos};

int layout_position(int t, Square s) { return t == LINE_RANK ? s : (*layout_pos[t])[s]; }

// One step along the line of kind t, in its increasing-file direction
// (increasing rank for files).
constexpr int LINE_STEP[4][2] = {{1, -1}, {1, 1}, {1, 0}, {0, 1}};

// The squares of the line of kind t through s, in layout order.
int line_squares(int t, Square s, Square out[8]) {
  int df = LINE_STEP[t][0], dr = LINE_STEP[t][1];
  int f = file_of(s), r = rank_of(s);
  while (f - df >= 0 && f - df < 8 && r - dr >= 0 && r - dr < 8) f -= df, r -= dr;
  int n = 0;
  for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr) out[n++] = make_square(f, r);
  // The file layout runs from rank 8 down, the opposite of the step.
  if (t == LINE_FILE)
    for (int i = 0; i < n / 2; ++i) std::swap(out[i], out[n - 1 - i]);
  return n;
}

void init_lines() {
  for (int t = 0; t < 4; ++t) {
    for (Square s = 0; s < 64; ++s) {
      Square sq[8];
      int n = line_squares(t, s, sq), at = 0;
      while (sq[at] != s) ++at;
      line_shift[t][s] = layout_position(t, sq[0]) + 1;
      // Index bit k is the (k+1)-th square of the line; the two end squares
      // never block anything, and bits past the inner squares are ignored.
      for (int i = 0; i < 64; ++i) {
        Bitboard b = 0;
        for (int dir = -1; dir <= 1; dir += 2)
          for (int m = at + dir; m >= 0 && m < n; m += dir) {
            b |= square_bit[sq[m]];
            if (m >= 1 && m <= n - 2 && (i >> (m - 1) & 1)) break;
          }
        line_attacks[t][s][i] = b;
      }
    }
  }
}

int shared_line(Square a, Square b) {
  if (a == b) return LINE_NONE;
  int df = file_of(b) - file_of(a), dr = rank_of(b) - rank_of(a);
  if (dr == 0) return LINE_RANK;
  if (df == 0) return LINE_FILE;
  if (df == dr) return LINE_DIAG;
  if (df == -dr) return LINE_ANTIDIAG;
  return LINE_NONE;
}

void init_check_tables() {
  for (Square k = 0; k < 64; ++k)
    for (Square c = 0; c < 64; ++c) {
      int t = shared_line(k, c);
      line_type[k][c] = static_cast<uint8_t>(t);
      Bitboard target = square_bit[c];
      Bitboard flee = k == c ? 0 : king_attacks[k];
      if (t != LINE_NONE) {
        int df = (file_of(k) > file_of(c)) - (file_of(k) < file_of(c));
        int dr = (rank_of(k) > rank_of(c)) - (rank_of(k) < rank_of(c));
        for (Square s = c + 8 * dr + df; s != k; s += 8 * dr + df) target |= square_bit[s];
        Square sq[8];
        int n = line_squares(t, k, sq);
        Bitboard whole_line = 0;
        for (int i = 0; i < n; ++i) whole_line |= square_bit[sq[i]];
        flee = (flee & ~whole_line) | (king_attacks[k] & square_bit[c]);
      }
      evasion_target[k][c] = target;
      king_evasion[k][c] = flee;
    }
}

} // namespace

void init_attack_tables() {
  init_lines();
  init_check_tables();
}

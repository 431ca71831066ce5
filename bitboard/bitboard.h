// Bitboard primitives and every geometric table: slider attacks through
// rotated occupancies, piece moves, check geometry and pawn-structure masks.
// Small tables are built at compile time; the line and check tables are
// filled once by init_attack_tables and are read-only after.
#pragma once

#include "bitboard/types.h"

#include <array>
#include <bit>
#include <cstdint>

// ---- Primitives -----------------------------------------------------------
constexpr int popcount(Bitboard b) { return std::popcount(b); }
// Callers guarantee a non-empty set.
constexpr Square lowest_square(Bitboard b) { return std::countr_zero(b); }
constexpr Square highest_square(Bitboard b) { return 63 - std::countl_zero(b); }
constexpr void clear_lowest(Bitboard &b) { b &= b - 1; }
// A right shift that yields 0 for counts of 64 or more (the language's own
// shift is undefined there, and one-square lines shift by 64).
constexpr Bitboard shift_right(Bitboard b, int n) { return n >= 64 ? 0 : b >> n; }

constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ull;

// ---- Ranks, files and distances -------------------------------------------
constexpr Bitboard RANK_1 = 0x00000000000000FFull;
constexpr Bitboard RANK_2 = RANK_1 << 8;
constexpr Bitboard RANK_3 = RANK_1 << 16;
constexpr Bitboard RANK_4 = RANK_1 << 24;
constexpr Bitboard RANK_5 = RANK_1 << 32;
constexpr Bitboard RANK_6 = RANK_1 << 40;
constexpr Bitboard RANK_7 = RANK_1 << 48;
constexpr Bitboard RANK_8 = RANK_1 << 56;
constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_B = FILE_A << 1;
constexpr Bitboard FILE_C = FILE_A << 2;
constexpr Bitboard FILE_D = FILE_A << 3;
constexpr Bitboard FILE_E = FILE_A << 4;
constexpr Bitboard FILE_F = FILE_A << 5;
constexpr Bitboard FILE_G = FILE_A << 6;
constexpr Bitboard FILE_H = FILE_A << 7;
inline constexpr std::array<Bitboard, 8> rank_mask = {RANK_1, RANK_2, RANK_3, RANK_4,
                                                      RANK_5, RANK_6, RANK_7, RANK_8};
inline constexpr std::array<Bitboard, 8> file_mask = {FILE_A, FILE_B, FILE_C, FILE_D,
                                                      FILE_E, FILE_F, FILE_G, FILE_H};

// King distance: the larger of the file and rank differences.
constexpr int square_distance(Square a, Square b) {
  int df = file_of(a) - file_of(b), dr = rank_of(a) - rank_of(b);
  df = df < 0 ? -df : df;
  dr = dr < 0 ? -dr : dr;
  return df > dr ? df : dr;
}

// ---- Line kinds and rotated layouts ---------------------------------------
// The values 0-3 are the plane numbers of line_shift and line_attacks.
enum LineType : uint8_t {
  LINE_ANTIDIAG = 0, // file + rank constant (a8-h1 direction)
  LINE_DIAG = 1,     // file - rank constant (a1-h8 direction)
  LINE_RANK = 2,
  LINE_FILE = 3,
  LINE_NONE = 37, // only in line_type: equal squares or no shared line
};

// Where each square sits in the layout of each line kind. In every layout
// the squares of one line are consecutive bits, so six inner bits of the
// line can index that square's attack table.
using SquareBytes = std::array<uint8_t, 64>;
using SquareSets = std::array<Bitboard, 64>;

// Files one after another, a-file first, each from rank 8 down to rank 1.
inline constexpr SquareBytes rot90_pos = [] {
  SquareBytes t{};
  for (int s = 0; s < 64; ++s) t[s] = static_cast<uint8_t>(8 * file_of(s) + 7 - rank_of(s));
  return t;
}();
// Anti-diagonals d = file + rank from d = 0 (a1) to 14 (h8), each in
// increasing file order.
inline constexpr SquareBytes rot45_pos = [] {
  SquareBytes t{};
  for (int s = 0; s < 64; ++s) {
    int f = file_of(s), d = f + rank_of(s);
    t[s] = static_cast<uint8_t>(d <= 7 ? d * (d + 1) / 2 + f : 64 - (15 - d) * (16 - d) / 2 + (f - (d - 7)));
  }
  return t;
}();
// Diagonals e = file - rank from e = 7 (h1) down to -7 (a8), each in
// increasing file order.
inline constexpr SquareBytes rot315_pos = [] {
  SquareBytes t{};
  for (int s = 0; s < 64; ++s) {
    int f = file_of(s), e = f - rank_of(s), before = 0;
    for (int e2 = 7; e2 > e; --e2) before += 8 - (e2 < 0 ? -e2 : e2);
    t[s] = static_cast<uint8_t>(before + f - (e > 0 ? e : 0));
  }
  return t;
}();

// ---- Single-square sets ---------------------------------------------------
// Hot code reads single-square sets from these tables rather than shifting.
namespace bitboard_detail {
constexpr SquareSets bits_at(const SquareBytes &pos) {
  SquareSets t{};
  for (int s = 0; s < 64; ++s) t[s] = Bitboard{1} << pos[s];
  return t;
}
constexpr SquareSets complement(const SquareSets &in) {
  SquareSets t{};
  for (int s = 0; s < 64; ++s) t[s] = ~in[s];
  return t;
}
constexpr SquareBytes identity_pos() {
  SquareBytes t{};
  for (int s = 0; s < 64; ++s) t[s] = static_cast<uint8_t>(s);
  return t;
}
// The set of squares reached by the given (file, rank) steps from s,
// stopping at the board edge; `slide` repeats each step.
constexpr Bitboard steps_from(Square s, const int (*steps)[2], int n, bool slide) {
  Bitboard b = 0;
  for (int i = 0; i < n; ++i) {
    int f = file_of(s) + steps[i][0], r = rank_of(s) + steps[i][1];
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
      b |= Bitboard{1} << make_square(f, r);
      if (!slide) break;
      f += steps[i][0];
      r += steps[i][1];
    }
  }
  return b;
}
inline constexpr int KNIGHT_STEPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
inline constexpr int KING_STEPS[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
inline constexpr int ROOK_STEPS[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
inline constexpr int BISHOP_STEPS[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
inline constexpr int WHITE_PAWN_STEPS[2][2] = {{-1, 1}, {1, 1}};
inline constexpr int BLACK_PAWN_STEPS[2][2] = {{-1, -1}, {1, -1}};
inline constexpr int EAST_DIAGONAL_STEPS[2][2] = {{1, 1}, {1, -1}};
inline constexpr int WEST_DIAGONAL_STEPS[2][2] = {{-1, 1}, {-1, -1}};
template <typename F> constexpr SquareSets per_square(F f) {
  SquareSets t{};
  for (int s = 0; s < 64; ++s) t[s] = f(s);
  return t;
}
template <typename F> constexpr std::array<Bitboard, 8> per_line(F f) {
  std::array<Bitboard, 8> t{};
  for (int i = 0; i < 8; ++i) t[i] = f(i);
  return t;
}
} // namespace bitboard_detail

inline constexpr SquareSets square_bit = bitboard_detail::bits_at(bitboard_detail::identity_pos());
inline constexpr SquareSets square_clear = bitboard_detail::complement(square_bit);
inline constexpr SquareSets rot90_bit = bitboard_detail::bits_at(rot90_pos);
inline constexpr SquareSets rot90_clear = bitboard_detail::complement(rot90_bit);
inline constexpr SquareSets rot45_bit = bitboard_detail::bits_at(rot45_pos);
inline constexpr SquareSets rot45_clear = bitboard_detail::complement(rot45_bit);
inline constexpr SquareSets rot315_bit = bitboard_detail::bits_at(rot315_pos);
inline constexpr SquareSets rot315_clear = bitboard_detail::complement(rot315_bit);

// ---- Piece move tables (empty board, never including s) -------------------
inline constexpr SquareSets knight_attacks = bitboard_detail::per_square(
    [](Square s) { return bitboard_detail::steps_from(s, bitboard_detail::KNIGHT_STEPS, 8, false); });
inline constexpr SquareSets king_attacks = bitboard_detail::per_square(
    [](Square s) { return bitboard_detail::steps_from(s, bitboard_detail::KING_STEPS, 8, false); });
// Also the squares from which a black pawn attacks s.
inline constexpr SquareSets white_pawn_attacks = bitboard_detail::per_square(
    [](Square s) { return bitboard_detail::steps_from(s, bitboard_detail::WHITE_PAWN_STEPS, 2, false); });
// Also the squares from which a white pawn attacks s.
inline constexpr SquareSets black_pawn_attacks = bitboard_detail::per_square(
    [](Square s) { return bitboard_detail::steps_from(s, bitboard_detail::BLACK_PAWN_STEPS, 2, false); });
inline constexpr SquareSets rook_lines = bitboard_detail::per_square(
    [](Square s) { return bitboard_detail::steps_from(s, bitboard_detail::ROOK_STEPS, 4, true); });
inline constexpr SquareSets bishop_lines = bitboard_detail::per_square(
    [](Square s) { return bitboard_detail::steps_from(s, bitboard_detail::BISHOP_STEPS, 4, true); });
// Complements, so they contain s itself.
inline constexpr SquareSets off_rook_lines = bitboard_detail::complement(rook_lines);
inline constexpr SquareSets off_bishop_lines = bitboard_detail::complement(bishop_lines);

// ---- File, rank and pawn-structure masks ----------------------------------
// [8] tables are indexed by file or rank (0-7), [64] tables by square.
inline constexpr std::array<Bitboard, 8> adjacent_files = bitboard_detail::per_line(
    [](int f) { return (f > 0 ? file_mask[f - 1] : 0) | (f < 7 ? file_mask[f + 1] : 0); });
inline constexpr std::array<Bitboard, 8> files_east = bitboard_detail::per_line([](int f) {
  Bitboard b = 0;
  for (int g = f + 1; g < 8; ++g) b |= file_mask[g];
  return b;
});
inline constexpr std::array<Bitboard, 8> files_west = bitboard_detail::per_line([](int f) {
  Bitboard b = 0;
  for (int g = 0; g < f; ++g) b |= file_mask[g];
  return b;
});
inline constexpr std::array<Bitboard, 8> ranks_below = bitboard_detail::per_line([](int r) {
  Bitboard b = 0;
  for (int q = 0; q < r; ++q) b |= rank_mask[q];
  return b;
});
inline constexpr std::array<Bitboard, 8> ranks_above = bitboard_detail::per_line([](int r) {
  Bitboard b = 0;
  for (int q = r + 1; q < 8; ++q) b |= rank_mask[q];
  return b;
});
inline constexpr std::array<Bitboard, 8> ranks_from =
    bitboard_detail::per_line([](int r) { return rank_mask[r] | ranks_above[r]; });
inline constexpr std::array<Bitboard, 8> ranks_upto =
    bitboard_detail::per_line([](int r) { return rank_mask[r] | ranks_below[r]; });

inline constexpr SquareSets file_others =
    bitboard_detail::per_square([](Square s) { return file_mask[file_of(s)] & ~square_bit[s]; });
inline constexpr SquareSets ray_north =
    bitboard_detail::per_square([](Square s) { return file_mask[file_of(s)] & ranks_above[rank_of(s)]; });
inline constexpr SquareSets ray_south =
    bitboard_detail::per_square([](Square s) { return file_mask[file_of(s)] & ranks_below[rank_of(s)]; });
inline constexpr SquareSets white_passed_mask = bitboard_detail::per_square([](Square s) {
  return (file_mask[file_of(s)] | adjacent_files[file_of(s)]) & ranks_above[rank_of(s)];
});
inline constexpr SquareSets black_passed_mask = bitboard_detail::per_square([](Square s) {
  return (file_mask[file_of(s)] | adjacent_files[file_of(s)]) & ranks_below[rank_of(s)];
});
inline constexpr SquareSets white_support_mask =
    bitboard_detail::per_square([](Square s) { return adjacent_files[file_of(s)] & ranks_upto[rank_of(s)]; });
inline constexpr SquareSets black_support_mask =
    bitboard_detail::per_square([](Square s) { return adjacent_files[file_of(s)] & ranks_from[rank_of(s)]; });
inline constexpr SquareSets adjacent_files_near = bitboard_detail::per_square([](Square s) {
  Bitboard near = 0;
  for (int r = rank_of(s) - 2; r <= rank_of(s) + 2; ++r)
    if (r >= 0 && r < 8) near |= rank_mask[r];
  return adjacent_files[file_of(s)] & near;
});
inline constexpr SquareSets two_files_west =
    bitboard_detail::per_square([](Square s) { return file_of(s) >= 2 ? square_bit[s - 2] : Bitboard{0}; });
// The two diagonal rays from s that point towards the middle of the board.
inline constexpr SquareSets flank_diagonals = bitboard_detail::per_square([](Square s) {
  return bitboard_detail::steps_from(
      s, file_of(s) <= 3 ? bitboard_detail::EAST_DIAGONAL_STEPS : bitboard_detail::WEST_DIAGONAL_STEPS, 2, true);
});

// King shelter zones. A king on the a- or h-file is sheltered by the one
// neighbouring file only; elsewhere by its own file and both neighbours.
namespace bitboard_detail {
constexpr Bitboard shelter_files(Square k) {
  int f = file_of(k);
  if (f == 0) return FILE_B;
  if (f == 7) return FILE_G;
  return file_mask[f] | adjacent_files[f];
}
} // namespace bitboard_detail
inline constexpr SquareSets white_shelter_zone = bitboard_detail::per_square([](Square k) {
  int r = rank_of(k);
  Bitboard ranks = r <= 2 ? RANK_1 | RANK_2 : r == 3 ? RANK_2 : 0;
  return bitboard_detail::shelter_files(k) & ranks;
});
inline constexpr SquareSets black_shelter_zone = bitboard_detail::per_square([](Square k) {
  int r = rank_of(k);
  Bitboard ranks = r >= 5 ? RANK_7 | RANK_8 : r == 4 ? RANK_7 : 0;
  return bitboard_detail::shelter_files(k) & ranks;
});

// Pawn races: for a pawn on s, the king squares from which the defender
// cannot catch it. A pawn on its start rank counts as if it had already
// made its double step.
namespace bitboard_detail {
template <Colour Us> constexpr SquareSets race_table(int spare_tempo) {
  SquareSets t{};
  for (int s = 0; s < 64; ++s) {
    int r = relative_rank<Us>(s);
    int pawn_steps = 7 - (r == 1 ? 2 : r);
    Square target = make_square(file_of(s), Us == WHITE ? 7 : 0);
    for (int k = 0; k < 64; ++k)
      if (pawn_steps < square_distance(k, target) - spare_tempo) t[s] |= Bitboard{1} << k;
  }
  return t;
}
} // namespace bitboard_detail
// Suffix _to_move: the pawn's side moves first; _waiting: the defender does.
inline constexpr SquareSets white_race_to_move = bitboard_detail::race_table<WHITE>(0);
inline constexpr SquareSets white_race_waiting = bitboard_detail::race_table<WHITE>(1);
inline constexpr SquareSets black_race_to_move = bitboard_detail::race_table<BLACK>(0);
inline constexpr SquareSets black_race_waiting = bitboard_detail::race_table<BLACK>(1);

// ---- Tables filled at start-up --------------------------------------------
// line_shift[t][s]: 1 + the layout position of the first square of the line
// of kind t through s (64 for the one-square lines h8 and a8).
extern int32_t line_shift[4][64];
// line_attacks[t][s][i]: squares reached from s along its line of kind t,
// each direction stopping at the first square occupied according to i.
extern Bitboard line_attacks[4][64][64];
// line_type[a][b]: the LineType of the line a and b share, or LINE_NONE.
extern uint8_t line_type[64][64];
// [king square][checker square]: the squares on which a non-king piece
// meets a single check (block or capture).
extern Bitboard evasion_target[64][64];
// [king square][checker square]: king moves not still covered by a checker
// on that line (including the square behind the king).
extern Bitboard king_evasion[64][64];

// Builds every start-up table of this header.
void init_attack_tables();

// ---- Slider attacks through the rotated occupancies -----------------------
// A board's four occupancy layouts; the position is built on them.
struct Occupancies {
  Bitboard occupied;
  Bitboard occupied_rot90;
  Bitboard occupied_rot45;
  Bitboard occupied_rot315;
};

// Layout of each line kind, indexed by LineType.
inline constexpr Bitboard Occupancies::*const line_occupancy[4] = {
    &Occupancies::occupied_rot45, &Occupancies::occupied_rot315, &Occupancies::occupied, &Occupancies::occupied_rot90};

// Six inner occupancy bits of the line of kind t through s. The shift is 1
// to 64; splitting it keeps the count of 64 (one-square lines) defined.
inline int line_index(const Occupancies &o, int t, Square s) {
  return static_cast<int>(((o.*line_occupancy[t] >> (line_shift[t][s] - 1)) >> 1) & 63);
}
inline Bitboard line_attacks_from(const Occupancies &o, int t, Square s) {
  return line_attacks[t][s][line_index(o, t, s)];
}
inline Bitboard rook_attacks(const Occupancies &o, Square s) {
  return line_attacks_from(o, LINE_RANK, s) | line_attacks_from(o, LINE_FILE, s);
}
inline Bitboard bishop_attacks(const Occupancies &o, Square s) {
  return line_attacks_from(o, LINE_DIAG, s) | line_attacks_from(o, LINE_ANTIDIAG, s);
}
inline Bitboard queen_attacks(const Occupancies &o, Square s) { return rook_attacks(o, s) | bishop_attacks(o, s); }

// Squares attacked by the pawns `p` of colour Us.
template <Colour Us> constexpr Bitboard pawn_attack_set(Bitboard p) {
  if constexpr (Us == WHITE) return ((p & ~FILE_A) << 7) | ((p & ~FILE_H) << 9);
  else return ((p & ~FILE_A) >> 9) | ((p & ~FILE_H) >> 7);
}

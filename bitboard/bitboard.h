// Bitboard primitives and every geometric table: slider attacks through
// rotated occupancies, piece moves, check geometry and pawn-structure masks.
// All tables are filled once by init_attack_tables and read-only after.
#pragma once

#include "board/types.h"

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

// A board of kings and pawns only, for the pawn-structure and pawn-ending
// tests: the piece sets, side sets and king squares, with ply record 1 as the
// current record. Each test fills in the record fields it reads.
#pragma once

#include "board/board.h"

inline void place_kings_and_pawns(Bitboard white_pawns, Bitboard black_pawns, Square wk, Square bk) {
  for (Bitboard &b : piece_bb) b = 0;
  piece_bb[W_PAWN] = white_pawns;
  piece_bb[B_PAWN] = black_pawns;
  piece_bb[W_KING] = Bitboard{1} << wk;
  piece_bb[B_KING] = Bitboard{1} << bk;
  piece_bb[WHITE_PIECES] = white_pawns | piece_bb[W_KING];
  piece_bb[BLACK_PIECES] = black_pawns | piece_bb[B_KING];
  white_king_square = static_cast<uint8_t>(wk);
  black_king_square = static_cast<uint8_t>(bk);
  cur_ply = &ply_stack[1];
}

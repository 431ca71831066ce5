// A board of kings and pawns only, for the pawn-structure and pawn-ending
// tests: the piece sets, side sets and king squares, with ply record 1 as the
// current record. Each test fills in the record fields it reads.
#pragma once

#include "board/board.h"
#include "tests/test_support.h"

inline void place_kings_and_pawns(Bitboard white_pawns, Bitboard black_pawns, Square wk, Square bk) {
  for (Bitboard &b : w.piece_bb) b = 0;
  w.piece_bb[W_PAWN] = white_pawns;
  w.piece_bb[B_PAWN] = black_pawns;
  w.piece_bb[W_KING] = Bitboard{1} << wk;
  w.piece_bb[B_KING] = Bitboard{1} << bk;
  w.piece_bb[WHITE_PIECES] = white_pawns | w.piece_bb[W_KING];
  w.piece_bb[BLACK_PIECES] = black_pawns | w.piece_bb[B_KING];
  w.white_king_square = static_cast<uint8_t>(wk);
  w.black_king_square = static_cast<uint8_t>(bk);
  w.cur_ply = &w.ply_stack[1];
}

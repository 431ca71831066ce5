// Colour views of a ply record shared by iterative deepening, the root loop
// and the node searches: the attack and checker sets by the colour they belong to.
#pragma once

#include "board/board.h"

// Squares attacked by Us in the current record.
template <Colour Us> inline Bitboard attacks_of(const PlyState *p) {
  if constexpr (Us == WHITE) return p->white_attacks;
  else return p->black_attacks;
}

// Pieces giving check to Us's king in the current record.
template <Colour Us> inline Bitboard king_checkers(const PlyState *p) {
  if constexpr (Us == WHITE) return p->white_king_checkers;
  else return p->black_king_checkers;
}

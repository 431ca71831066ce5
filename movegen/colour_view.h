// Per-colour views of the position used by the checking-move generator, the
// exchange test, the validity test and the picker: the sets and tables that
// swap roles between the colours, so each routine is written once.
#pragma once

#include "board/board.h"
#include "eval/eval.h"

template <Colour Us> struct ColourView {
  static constexpr Colour Them = opponent<Us>;

  // Squares attacked by a pawn of Us standing on s; equally the squares
  // from which a pawn of the other colour attacks s.
  static constexpr const SquareSets &pawn_attacks = Us == WHITE ? white_pawn_attacks : black_pawn_attacks;

  static Bitboard pieces() { return piece_bb[side_set<Us>]; }
  static Bitboard pawns() { return piece_bb[own<Us>(W_PAWN)]; }
  static Bitboard knights() { return piece_bb[own<Us>(W_KNIGHT)]; }
  static Bitboard bishops() { return piece_bb[own<Us>(W_LIGHT_BISHOP)] | piece_bb[own<Us>(W_DARK_BISHOP)]; }
  static Bitboard rooks() { return piece_bb[own<Us>(W_ROOK)]; }
  static Bitboard queens() { return piece_bb[own<Us>(W_QUEEN)]; }
  static Bitboard king() { return piece_bb[own<Us>(W_KING)]; }

  // Squares Us attacks in the current position (filled by the evaluation).
  static Bitboard attacks() { return Us == WHITE ? cur_ply->white_attacks : cur_ply->black_attacks; }
  // Pieces standing alone between a slider of Us and the enemy king.
  static Bitboard xray_enemy_king() { return Us == WHITE ? cur_ply->xray_black_king : cur_ply->xray_white_king; }
  // For a square of xray_enemy_king: the square of the slider of Us behind it.
  static const uint8_t *pinner() { return Us == WHITE ? white_pinner : black_pinner; }
  // Us's pieces giving check to the enemy king.
  static Bitboard enemy_king_checkers() { return Us == WHITE ? cur_ply->black_king_checkers : cur_ply->white_king_checkers; }
  // Enemy pieces giving check to Us's king.
  static Bitboard own_king_checkers() { return Us == WHITE ? cur_ply->white_king_checkers : cur_ply->black_king_checkers; }

  static bool owns(PieceCode p) { return Us == WHITE ? (p >= W_PAWN && p <= W_QUEEN) : p >= B_PAWN; }
};

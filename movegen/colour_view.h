// Per-colour views of the position used by the checking-move generator, the
// exchange test, the validity test and the picker: the sets and tables that
// swap roles between the colours, so each routine is written once.
#pragma once

#include "board/board.h"

template <Colour Us> struct ColourView {
  static constexpr Colour Them = opponent<Us>;

  // Squares attacked by a pawn of Us standing on s; equally the squares
  // from which a pawn of the other colour attacks s.
  static constexpr const SquareSets &pawn_attacks = Us == WHITE ? white_pawn_attacks : black_pawn_attacks;

  static Bitboard pieces(const Position &pos) { return pos.piece_bb[side_set<Us>]; }
  static Bitboard pawns(const Position &pos) { return pos.piece_bb[own<Us>(W_PAWN)]; }
  static Bitboard knights(const Position &pos) { return pos.piece_bb[own<Us>(W_KNIGHT)]; }
  static Bitboard bishops(const Position &pos) {
    return pos.piece_bb[own<Us>(W_LIGHT_BISHOP)] | pos.piece_bb[own<Us>(W_DARK_BISHOP)];
  }
  static Bitboard rooks(const Position &pos) { return pos.piece_bb[own<Us>(W_ROOK)]; }
  static Bitboard queens(const Position &pos) { return pos.piece_bb[own<Us>(W_QUEEN)]; }
  static Bitboard king(const Position &pos) { return pos.piece_bb[own<Us>(W_KING)]; }

  // Squares Us attacks in the current position (filled by the evaluation).
  static Bitboard attacks(const Position &pos) {
    return Us == WHITE ? pos.cur_ply->white_attacks : pos.cur_ply->black_attacks;
  }
  // Pieces standing alone between a slider of Us and the enemy king.
  static Bitboard xray_enemy_king(const Position &pos) {
    return Us == WHITE ? pos.cur_ply->xray_black_king : pos.cur_ply->xray_white_king;
  }
  // For a square of xray_enemy_king: the square of the slider of Us behind it.
  static const uint8_t *pinner(const Position &pos) { return Us == WHITE ? pos.white_pinner : pos.black_pinner; }
  // Us's pieces giving check to the enemy king.
  static Bitboard enemy_king_checkers(const Position &pos) {
    return Us == WHITE ? pos.cur_ply->black_king_checkers : pos.cur_ply->white_king_checkers;
  }
  // Enemy pieces giving check to Us's king.
  static Bitboard own_king_checkers(const Position &pos) {
    return Us == WHITE ? pos.cur_ply->white_king_checkers : pos.cur_ply->black_king_checkers;
  }

  static bool owns(PieceCode p) { return Us == WHITE ? (p >= W_PAWN && p <= W_QUEEN) : p >= B_PAWN; }
};

// Colour traits shared by the capture, quiet and evasion generators: the
// directions and ranks that swap between the colours, so that each
// generator body is written once for both.
#pragma once

#include "board/board.h"
#include "movegen/movegen.h"

namespace gen {

template <Colour Us> struct Side {
  static constexpr Colour Them = opponent<Us>;
  static constexpr int Up = push<Us>;
  // Pawn captures towards the a-file and towards the h-file. Each is the
  // rank mirror of the other colour's, so the files excluded are the same.
  static constexpr int UpWest = Us == WHITE ? 7 : -9;
  static constexpr int UpEast = Us == WHITE ? 9 : -7;
  static constexpr Bitboard RANK_START = Us == WHITE ? RANK_2 : RANK_7;        // double steps from here
  static constexpr Bitboard RANK_DOUBLE_PASS = Us == WHITE ? RANK_3 : RANK_6;  // a double step passes here
  static constexpr Bitboard RANK_PROMOTE_FROM = Us == WHITE ? RANK_7 : RANK_2;
  static constexpr Bitboard RANK_LAST = Us == WHITE ? RANK_8 : RANK_1;

  static constexpr PieceCode PAWN = own<Us>(W_PAWN);
  static constexpr PieceCode KNIGHT = own<Us>(W_KNIGHT);
  static constexpr PieceCode KING = own<Us>(W_KING);
  static constexpr PieceCode LIGHT_BISHOP = own<Us>(W_LIGHT_BISHOP);
  static constexpr PieceCode DARK_BISHOP = own<Us>(W_DARK_BISHOP);
  static constexpr PieceCode ROOK = own<Us>(W_ROOK);
  static constexpr PieceCode QUEEN = own<Us>(W_QUEEN);

  // Squares from which a pawn of Us attacks s.
  static constexpr const SquareSets &pawn_attackers = Us == WHITE ? black_pawn_attacks : white_pawn_attacks;

  static Bitboard pieces(const Position &pos) { return pos.piece_bb[side_set<Us>]; }
  static Bitboard their_pieces(const Position &pos) { return pos.piece_bb[side_set<Them>]; }
  static Bitboard bishops(const Position &pos) { return pos.piece_bb[LIGHT_BISHOP] | pos.piece_bb[DARK_BISHOP]; }
  static Bitboard their_king(const Position &pos) { return pos.piece_bb[own<Them>(W_KING)]; }
  static Bitboard our_attacks(const Position &pos) {
    return Us == WHITE ? pos.cur_ply->white_attacks : pos.cur_ply->black_attacks;
  }
  static Bitboard their_attacks(const Position &pos) {
    return Us == WHITE ? pos.cur_ply->black_attacks : pos.cur_ply->white_attacks;
  }
  static Bitboard our_king_checkers(const Position &pos) {
    return Us == WHITE ? pos.cur_ply->white_king_checkers : pos.cur_ply->black_king_checkers;
  }

  static bool on_their_side(PieceCode p) { return Us == WHITE ? p >= B_PAWN : (p >= W_PAWN && p <= W_QUEEN); }
};

// A shift by a signed square offset.
template <int N> constexpr Bitboard shift(Bitboard b) { return N >= 0 ? b << N : b >> -N; }

constexpr uint32_t key_word(uint32_t key16) { return key16 << 16; }

// Every move of `pieces` onto `targets`, keyed by the capture table (the
// empty-square column covers non-captures).
template <typename Attacks>
inline uint32_t *piece_captures(Position &w, uint32_t *list, Bitboard pieces, Bitboard targets, Attacks attacks) {
  for (; pieces; clear_lowest(pieces)) {
    const Square from = lowest_square(pieces);
    const uint32_t *row = capture_key[w.board[from]];
    for (Bitboard t = attacks(from) & targets; t; clear_lowest(t)) {
      const Square to = lowest_square(t);
      *list++ = row[w.board[to]] | make_move_word(from, to);
    }
  }
  return list;
}

} // namespace gen

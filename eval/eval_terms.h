// Internal to the full evaluation: the piece and king-safety pass and the
// passed-pawn pass, plus the colour accessors they share.
#pragma once

#include "eval/eval.h"

// The entry of the current pawn structure, recomputed when stale.
inline PawnHashEntry *probe_pawn_hash(EvalContext &w) {
  PawnHashEntry *entry = &w.pawn_hash[w.cur_ply->pawn_key & (PAWN_HASH_SIZE - 1)];
  if (entry->key != w.cur_ply->pawn_key) evaluate_pawns(w, entry);
  return entry;
}

// Adds the piece, attack and king-safety terms to v (white's view) and
// fills every attack, checker, x-ray and pinner set of cur_ply.
PackedScore evaluate_pieces(EvalContext &w, PackedScore v, const PawnHashEntry &pawns);

// Adds the piece-dependent passed-pawn terms; needs the finished attack
// sets. `ending` is the endgame class of the material flags.
PackedScore evaluate_passers(EvalContext &w, PackedScore v, const PawnHashEntry &pawns, int ending);

// For the bishop-and-knight mate: 2 x the larger plus the smaller of the
// file and rank distances from `king` to the nearer corner of the bishop's
// colour (the bishop of either side on the board decides the colour).
int mate_corner_distance(Position &w, Square king);

namespace eval_detail {

template <Colour Us> inline Bitboard &attacks_by(PlyState &p) {
  if constexpr (Us == WHITE) return p.white_attacks;
  else return p.black_attacks;
}
// Us's pieces that attack the enemy king.
template <Colour Us> inline Bitboard &checkers_by(PlyState &p) {
  if constexpr (Us == WHITE) return p.black_king_checkers;
  else return p.white_king_checkers;
}
// Pieces alone between one of Us's sliders and the enemy king.
template <Colour Us> inline Bitboard &xray_by(PlyState &p) {
  if constexpr (Us == WHITE) return p.xray_black_king;
  else return p.xray_white_king;
}
template <Colour Us> inline uint8_t *pinner_of(Position &w) {
  if constexpr (Us == WHITE) return w.white_pinner;
  else return w.black_pinner;
}

// Squares ahead of rank r as seen by Us, and behind it.
template <Colour Us> constexpr Bitboard ranks_ahead(int r) { return Us == WHITE ? ranks_above[r] : ranks_below[r]; }
template <Colour Us> constexpr Bitboard ranks_behind(int r) { return Us == WHITE ? ranks_below[r] : ranks_above[r]; }
// The file of s ahead of s as seen by Us.
template <Colour Us> constexpr Bitboard file_ahead(Square s) { return Us == WHITE ? ray_north[s] : ray_south[s]; }
// The rank that Us calls rank r + 1 (r = 0 is Us's back rank).
template <Colour Us> constexpr Bitboard relative_rank_bb(int r) { return rank_mask[Us == WHITE ? r : 7 - r]; }
// Of a non-empty set, the square nearest to Us's side / farthest from it.
template <Colour Us> constexpr Square rearmost(Bitboard b) { return Us == WHITE ? lowest_square(b) : highest_square(b); }
template <Colour Us> constexpr Square foremost(Bitboard b) { return Us == WHITE ? highest_square(b) : lowest_square(b); }

// A king on the a- or h-file can be cut off on the neighbouring file.
constexpr Bitboard king_side_file(Square k) {
  return file_of(k) == 0 ? FILE_B : file_of(k) == 7 ? FILE_G : Bitboard{0};
}

} // namespace eval_detail

// Passed-pawn terms that depend on the pieces: whether the path to the
// promotion square is free, unblocked and covered, plus two endgame
// classes where the pieces change what a passer is worth (a rook in front
// of its own pawn; queen endings, where passers decide).
#include "eval/eval_terms.h"

using namespace eval_detail;

namespace {

// By the pawn's rank counted from its own side.
constexpr PackedScore passer_free_step[8] = {0, 0, 0, pack(1, 2), pack(2, 3), pack(3, 5), pack(5, 10), 0};
constexpr PackedScore passer_no_own[8] = {0, 0, 0, 0, 0, pack(3, 5), pack(5, 10), 0};
constexpr PackedScore passer_no_enemy[8] = {0, 0, 0, 0, pack(5, 10), pack(15, 30), pack(25, 50), 0};
constexpr PackedScore passer_safe_path[8] = {0, 0, 0, 0, pack(5, 10), pack(10, 20), pack(20, 40), 0};
constexpr PackedScore passer_queen_ending[8] = {0, 0, 0, pack(5, 5), pack(10, 10), pack(20, 20), pack(40, 40), 0};

// Us's passers, in Us's view.
template <Colour Us> PackedScore passer_pass(EvalContext &w, uint8_t files, int ending) {
  constexpr Colour Them = opponent<Us>;
  const Bitboard own_pawns = w.piece_bb[own<Us>(W_PAWN)];
  const Bitboard own_all = w.piece_bb[side_set<Us>], their_all = w.piece_bb[side_set<Them>];
  const Bitboard our_attacks = attacks_by<Us>(*w.cur_ply), their_attacks = attacks_by<Them>(*w.cur_ply);
  PackedScore v = 0;
  for (; files; files &= files - 1) {
    Bitboard on_file = own_pawns & file_mask[std::countr_zero(files)];
    if (!on_file) continue; // only after a pawn-key collision
    Square t = foremost<Us>(on_file);
    int r = relative_rank<Us>(t);
    if (r < 3) continue;
    Bitboard ahead = file_ahead<Us>(t);

    if (ending == ROOKS_ONLY) {
      // A rook in front of its own passer blocks it and does nothing else.
      if (ahead & w.piece_bb[own<Us>(W_ROOK)]) v += r == 6 ? pack(-100, -100) : r == 5 ? pack(-25, -25) : 0;
      // The escorting king in front, cut off on the edge by the enemy rook.
      if ((ahead & square_bit[king_square<Us>(w)]) &&
          (king_side_file(king_square<Us>(w)) & w.piece_bb[own<Them>(W_ROOK)]))
        v -= 1 << (r - 1);
    }
    if (!(square_bit[t + push<Us>] & w.occupied)) v += passer_free_step[r];
    if (!(ahead & own_all)) v += passer_no_own[r];
    if (!(ahead & their_all)) v += passer_no_enemy[r];
    if (!(ahead & their_attacks & ~our_attacks)) v += passer_safe_path[r];
    if (ending == QUEENS_ONLY) {
      if (r == 6 && (ahead & w.piece_bb[own<Us>(W_QUEEN)])) v += pack(-10, -10);
      v += passer_queen_ending[r];
    }
  }
  return v;
}

} // namespace

PackedScore evaluate_passers(EvalContext &w, PackedScore v, const PawnHashEntry &pawns, int ending) {
  return v + passer_pass<WHITE>(w, pawns.white_passed_files, ending) -
         passer_pass<BLACK>(w, pawns.black_passed_files, ending);
}

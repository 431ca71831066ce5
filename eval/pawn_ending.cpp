// Evaluation of positions with kings and pawns only: the endgame halves of
// the piece-square and pawn scores, a bonus for a pawn the enemy king
// cannot stop, the well-known drawn rook-pawn endings, and the exact
// king-and-pawn-versus-king verdict from two bitbases built at start-up.
#include "eval/eval.h"
#include "eval/eval_terms.h"

#include <algorithm>

uint8_t kpk_pawn_to_move[KPK_BYTES];
uint8_t kpk_defender_to_move[KPK_BYTES];

namespace {

constexpr Bitboard PAWN_RANKS = RANK_2 | RANK_3 | RANK_4 | RANK_5 | RANK_6 | RANK_7;

// ---- Bitbase construction ---------------------------------------------------
// For every pair of king squares (white king, black king) one bitboard holds
// the pawn squares at which the position is won for white. All pawn squares
// are solved at once with set operations, so the retrograde fixpoint costs
// a few dozen passes over 4096 king pairs.
struct KpkWork {
  Bitboard won_white_to_move[64][64];
  Bitboard won_black_to_move[64][64];
  Bitboard valid_black_to_move[64][64]; // all but shared squares and touching kings
  Bitboard black_may_win[64][64];       // black has a move, and none takes the pawn
  Bitboard instant_win[64][64];         // white promotes safely at once
};

void solve_kpk(KpkWork &w) {
  for (Square wk = 0; wk < 64; ++wk)
    for (Square bk = 0; bk < 64; ++bk) {
      const Bitboard kings = square_bit[wk] | square_bit[bk];
      const bool broken = wk == bk || (king_attacks[wk] & square_bit[bk]);
      const Bitboard valid = broken ? 0 : PAWN_RANKS & ~kings;
      w.valid_black_to_move[wk][bk] = valid;
      // With white to move the pawn may not attack the black king: black
      // would have had to move into check. (A white pawn attacks bk from
      // black_pawn_attacks[bk].)
      const Bitboard valid_white = valid & ~black_pawn_attacks[bk];
      // A pawn on the seventh promotes unless a king stands on the queening
      // square, or the black king guards it and the white king does not.
      const Bitboard lost_queen = king_attacks[bk] & ~king_attacks[wk] & RANK_8;
      w.instant_win[wk][bk] = valid_white & RANK_7 & ~(kings >> 8) & ~(lost_queen >> 8);
      w.won_white_to_move[wk][bk] = w.instant_win[wk][bk];
      w.won_black_to_move[wk][bk] = 0;

      // Black's king steps that the white king does not cover. Stepping onto
      // the pawn takes it (a draw); stepping next to it is illegal where the
      // pawn attacks the square.
      const Bitboard steps = king_attacks[bk] & ~king_attacks[wk];
      Bitboard has_move = 0;
      for (Bitboard s = steps; s; clear_lowest(s)) has_move |= ~black_pawn_attacks[lowest_square(s)];
      w.black_may_win[wk][bk] = valid & has_move & ~steps;
    }

  for (bool changed = true; changed;) {
    changed = false;
    for (Square wk = 0; wk < 64; ++wk)
      for (Square bk = 0; bk < 64; ++bk) {
        Bitboard &won = w.won_black_to_move[wk][bk];
        Bitboard candidates = w.black_may_win[wk][bk] & ~won;
        if (!candidates) continue;
        // Won when every legal king step reaches a won white-to-move position.
        for (Bitboard s = king_attacks[bk] & ~king_attacks[wk]; s && candidates; clear_lowest(s)) {
          const Square to = lowest_square(s);
          const Bitboard legal = ~(square_bit[to] | black_pawn_attacks[to]);
          candidates &= ~legal | w.won_white_to_move[wk][to];
        }
        if (candidates) {
          won |= candidates;
          changed = true;
        }
      }
    for (Square wk = 0; wk < 64; ++wk)
      for (Square bk = 0; bk < 64; ++bk) {
        const Bitboard valid_white = w.valid_black_to_move[wk][bk] & ~black_pawn_attacks[bk];
        Bitboard &won = w.won_white_to_move[wk][bk];
        if (!(valid_white & ~won)) continue;
        const Bitboard kings = square_bit[wk] | square_bit[bk];
        // Pawn advances: one step, or two from the second rank, onto empty
        // squares (the target's own validity excludes a king on it).
        const Bitboard after = w.won_black_to_move[wk][bk];
        Bitboard reach = ((after >> 8) | ((after & RANK_4) >> 16)) & ~(kings >> 8);
        for (Bitboard s = king_attacks[wk] & ~king_attacks[bk]; s; clear_lowest(s))
          reach |= w.won_black_to_move[lowest_square(s)][bk];
        const Bitboard gained = reach & valid_white & ~won;
        if (gained) {
          won |= gained;
          changed = true;
        }
      }
  }
}

// ---- Evaluation -------------------------------------------------------------

// The highest relative rank of an Us passed pawn that the enemy king cannot
// stop: escorted by its own king, or outside the enemy king's square with
// nothing of its own in the way. 0 when there is none.
template <Colour Us, Colour ToMove> int runner_rank(EvalContext &w, uint8_t passed_files) {
  constexpr Colour Them = opponent<Us>;
  const Bitboard pawns = w.piece_bb[own<Us>(W_PAWN)];
  const Bitboard own_king = square_bit[king_square<Us>(w)];
  const Bitboard enemy_king = square_bit[king_square<Them>(w)];
  int best = 0;
  for (int f = 0; f < 8; ++f) {
    if (!(passed_files & (1 << f))) continue;
    const Bitboard on_file = pawns & file_mask[f];
    if (!on_file) continue; // only a colliding pawn-hash entry could get here
    const Square t = Us == WHITE ? highest_square(on_file) : lowest_square(on_file);
    const Bitboard escort = Us == WHITE ? black_shelter_zone[t] : white_shelter_zone[t];
    const Bitboard ahead = Us == WHITE ? ray_north[t] : ray_south[t];
    const Bitboard *race;
    if constexpr (Us == WHITE) race = ToMove == WHITE ? white_race_to_move.data() : white_race_waiting.data();
    else race = ToMove == BLACK ? black_race_to_move.data() : black_race_waiting.data();
    if ((escort & own_king) || (!(w.piece_bb[side_set<Us>] & ahead) && (race[t] & enemy_king)))
      best = std::max(best, relative_rank<Us>(t));
  }
  return best;
}

// The bitbase verdict for Us's single pawn on t. The tables hold a white
// pawn; a black one is looked up with the board turned by 180 degrees.
template <Colour Us, Colour ToMove> bool single_pawn_wins(EvalContext &w, Square t) {
  constexpr auto turn = [](Square s) { return Us == WHITE ? s : 63 - s; };
  return kpk_win(ToMove == Us, turn(king_square<Us>(w)), turn(king_square<opponent<Us>>(w)), turn(t));
}

// Known-draw corrections for Us being ahead (x from Us's view, > 0).
template <Colour Us, Colour ToMove> int correct_for_leader(EvalContext &w, int x) {
  constexpr Colour Them = opponent<Us>;
  const Bitboard pawns = w.piece_bb[own<Us>(W_PAWN)];
  const Bitboard defender = square_bit[king_square<Them>(w)];
  // A rook pawn cannot win against a king in front of it in the corner.
  auto corner_held = [&](Square corner) { return (king_attacks[corner] | square_bit[corner]) & defender; };
  if (!(pawns & ~FILE_H) && corner_held(relative_square<Us>(H8))) x = 0;
  if (!(pawns & ~FILE_A) && corner_held(relative_square<Us>(A8))) x = 0;
  if (endgame_class(w.cur_ply->material_flags) == SINGLE_PAWN) {
    const Square t = lowest_square(pawns);
    x = single_pawn_wins<Us, ToMove>(w, t) ? relative_rank<Us>(t) * 75 + 250 : 0;
    // Here the piece-square half is added from Us's view.
    if (x) x += Us == WHITE ? endgame_part(w.cur_ply->pst) : -endgame_part(w.cur_ply->pst);
  }
  return x;
}

template <Colour ToMove> void pawn_ending(EvalContext &w, int material_value, int scale) {
  const PawnHashEntry *entry = probe_pawn_hash(w);
  const Bitboard wp = w.piece_bb[W_PAWN], bp = w.piece_bb[B_PAWN];
  const Square wk = w.white_king_square, bk = w.black_king_square;

  const int g = runner_rank<WHITE, ToMove>(w, entry->white_passed_files);
  const int l = runner_rank<BLACK, ToMove>(w, entry->black_passed_files);

  int x = scale * (material_value + endgame_part(w.cur_ply->pst + entry->pawn_score)) / 128;

  // Races: the runner must arrive before any enemy pawn can queen. The side
  // not to move needs one more rank of lead.
  constexpr int white_tempo = ToMove == WHITE ? 0 : 1;
  constexpr int black_tempo = ToMove == BLACK ? 0 : 1;
  if (l + white_tempo < g && !(bp & ranks_upto[7 - g + white_tempo])) x += (g + 3) * 50;
  if (g + black_tempo < l && !(wp & ranks_from[l - black_tempo])) x -= (l + 3) * 50;

  w.cur_ply->white_attacks = pawn_attack_set<WHITE>(wp) | king_attacks[wk];
  w.cur_ply->black_attacks = pawn_attack_set<BLACK>(bp) | king_attacks[bk];
  w.cur_ply->black_king_checkers = black_pawn_attacks[bk] & wp;
  w.cur_ply->white_king_checkers = white_pawn_attacks[wk] & bp;
  if (king_attacks[wk] & square_bit[bk]) {
    w.cur_ply->white_king_checkers |= square_bit[bk];
    w.cur_ply->black_king_checkers |= square_bit[wk];
  }
  w.cur_ply->xray_black_king = 0;
  w.cur_ply->xray_white_king = 0;

  if (x > 0 && !wp) x = 0;
  if (x < 0 && !bp) x = 0;
  if (x > 0) x = correct_for_leader<WHITE, ToMove>(w, x);
  else if (x < 0) x = -correct_for_leader<BLACK, ToMove>(w, -x);

  w.cur_ply->static_eval = ToMove == WHITE ? x : -x;
  // Kept like the other evaluation paths so that a child's lazy estimate
  // (after a promotion brings a piece back) starts from this score.
  w.cur_ply->positional_eval = x - material_value;
  w.cur_ply->lazy_evals = 0;
}

} // namespace

void init_kpk_bitbases() {
  static KpkWork work; // 160 KB, only needed while the tables are built
  solve_kpk(work);
  for (Square wk = 0; wk < 64; ++wk)
    for (Square bk = 0; bk < 64; ++bk)
      for (int r = 1; r <= 6; ++r) {
        const int at = (wk * 64 + bk) * 6 + r - 1;
        kpk_pawn_to_move[at] = static_cast<uint8_t>(work.won_white_to_move[wk][bk] >> (8 * r));
        kpk_defender_to_move[at] = static_cast<uint8_t>(work.won_black_to_move[wk][bk] >> (8 * r));
      }
}

void evaluate_pawn_ending(EvalContext &w, int material_value, int scale) {
  if (w.side_to_move) pawn_ending<WHITE>(w, material_value, scale);
  else pawn_ending<BLACK>(w, material_value, scale);
}

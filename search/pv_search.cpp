// The principal-variation search: open-window nodes below the root, with
// internal iterative deepening, a singular test of the hash move, the full
// set of extensions, and exact stores into both hash tables.
#include "search/busy.h"
#include "search/node_common.h"
#include "search/search.h"

using namespace search_detail;

namespace {

// Ordering keys of the evasions at a PV node in check, hash move first.
// Returns the forced-reply extension: a lone evasion is worth two
// half-plies, a choice of two one.
int prepare_evasions(Worker &w, MovePicker &picker, uint32_t *end, Move hash_move) {
  uint32_t *begin = picker.moves;
  key_evasions(w, begin, end, false);
  for (uint32_t *word = begin; word != end; ++word)
    if ((*word & MOVE_BITS) == hash_move) *word = hash_move | 0xffff0000u;
  sort_words(begin, end);
  const long count = end - begin;
  return count <= 1 ? 2 : count == 2 ? 1 : 0;
}

} // namespace

template <Colour Us> int pv_search(Worker &w, int alpha, int beta, int depth, bool in_check) {
  constexpr Colour Them = opponent<Us>;

  // Step 1. Window outside the score range.
  if (beta < -MATE) return -MATE;
  if (alpha > MATE) return MATE;

  // Step 2. Horizon.
  if (depth <= 1) return in_check ? pv_quiesce_in_check<Us>(w, alpha, beta, 1) : pv_quiesce<Us>(w, alpha, beta, 1);

  // Step 3. Draws.
  if (int result; draw_or_ply_limit(w, result)) return result;

  PlyState *const node = w.cur_ply;
  uint16_t &slot = best_move_slot(w);
  slot = 0;

  // Step 5. Probe. An exact entry ends the node unless the search has no
  // clock (analysis and fixed-depth searches then look again, so that a
  // repetition seen differently from another path is not inherited).
  const uint64_t key = node->key;
  const uint32_t key_low = static_cast<uint32_t>(key), key_high = static_cast<uint32_t>(key >> 32);
  Move hash_move = 0;
  int hash_depth = 0, stored_depth = 0;
  TTSlot *bucket = tt_bucket(key);
  for (int k = 0; k < 4; ++k) {
    TTEntry e = bucket[k].load();
    if (e.key_high != key_high) continue;
    take_hash_move(e, hash_depth, hash_move, slot);
    const bool lower_deeper = e.lower_depth > e.upper_depth;
    const int d = lower_deeper ? e.lower_depth : e.upper_depth;
    const int v = lower_deeper ? table_value_out(w, e.lower_value) : table_value_out(w, e.upper_value);
    stored_depth = std::max(stored_depth, d);
    if ((e.flags & TT_EXACT) && d >= depth) {
      tt_refresh(bucket[k], e);
      if (!no_time_limit) return v;
    }
  }
  if (int v; tablebase_decides<Us>(w, depth, alpha, beta, v)) return v;

  // Step 6. Internal iterative deepening: find a move to search first, or a
  // better one when the stored move comes from a much shallower search.
  if (depth >= 6 && (hash_move == 0 || (depth >= 10 && depth > stored_depth + 8))) {
    const int lo = alpha - depth, hi = beta + depth;
    bool deeper = true;
    if (depth >= 10) {
      // An inner search that hands back no move found no legal one (mate or
      // stalemate, never stored): searching again deeper finds none either,
      // and repeating both inner searches at every level of the nesting made
      // the uncounted, unpolled work grow exponentially with the depth.
      const bool above = pv_search<Us>(w, lo, hi, depth - 8, in_check) > lo;
      if (above) hash_move = slot;
      deeper = above && slot != 0;
    }
    if (deeper && pv_search<Us>(w, lo, hi, depth - 4, in_check) > lo) hash_move = slot;
  }

  // Step 7. Move source.
  MovePicker picker;
  int forced = 0;
  if (!in_check) {
    picker_init(picker, PICK_FULL, hash_move, ColourView<Them>::pieces(w));
  } else {
    picker_init(picker, PICK_LIST, hash_move);
    uint32_t *end = gen_evasions<Us>(w, picker.moves, ~Bitboard(0));
    forced = prepare_evasions(w, picker, end, hash_move);
  }

  // Step 8. Singular test: does every other move stay clearly below the
  // hash move's score?
  int singular = forced;
  if (depth >= 16 && hash_move != 0 && singular < 2 && move_valid<Us>(w, hash_move)) {
    if (make_legal<Us, false>(w, hash_move, -EVAL_WIDEST, EVAL_WIDEST)) {
      const bool check = gives_check<Us>(w);
      const int v = -pv_search<Them>(w, -beta, -alpha, depth - 10, check);
      unmake_move<Us>(w, hash_move);
      const int half = depth / 2, r = std::min(half, 12);
      auto excl = in_check ? exclusion_search_in_check<Us> : exclusion_search<Us>;
      if (excl(w, v - half, depth - r, hash_move) < v - half) {
        singular = 1;
        if (excl(w, v - depth, depth - r, hash_move) < v - depth) singular = 2;
      }
    }
  }

  // Step 9. Move loop.
  const Move reversal = reversal_of_previous(w);
  int best = NO_SCORE;
  Move best_m = 0;
  const BusyMark mark(key, w.thread_index, root_distance(w));
  DeferredMoves later(busy_children_marked(root_distance(w)));
  while (const uint32_t word = later.next([&] { return next_move<Us>(w, picker); })) {
    const Move m = word & MOVE_BITS;
    // A piece going straight back cannot beat a positive alpha: at best it
    // repeats.
    if (alpha > 0 && is_reversal(w, m, reversal)) {
      best = std::max(best, 0);
      continue;
    }
    const PieceCode mover = w.board[move_from(m)];
    const bool quiet = is_quiet(w, m);
    if (!make_legal<Us>(w, m, -EVAL_WIDEST, EVAL_WIDEST)) continue;
    if (later.leaves(w.cur_ply->key, w.thread_index)) {
      unmake_move<Us>(w, m);
      later.defer(m);
      continue;
    }
    const bool check = gives_check<Us>(w);

    int e = 0;
    const Square to = move_to(m);
    // A promotion lands beyond the 7th rank: at most the one half-ply below.
    if (passed_pawn_arrival<Us>(w, mover, to, 6) && relative_rank<Us>(to) <= 6) e = 2;
    else if (w.cur_ply->captured != EMPTY || check || (in_check && material_phase(w.cur_ply->material) < 18) ||
             passed_pawn_arrival<Us>(w, mover, to, 4))
      e = 1;
    e = std::max(e, forced);
    if (m == hash_move) e = std::max(e, singular);
    const int nd = depth - 2 + e;

    int v;
    if (m != hash_move && nd > 1) {
      v = -expected_cut_search<Them>(w, -alpha, nd, check);
      if (v > alpha) v = -pv_search<Them>(w, -beta, -alpha, nd, check);
    } else {
      v = -pv_search<Them>(w, -beta, -alpha, nd, check);
    }
    unmake_move<Us>(w, m);

    if (v <= alpha && quiet && node->static_eval > alpha - 50) history_malus(w, m, depth);
    if (v > best) {
      best = v;
      if (v > alpha) {
        best_m = m;
        alpha = v;
        tt_store_lower(key_low, key_high, m, depth, table_value_in(w, v));
        if (v >= beta) {
          if (quiet) history_bonus(w, m, depth);
          return v;
        }
      }
    }
  }

  // Step 10. Result.
  slot = static_cast<uint16_t>(best_m);
  if (best == NO_SCORE) return in_check ? mated_score(w) : 0;
  if (best_m != 0) {
    if (is_quiet(w, best_m)) history_bonus(w, best_m, depth);
    tt_store_exact(w, best_m, depth, best);
    return best;
  }
  tt_store_upper(key_low, key_high, depth, table_value_in(w, best));
  return best;
}

template int pv_search<WHITE>(Worker &w, int, int, int, bool);
template int pv_search<BLACK>(Worker &w, int, int, int, bool);

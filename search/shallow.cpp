// Null-window searches of 7 half-plies or less. Most nodes of the tree are
// decided here, so every rule that can drop a move does so before the move is
// made, and the evaluation runs with a narrow window so that it may answer
// lazily. Cut and all nodes are not told apart this close to the horizon.
#include "search/node_common.h"
#include "search/search.h"

using namespace search_detail;

template <Colour Us> int shallow_search(Worker &w, int bound, int depth) {
  constexpr Colour Them = opponent<Us>;

  // Step 1. Clamp.
  int result;
  if (outside_null_window(bound, result)) return result;

  // Step 2. Best-move slot.
  best_move_slot(w) = 0;
  PlyState *const node = w.cur_ply;
  const int static_eval = node->static_eval;

  // Step 3. Razor: no shallow search recovers this much.
  if (static_eval + 1125 < bound) return bound - 1;

  // Step 4. Draws.
  if (draw_or_ply_limit(w, result)) return result;

  // Step 5. Probe; entries are neither refreshed nor trusted by flags.
  const uint64_t key = node->key;
  const uint32_t key_low = static_cast<uint32_t>(key), key_high = static_cast<uint32_t>(key >> 32);
  Move hash_move = 0;
  int hash_depth = 0;
  const TTSlot *bucket = tt_bucket(key);
  for (int k = 0; k < 4; ++k) {
    const TTEntry e = bucket[k].load();
    if (e.key_high != key_high) continue;
    if (e.lower_depth >= depth && table_value_out(w, e.lower_value) >= bound) {
      best_move_slot(w) = e.move;
      return table_value_out(w, e.lower_value);
    }
    if (e.upper_depth >= depth && table_value_out(w, e.upper_value) < bound) return table_value_out(w, e.upper_value);
    if (e.move != 0 && e.lower_depth > hash_depth) {
      hash_depth = e.lower_depth;
      hash_move = e.move;
    }
  }

  if (tablebase_decides<Us>(w, depth, bound - 1, bound, result)) return result;

  // Step 6. Static cut-off.
  if (static_eval - 10 * depth - 70 >= bound) return static_eval;

  // Step 7. Fail-soft floor.
  int best = std::min(static_eval, bound - 1);

  // Step 8. Null move, verified by quiescence alone at these depths.
  if (static_eval >= bound && side_has_pieces<Us>(w)) {
    make_null(w);
    const int v = -quiesce<Them>(w, 1 - bound, 0);
    unmake_null(w);
    if (v >= bound) {
      tt_store_lower(key_low, key_high, hash_move, depth, table_value_in(w, v));
      return v;
    }
  }

  // Step 9. Picker. Far below the bound only captures of pieces that can
  // close the gap, and checks, are worth trying; the floor then stands in
  // for the captures left out.
  MovePicker picker;
  picker_init(picker, PICK_FULL, hash_move, ColourView<Them>::pieces(w));
  if (static_eval + 8 * depth + 50 < bound) {
    picker.stage = PICK_REDUCED;
    const int t = static_eval + 32 * depth;
    if (bound >= t + 75) {
      picker.target_mask &= ~ColourView<Them>::pawns(w);
      if (ColourView<Us>::attacks(w) & ColourView<Them>::pawns(w)) best += 125;
    }
    if (depth <= 3 && bound >= t + 400) {
      picker.target_mask &= ~(ColourView<Them>::knights(w) | ColourView<Them>::bishops(w));
      best += 300;
      if (bound >= t + 600) {
        picker.target_mask &= ~ColourView<Them>::rooks(w);
        best += 200;
      }
    }
  } else if (depth <= 3 && static_eval + 4 * depth < bound) {
    picker.stage = PICK_SHALLOW;
    picker.margin = 4 * depth + bound - static_eval + 5;
  }
  const bool full_order = picker.stage == PICK_FULL;

  // Step 10. Moves; i counts moves tried or pruned, with j and l the
  // thresholds that rise with it.
  int i = 0, j = bound, l = bound + 40;
  bool counted = false;
  auto count = [&] { ++i; ++j; l += 2; counted = true; };
  const Move reversal = reversal_of_previous(w);
  const Bitboard discovers = ColourView<Us>::xray_enemy_king(w);
  while (const uint32_t word = next_move<Us>(w, picker)) {
    const Move m = word & MOVE_BITS;
    if (bound > 0 && is_reversal(w, m, reversal)) {
      best = std::max(best, 0);
      count();
      continue;
    }
    const Square from = move_from(m);
    const PieceCode mover = w.board[from];
    const bool no_discovery = !(discovers & square_bit[from]);
    // Gain pruning of late quiet moves.
    if (i >= depth && picker.stage == PICK_QUIET_LIST && move_kind(m) <= MOVE_CASTLE && no_discovery &&
        side_has_pieces<Us>(w) && gain_entry(w, mover, m) + 2 * depth + static_eval < l) {
      count();
      continue;
    }
    // Exchange pruning: quiet moves, and near the horizon captures that may
    // lose by piece values, that lose material on their square.
    const bool captures = w.board[move_to(m)] != EMPTY;
    if ((!captures || (depth <= 5 && !(word & 0x300000u))) && no_discovery && mover != own<Us>(W_KING) &&
        move_kind(m) != MOVE_EN_PASSANT && m != hash_move && !exchange_safe<Us>(w, m)) {
      count();
      continue;
    }
    const bool quiet = is_quiet(w, m);
    if (!make_legal<Us>(w, m, bound - 150, bound + 150)) continue;
    const bool check = gives_check<Us>(w);
    // The gain list comes after the checking moves were tried already.
    if (check && picker.stage == PICK_GAIN_LIST) {
      unmake_move<Us>(w, m);
      continue;
    }
    int v;
    if (check) {
      v = -shallow_search_in_check<Them>(w, 1 - bound, depth - 1);
    } else {
      if (i >= depth && 2 * depth - w.cur_ply->static_eval < j) {
        unmake_move<Us>(w, m);
        count();
        continue;
      }
      v = depth <= 3 ? -quiesce<Them>(w, 1 - bound, 0) : -shallow_search<Them>(w, 1 - bound, depth - 2);
    }
    count();
    unmake_move<Us>(w, m);
    if (v >= bound) {
      if (quiet) history_bonus(w, m, depth);
      tt_store_lower(key_low, key_high, m, depth, table_value_in(w, v));
      return v;
    }
    if (v >= best) best = v;
    if (quiet && static_eval > bound - 50) history_malus(w, m, depth);
  }

  // Steps 11-12.
  if (!counted && full_order) return 0;
  tt_store_upper(key_low, key_high, depth, table_value_in(w, best));
  return best;
}

template <Colour Us> int shallow_search_in_check(Worker &w, int bound, int depth) {
  constexpr Colour Them = opponent<Us>;

  // Step 1. Draws, then clamp.
  int result;
  if (draw_or_ply_limit(w, result) || outside_null_window(bound, result)) return result;

  // Step 2. Probe.
  const uint64_t key = w.cur_ply->key;
  const uint32_t key_low = static_cast<uint32_t>(key), key_high = static_cast<uint32_t>(key >> 32);
  Move hash_move = 0;
  int hash_depth = 0;
  const TTSlot *bucket = tt_bucket(key);
  for (int k = 0; k < 4; ++k) {
    const TTEntry e = bucket[k].load();
    if (e.key_high != key_high) continue;
    if (e.lower_depth != 0 && e.lower_depth >= depth && table_value_out(w, e.lower_value) >= bound) return table_value_out(w, e.lower_value);
    if (e.upper_depth != 0 && e.upper_depth >= depth && table_value_out(w, e.upper_value) < bound) return table_value_out(w, e.upper_value);
    if (e.move != 0 && e.lower_depth > hash_depth) {
      hash_depth = e.lower_depth;
      hash_move = e.move;
    }
  }

  if (tablebase_decides<Us>(w, depth, bound - 1, bound, result)) return result;

  // Step 3.
  if (hash_move != 0 && !move_valid<Us>(w, hash_move)) hash_move = 0;
  int best = mated_score(w);

  // Step 4. The hash move alone, then the other evasions by key.
  uint32_t list[MOVE_LIST_CAPACITY];
  in_check_list<Us>(w, list, hash_move, true);

  // Step 5.
  const Move reversal = reversal_of_previous(w);
  int skipped = 0;
  for (const uint32_t *word = list; *word; ++word) {
    const Move m = *word & MOVE_BITS;
    if (bound > 0 && is_reversal(w, m, reversal)) {
      best = std::max(best, 0);
      continue;
    }
    // A block onto a square where the piece is lost, while not being mated.
    if ((*word & INTERPOSE_FLAG) && bound > -25000 && m != hash_move && !exchange_safe<Us>(w, m)) {
      ++skipped;
      continue;
    }
    if (!make_legal<Us>(w, m, bound - 150, bound + 150)) continue;
    const int t = material_phase(w.cur_ply->material) < 18 ? depth - 1 : depth;
    int v;
    if (gives_check<Us>(w)) v = -shallow_search_in_check<Them>(w, 1 - bound, t);
    else if (t - 1 > 1) v = -shallow_search<Them>(w, 1 - bound, t - 1);
    else v = -quiesce<Them>(w, 1 - bound, 0);
    unmake_move<Us>(w, m);
    if (v > best) {
      best = v;
      if (v >= bound) {
        tt_store_lower(key_low, key_high, m, std::max(depth, 1), table_value_in(w, v));
        return v;
      }
    }
  }

  // Step 6. A skipped evasion might have saved the king: no mate claim.
  if (skipped > 0 && best < -25000) best = bound - 1;

  // Step 7.
  tt_store_upper(key_low, key_high, std::max(depth, 1), table_value_in(w, best));
  return best;
}

template int shallow_search<WHITE>(Worker &w, int, int);
template int shallow_search<BLACK>(Worker &w, int, int);
template int shallow_search_in_check<WHITE>(Worker &w, int, int);
template int shallow_search_in_check<BLACK>(Worker &w, int, int);

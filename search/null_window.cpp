// Null-window searches of nodes deeper than 7 half-plies: cut nodes (expected
// to fail high) and all nodes (expected to fail low), each with an in-check
// form. Node types alternate down the tree. A cut node distrusts a lower
// bound stored by an all node and vice versa, since each type prunes in the
// direction it expects and its bounds on the other side are the weaker ones.
// The all-node bodies also serve the exclusion searches (exclusion.cpp).
#include "search/busy.h"
#include "search/node_common.h"
#include "search/search.h"

using namespace search_detail;

namespace {

// Gain-table estimate of what a quiet move adds to the static evaluation.
inline int gain_of(Worker &w, PieceCode mover, Move m) { return gain_entry(w, mover, m); }

} // namespace

// ---- cut_search ------------------------------------------------------------

template <Colour Us> int cut_search(Worker &w, int bound, int depth) {
  constexpr Colour Them = opponent<Us>;

  // Steps 1-3. Clamp, best-move slot, draws.
  int result;
  if (deep_node_decided(w, bound, result)) return result;
  uint16_t &slot = best_move_slot(w);

  // Kept as a pointer because w.cur_ply is the child while a move is made: below,
  // node->static_eval belongs to this position and w.cur_ply->static_eval to the child.
  PlyState *const node = w.cur_ply;
  const uint64_t key = node->key;
  const uint32_t key_low = static_cast<uint32_t>(key), key_high = static_cast<uint32_t>(key >> 32);
  const bool has_pieces = side_has_pieces<Us>(w);

  // Step 4. Probe. Without pieces a move-less lower bound may be a null-move
  // artefact (zugzwang), so it is not trusted.
  Move hash_move;
  if (probe_decides(
          w, key, bound, depth, hash_move, result,
          [&](const TTEntry &e) { return !(e.flags & TT_LOWER_FROM_ALL) && (has_pieces || e.move != 0); },
          [](const TTEntry &) { return true; }))
    return result;
  if (tablebase_decides<Us>(w, depth, bound - 1, bound, result)) return result;

  const BusyMark mark(key, w.thread_index, root_distance(w));
  // Shortens only the reduced search of late quiet moves. The full-depth search that follows a
  // reduced fail high ignores it, so a busy node never returns a fail high resting on the extra
  // reduction.
  const int busy_cut = mark.elsewhere() ? BUSY_REDUCTION : 0;
  const bool may_defer = busy_children_marked(root_distance(w));
  const int static_eval = node->static_eval;

  // Step 5. Null move, reduced more the further the evaluation is above the bound.
  if (static_eval >= bound && has_pieces) {
    const int v = null_move_value<Us, all_search<Them>>(w, bound, depth, static_eval);
    if (v >= bound) {
      // Stored without a move, and only when the table offered none. The probe above accepts such
      // an entry only for a side that has pieces, the same condition the null move itself needs.
      if (hash_move == 0) tt_store_lower(key_low, key_high, 0, depth, table_value_in(w, v));
      return v;
    }
  }

  // Step 6. Internal iterative deepening.
  if (hash_move == 0) {
    // The search is run for its side effect: slot is a reference to this position's best-move
    // entry, read again afterwards. Depth 12 recurses at 8, still a deep node, while depth 11
    // would give 7 and so goes to shallow_search. On a fail low the hash move stays 0.
    const int v = depth < 12 ? shallow_search<Us>(w, bound, depth - 4) : cut_search<Us>(w, bound, depth - 4);
    if (v >= bound) hash_move = slot;
  }

  // Step 7. Singular test: extend the hash move when nothing else comes
  // near the bound, more so close to the root.
  int singular = 0;
  // The hash move comes from a table and may not fit this position, so it is validated before a
  // search is built around it. It is not cleared when invalid, because the picker validates it
  // again before handing it out.
  if (depth >= 16 && hash_move != 0 && move_valid<Us>(w, hash_move))
    singular = singular_extension<exclusion_search<Us>>(w, bound, depth, hash_move);

  // Step 8. Picker: far below the bound only captures and checks can help.
  MovePicker picker;
  picker_init(picker, PICK_FULL, hash_move, ColourView<Them>::pieces(w));
  int i = 0;
  // At depth 10 the reduced order starts once the evaluation is 240 below the bound, and from 384
  // below it enemy pawns are no longer capture targets either. The mask matters only in the
  // reduced order; the full order generates captures of all enemy pieces.
  if (depth < 20 && bound - static_eval >= 48 * depth - 240) {
    picker.stage = PICK_REDUCED;
    i = 1;
    if (bound - static_eval >= 48 * depth - 96) picker.target_mask &= ~ColourView<Them>::pawns(w);
  }
  // Must be read before the first next_move, which advances picker.stage. The reduced order leaves
  // out most quiet moves, so finding no move there does not prove stalemate.
  const bool full_order = picker.stage == PICK_FULL;
  int futility = bound + 35 + 2 * i;
  int n = i + 4;
  bool counted = false;
  // Keeps futility == bound + 35 + 2 * i and n == i + 4 in step. The separate flag is needed
  // because i already starts at 1 in the reduced order, where it would not show whether a move was
  // really seen.
  auto count = [&] { ++i; futility += 2; ++n; counted = true; };

  // Step 9. Moves.
  const Move reversal = reversal_of_previous(w);
  const Bitboard discovers = ColourView<Us>::xray_enemy_king(w);
  DeferredMoves later(may_defer);
  while (const uint32_t word = later.next([&] { return next_move<Us>(w, picker); })) {
    const bool replaying = later.replaying();
    const Move m = word & MOVE_BITS;
    // Taking back the previous move is scored as a draw without a search, and 0 cannot reach a
    // bound of 1 or more. It still counts as a move, so the node is not mistaken for stalemate.
    if (bound >= 1 && is_reversal(w, m, reversal)) {
      count();
      continue;
    }
    const PieceCode mover = w.board[move_from(m)];
    // By the time a deferred move is replayed the picker has moved on, so its origin travels in
    // the word itself. The pruning tests skip replayed moves: they passed once already, and i has
    // grown since.
    const bool from_quiet_list = replaying ? (word & DEFERRED_QUIET) != 0 : picker.stage == PICK_QUIET_LIST;
    const bool plain_kind = move_kind(m) <= MOVE_CASTLE;
    // Gain pruning: a late quiet move whose positional gain cannot lift the
    // evaluation to the bound.
    if (!replaying && i > 5 && from_quiet_list && plain_kind && !(discovers & square_bit[move_from(m)]) && depth < 20 &&
        gain_of(w, mover, m) + (1 << (depth - 6)) + static_eval < futility) {
      // At depth 10 in the full order with six moves counted, futility is bound + 47 and the depth
      // margin 16, so the move is dropped when gain plus evaluation is below bound + 31. The
      // margin doubles with each half-ply. Since i > 5 implies that moves were counted before,
      // skipping one untested for legality cannot affect the stalemate test.
      count();
      continue;
    }
    // Asked before the move is made, while the board still shows what stands on the target square.
    const bool quiet = is_quiet(w, m);
    // A refused move needs no unmake_move and is not counted, so a node where every move is
    // refused ends with counted still false.
    if (!make_legal<Us>(w, m, bound - 300, bound + 300)) continue;
    // The child's key exists only once the move is made, so a move to be deferred is made, tested
    // and taken back. It is not counted until it is replayed, which keeps i and n to moves already
    // dealt with.
    if (later.leaves(w.cur_ply->key, w.thread_index)) {
      unmake_move<Us>(w, m);
      later.defer(m | (from_quiet_list ? DEFERRED_QUIET : 0));
      continue;
    }
    const bool check = gives_check<Us>(w);
    // The singular extension belongs to the hash move alone, so the first other move to get here
    // clears it.
    if (m != hash_move) singular = 0;

    // In half-plies. A move normally costs 2, so e == 1 searches the child at depth - 1. A
    // passed-pawn arrival that is also a hash-move recapture gives 2, and the singular extension
    // replaces this sum if larger instead of adding to it.
    int e = 0;
    if (passed_pawn_arrival<Us>(w, mover, move_to(m), m == hash_move ? 4 : 6)) e = 1;
    // Recapturing with the hash move keeps an exchange in one piece.
    if (m == hash_move && move_to(m) == move_to(node->last_move) && node->captured != EMPTY) e += 1;
    e = std::max(e, singular);

    int v;
    if (check) {
      // The child sees the same null window from the other side: its value reaches 1 - bound
      // exactly when v stays below bound. A check is extended by at least one half-ply.
      v = -all_search_in_check<Them>(w, 1 - bound, depth - 2 + std::max(e, 1));
    } else {
      // Late-move futility on the child's own evaluation.
      if (!replaying && i > 2 && depth < 20 && w.cur_ply->captured == EMPTY &&
          (1 << (depth - 5)) - w.cur_ply->static_eval < bound + i - 15) {
        // The child's evaluation is from the opponent's view, hence the minus sign in the test. At
        // depth 10 with bound 0 and i == 3, the move is dropped when the child's evaluation
        // exceeds 32 + 12 = 44.
        unmake_move<Us>(w, m);
        count();
        continue;
      }
      bool done = false;
      if (from_quiet_list && e == 0) {
        // With n == i + 4 even the first quiet move is reduced: n == 4 gives depth - 8, n == 8
        // gives depth - 9, n == 16 gives depth - 10. Only a fail high here leads to the search at
        // depth - 2.
        const int rd = depth - 6 - floor_log2(n) - busy_cut;
        v = -child_search<Them, all_search<Them>>(w, 1 - bound, rd);
        done = v < bound;
      }
      if (!done) v = -child_search<Them, all_search<Them>>(w, 1 - bound, depth - 2 + e);
    }
    unmake_move<Us>(w, m);
    count();

    if (v >= bound) {
      if (quiet) history_bonus(w, m, depth);
      tt_store_lower(key_low, key_high, m, depth, table_value_in(w, v));
      return v;
    }
    // Quiet moves are marked down only when the evaluation was within 50 of the bound or above it;
    // further below, failing low says little about the move itself.
    if (quiet && static_eval > bound - 50) history_malus(w, m, depth);
  }

  // Steps 10-11. Stalemate, or a fail low that a cut node did not expect.
  if (!counted && full_order) return 0;
  // Stored as a cut node's upper bound, which the plain all-node probe refuses. The value is bound
  // - 1 rather than a best score, because pruned moves were never given one.
  tt_store_upper_cut(w, depth, bound - 1);
  return bound - 1;
}

// ---- all_search and exclusion_search --------------------------------------

template <Colour Us, bool Exclusion>
int search_detail::all_node(Worker &w, int bound, int depth, Move excluded, uint64_t key) {
  constexpr Colour Them = opponent<Us>;

  int result;
  if (deep_node_decided(w, bound, result)) return result;

  PlyState *const node = w.cur_ply;
  // Built from the key argument, not node->key: all_search passes the position's own key, while an
  // exclusion search works under the key its caller supplies, so that its results stay apart.
  const uint32_t key_low = static_cast<uint32_t>(key), key_high = static_cast<uint32_t>(key >> 32);
  const bool has_pieces = side_has_pieces<Us>(w);

  // Probe. An exclusion search trusts upper bounds of either node type: its
  // own entries are all stored by exclusion searches.
  Move hash_move;
  if (probe_decides(
          w, key, bound, depth, hash_move, result, [&](const TTEntry &e) { return has_pieces || e.move != 0; },
          [](const TTEntry &e) { return Exclusion || !(e.flags & TT_UPPER_FROM_CUT); }))
    return result;
  // The tables know nothing of an excluded move.
  if (!Exclusion && tablebase_decides<Us>(w, depth, bound - 1, bound, result)) return result;

  // An exclusion search is no position of its own.
  const BusyMark mark(key, w.thread_index, Exclusion ? busy_detail::MARK_PLIES + 1 : root_distance(w));
  const int busy_cut = mark.elsewhere() ? BUSY_REDUCTION : 0;
  const bool may_defer = !Exclusion && busy_children_marked(root_distance(w));
  const int static_eval = node->static_eval;

  // Null move.
  if (static_eval >= bound && has_pieces) {
    const int v = null_move_value<Us, cut_search<Them>>(w, bound, depth, static_eval);
    if (v >= bound) {
      // The plain form marks its lower bound as coming from an all node, which makes cut nodes
      // refuse it. The exclusion form stores under its own key without that mark.
      if (hash_move == 0) {
        if constexpr (Exclusion) tt_store_lower(key_low, key_high, 0, depth, table_value_in(w, v));
        else tt_store_lower_all(w, 0, depth, v);
      }
      return v;
    }
  }

  // Picker.
  MovePicker picker;
  picker_init(picker, PICK_FULL, hash_move, ColourView<Them>::pieces(w));
  int i = 0;
  // The reduced order starts later than in a cut node: at depth 10 the evaluation must be 288
  // below the bound instead of 240. The pawn limit is the same 384.
  if (depth < 20 && bound - static_eval >= 48 * depth - 192) {
    picker.stage = PICK_REDUCED;
    i = 1;
    if (bound - static_eval >= 48 * depth - 96) picker.target_mask &= ~ColourView<Them>::pawns(w);
  }
  const bool full_order = picker.stage == PICK_FULL;
  int futility = bound + (Exclusion ? 30 : 35) + 2 * i;
  int n = i + 1;
  bool counted = false;
  // Here n == i + 1, three less than in cut_search, so the logarithmic reduction grows from a
  // smaller start.
  auto count = [&] { ++i; futility += 2; ++n; counted = true; };
  constexpr int gain_margin = Exclusion ? 6 : 5;

  const Move reversal = reversal_of_previous(w);
  const Bitboard discovers = ColourView<Us>::xray_enemy_king(w);
  DeferredMoves later(may_defer);
  while (const uint32_t word = later.next([&] { return next_move<Us>(w, picker); })) {
    const bool replaying = later.replaying();
    const Move m = word & MOVE_BITS;
    // Skipped without counting, so the excluded move does not push later moves towards pruning or
    // reduction.
    if (Exclusion && m == excluded) continue;
    if (bound >= 1 && is_reversal(w, m, reversal)) {
      count();
      continue;
    }
    const Square from = move_from(m);
    const PieceCode mover = w.board[from];
    const bool from_quiet_list = replaying ? (word & DEFERRED_QUIET) != 0 : picker.stage == PICK_QUIET_LIST;
    if (!replaying && depth < 20 && from_quiet_list && !(discovers & square_bit[from])) {
      if (i > 5 && move_kind(m) <= MOVE_CASTLE &&
          gain_of(w, mover, m) + gain_margin * (1 << (depth - 6)) + static_eval < futility) {
        // The margin is five or six times that of a cut node: at depth 10 it is 80, or 96 in an
        // exclusion search, against 16.
        count();
        continue;
      }
      // A quiet move that loses material on its square, far below the bound.
      if ((1 << (depth - 5)) + static_eval < bound + 125 && mover != own<Us>(W_KING) && !exchange_safe<Us>(w, m)) {
        // Unlike gain pruning this needs no minimum of earlier moves. At depth 10 it applies when
        // the evaluation is below bound + 93. King moves are exempt, since a king cannot be given
        // up in an exchange.
        count();
        continue;
      }
    }
    const bool quiet = is_quiet(w, m);
    if (!make_legal<Us>(w, m, bound - 300, bound + 300)) continue;
    if (later.leaves(w.cur_ply->key, w.thread_index)) {
      unmake_move<Us>(w, m);
      later.defer(m | (from_quiet_list ? DEFERRED_QUIET : 0));
      continue;
    }
    const bool check = gives_check<Us>(w);
    const int e = passed_pawn_arrival<Us>(w, mover, move_to(m), 6) ? 1 : 0;

    int v;
    if (check) {
      v = -cut_search_in_check<Them>(w, 1 - bound, depth - 1);
    } else {
      if (!replaying && i > 5 && depth < 20 && w.cur_ply->captured == EMPTY &&
          (1 << (depth - 5)) - w.cur_ply->static_eval < bound + i - 15) {
        unmake_move<Us>(w, m);
        count();
        continue;
      }
      bool done = false;
      if (from_quiet_list && i >= 3) {
        // Reduction begins once i is 3: n == 4 gives depth - 4 and n == 8 gives depth - 5, before
        // any extension. An extended quiet move is still reduced here, whereas cut_search sends it
        // straight to full depth.
        const int rd = depth - 2 + e - floor_log2(n) - busy_cut;
        v = -child_search<Them, cut_search<Them>>(w, 1 - bound, rd);
        done = v < bound;
      }
      if (!done) v = -child_search<Them, cut_search<Them>>(w, 1 - bound, depth - 2 + e);
    }
    unmake_move<Us>(w, m);
    count();

    if (v >= bound) {
      if (quiet) history_bonus(w, m, depth);
      if constexpr (Exclusion) tt_store_lower(key_low, key_high, m, depth, table_value_in(w, v));
      else tt_store_lower_all(w, m, depth, v);
      return v;
    }
    if (quiet && static_eval > bound - 50) history_malus(w, m, depth);
  }

  // A position whose only move is the excluded one is no stalemate: the
  // excluded move is then singular.
  if constexpr (!Exclusion) {
    if (!counted && full_order) return 0;
  }
  tt_store_upper(key_low, key_high, depth, table_value_in(w, bound - 1));
  return bound - 1;
}

template <Colour Us> int all_search(Worker &w, int bound, int depth) {
  // Excluded move 0 is a filler; with Exclusion false it is never compared.
  return all_node<Us, false>(w, bound, depth, 0, w.cur_ply->key);
}

// ---- The in-check forms ----------------------------------------------------
// No history or killer updates here: evasions are too position-specific.

template <Colour Us> int cut_search_in_check(Worker &w, int bound, int depth) {
  constexpr Colour Them = opponent<Us>;

  int result;
  if (deep_node_decided(w, bound, result)) return result;

  const uint64_t key = w.cur_ply->key;
  const uint32_t key_low = static_cast<uint32_t>(key), key_high = static_cast<uint32_t>(key >> 32);

  Move hash_move;
  // Lower bounds without a move are accepted whatever the material, since a side in check cannot
  // make a null move and the zugzwang doubt does not arise.
  if (probe_decides(
          w, key, bound, depth, hash_move, result, [](const TTEntry &e) { return !(e.flags & TT_LOWER_FROM_ALL); },
          [](const TTEntry &) { return true; }))
    return result;
  if (tablebase_decides<Us>(w, depth, bound - 1, bound, result)) return result;
  // Cleared here because the evasion list takes the hash move directly, with no picker to validate
  // it later.
  if (hash_move != 0 && !move_valid<Us>(w, hash_move)) hash_move = 0;
  // With no legal evasion this value is returned unchanged, so mate needs no separate test after
  // the loop.
  int best = mated_score(w);

  int singular = 0;
  if (depth >= 16 && hash_move != 0)
    singular = singular_extension<exclusion_search_in_check<Us>>(w, bound, depth, hash_move);

  uint32_t list[MOVE_LIST_CAPACITY];
  in_check_list<Us>(w, list, hash_move, false);
  const Move reversal = reversal_of_previous(w);
  int c = 0;
  for (const uint32_t *word = list; *word; ++word) {
    const Move m = *word & MOVE_BITS;
    if (bound >= 1 && is_reversal(w, m, reversal)) {
      ++c;
      // The skipped move is worth a draw, so best must not remain a mate score when other evasions
      // lose.
      best = std::max(best, 0);
      continue;
    }
    if (m != hash_move) singular = 0;
    if (!make_legal<Us>(w, m, bound - 300, bound + 300)) continue;
    int v;
    // Read after the move is made, so a capture is already reflected in the material.
    const int phase = material_phase(w.cur_ply->material);
    if (gives_check<Us>(w)) {
      const int nd = depth - 2 + (singular != 0 ? singular : 1);
      v = nd <= 7 ? -shallow_search_in_check<Them>(w, 1 - bound, nd) : -all_search_in_check<Them>(w, 1 - bound, nd);
    } else {
      bool done = false;
      if (c >= 1) {
        // all_search at depth 8 calls this form with depth 7, where depth - 7 is 0 and has no
        // logarithm; the guard covers that.
        const int t = depth > 8 ? floor_log2(depth - 7) : 0;
        // At depth 16 with phase below 18, t is 3: the second move is searched at 9 and later ones
        // at 8, and a fail high is repeated at 14. A phase of 18 or more adds one half-ply.
        const int rd = depth - 3 - t - std::min(c, 2) + (phase >= 18 ? 1 : 0);
        v = -child_search<Them, all_search<Them>>(w, 1 - bound, rd);
        done = v < bound;
      }
      if (!done) {
        // The phase bonus applies only without a singular extension; the two do not add up.
        const int nd = depth - 2 + singular + (singular == 0 && phase >= 18 ? 1 : 0);
        v = -child_search<Them, all_search<Them>>(w, 1 - bound, nd);
      }
    }
    unmake_move<Us>(w, m);
    best = std::max(best, v);
    if (v >= bound) {
      tt_store_lower(key_low, key_high, m, std::max(depth, 1), table_value_in(w, v));
      return v;
    }
    ++c;
  }
  // Unlike cut_search this stores and returns the best value found, which may lie well below bound
  // - 1, down to the mate score.
  tt_store_upper_cut(w, std::max(depth, 1), best);
  return best;
}

template <Colour Us, bool Exclusion>
int search_detail::all_node_in_check(Worker &w, int bound, int depth, Move excluded, uint64_t key) {
  constexpr Colour Them = opponent<Us>;

  int result;
  if (deep_node_decided(w, bound, result)) return result;

  const uint32_t key_low = static_cast<uint32_t>(key), key_high = static_cast<uint32_t>(key >> 32);

  Move hash_move;
  if (probe_decides(
          w, key, bound, depth, hash_move, result, [](const TTEntry &) { return true; },
          [](const TTEntry &e) { return Exclusion || !(e.flags & TT_UPPER_FROM_CUT); }))
    return result;
  if (!Exclusion && tablebase_decides<Us>(w, depth, bound - 1, bound, result)) return result;
  if (hash_move != 0 && !move_valid<Us>(w, hash_move)) hash_move = 0;
  int best = mated_score(w);

  uint32_t list[MOVE_LIST_CAPACITY];
  in_check_list<Us>(w, list, hash_move, false);
  const Move reversal = reversal_of_previous(w);
  int c = 0;
  for (const uint32_t *word = list; *word; ++word) {
    const Move m = *word & MOVE_BITS;
    // If the excluded move is the only evasion, best stays at the mate score, so the exclusion
    // search fails low and the forced move looks singular.
    if (Exclusion && m == excluded) continue;
    if (bound >= 1 && is_reversal(w, m, reversal)) {
      ++c;
      best = std::max(best, 0);
      continue;
    }
    if (!make_legal<Us>(w, m, bound - 300, bound + 300)) continue;
    int v;
    const int phase = material_phase(w.cur_ply->material);
    if (gives_check<Us>(w)) {
      const int nd = depth - 1;
      v = nd <= 7 ? -shallow_search_in_check<Them>(w, 1 - bound, nd) : -cut_search_in_check<Them>(w, 1 - bound, nd);
    } else {
      const int bonus = phase >= 18 ? 1 : 0;
      bool done = false;
      if (c >= 1) {
        // No logarithmic term here: at depth 16 with phase below 18 the second move gets 13 and
        // later ones 12, against 14 for the full search.
        v = -child_search<Them, cut_search<Them>>(w, 1 - bound, depth - 2 - std::min(c, 2) + bonus);
        done = v < bound;
      }
      if (!done) v = -child_search<Them, cut_search<Them>>(w, 1 - bound, depth - 2 + bonus);
    }
    unmake_move<Us>(w, m);
    best = std::max(best, v);
    if (v >= bound) {
      if constexpr (Exclusion) tt_store_lower(key_low, key_high, m, std::max(depth, 1), table_value_in(w, v));
      else tt_store_lower_all(w, m, std::max(depth, 1), v);
      return v;
    }
    ++c;
  }
  tt_store_upper(key_low, key_high, std::max(depth, 1), table_value_in(w, best));
  return best;
}

template <Colour Us> int all_search_in_check(Worker &w, int bound, int depth) {
  return all_node_in_check<Us, false>(w, bound, depth, 0, w.cur_ply->key);
}

template int cut_search<WHITE>(Worker &w, int, int);
template int cut_search<BLACK>(Worker &w, int, int);
template int all_search<WHITE>(Worker &w, int, int);
template int all_search<BLACK>(Worker &w, int, int);
template int cut_search_in_check<WHITE>(Worker &w, int, int);
template int cut_search_in_check<BLACK>(Worker &w, int, int);
template int all_search_in_check<WHITE>(Worker &w, int, int);
template int all_search_in_check<BLACK>(Worker &w, int, int);
// The exclusion forms have no caller in this file and must be instantiated by hand; the plain
// forms are instantiated through all_search and all_search_in_check.
template int search_detail::all_node<WHITE, true>(Worker &w, int, int, Move, uint64_t);
template int search_detail::all_node<BLACK, true>(Worker &w, int, int, Move, uint64_t);
template int search_detail::all_node_in_check<WHITE, true>(Worker &w, int, int, Move, uint64_t);
template int search_detail::all_node_in_check<BLACK, true>(Worker &w, int, int, Move, uint64_t);

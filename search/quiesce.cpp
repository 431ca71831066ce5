// Quiescence searches: below the horizon only captures (and, for the first
// plies, checks and a few high-gain quiet moves) are searched, so that the
// static evaluation is trusted only where nothing is hanging. Null-window
// and open-window variants, each with an in-check twin.
#include "search/node_common.h"
#include "search/search.h"

namespace {

using search_detail::gives_check;
using search_detail::is_draw;
using search_detail::make_legal;
using search_detail::mated_score;
using search_detail::own_king_checked;
using search_detail::side_has_pieces;

// Below this bound a node is being mated anyway, and skipping a move could
// hide the only defence.
constexpr int MATE_ZONE = -25000;
// Null-window children evaluate lazily within this much of the bound.
constexpr int LAZY_WINDOW = 150;
// A quiet evasion must be able to lift the evaluation this close to the bound.
constexpr int EVASION_GAIN_MARGIN = 25;
// Standing pat assumes the side to move has this small initiative.
constexpr int STAND_PAT_BONUS = 5;
// An in-check estimate: slightly more, since the check must be answered.
constexpr int IN_CHECK_BONUS = 10;
// Far below the bound pawns are not worth capturing; a pawn that can be
// taken is counted as taken instead.
constexpr int PAWN_FUTILITY = 160;
constexpr int MINOR_FUTILITY = 500;
constexpr int ROOK_FUTILITY = 800;
constexpr int IN_CHECK_CAPTURES_ONLY = 200;
// Quiet moves worth searching at a PV horizon node gain at least this
// much short of alpha.
constexpr int GAINER_WINDOW = 150;
constexpr int CHECK_MARGIN_BASE = 100;

constexpr uint32_t EVEN_OR_BETTER = (1u << 20) | (1u << 21);
constexpr uint32_t HASH_CAPTURE_KEY = 0xffff0000u;
constexpr uint32_t HASH_EVASION_KEY = 0xfff00000u;

// Largest remaining word by unsigned comparison, swapped to the read
// position; 0 at the list end.
inline uint32_t select_word(uint32_t *list, int &index) {
  uint32_t w = list[index];
  if (w == 0) return 0;
  for (int j = index + 1; list[j] != 0; ++j)
    if (list[j] > w) std::swap(list[j], w);
  list[index++] = w;
  return w;
}

// The hash move only orders the list: it is put in front of every other word.
inline void raise_hash_move(uint32_t *begin, uint32_t *end, Move hash_move, bool evasions) {
  if (hash_move == 0) return;
  for (uint32_t *w = begin; w != end; ++w)
    if ((*w & MOVE_BITS) == hash_move) *w = evasions ? (*w & 0xffffu) | HASH_EVASION_KEY : hash_move | HASH_CAPTURE_KEY;
}

// The capture targets of a node `gap` below its bound: the cheap victims
// cannot bring the score back.
template <Colour Us> inline Bitboard futile_targets(Worker &w, int gap) {
  using E = ColourView<opponent<Us>>;
  Bitboard targets = E::pieces(w);
  if (gap > PAWN_FUTILITY) {
    targets &= ~E::pawns(w);
    if (gap > MINOR_FUTILITY) {
      targets &= ~(E::knights(w) | E::bishops(w));
      if (gap > ROOK_FUTILITY) targets &= ~E::rooks(w);
    }
  }
  return targets;
}

struct Probe {
  Move hash_move = 0;
  bool cut = false;
  int value = 0;
};

// The common probe of the quiescence nodes. Depths are not compared (every
// stored bound comes from at least this deep), and a hit does not refresh
// the entry's age. `lo`/`hi` are the window: a lower bound >= hi or an upper
// bound <= lo ends the node; `exact_ends` lets an exact entry end it too.
inline Probe probe(const Worker &w, int lo, int hi, bool exact_ends) {
  const uint64_t key = w.cur_ply->key;
  Probe r;
  const uint32_t key_high = static_cast<uint32_t>(key >> 32);
  int hash_depth = -1;
  const TTSlot *bucket = tt_bucket(key);
  for (int k = 0; k < 4; ++k) {
    const TTEntry e = bucket[k].load();
    if (e.key_high != key_high) continue;
    const int lower = table_value_out(w, e.lower_value), upper = table_value_out(w, e.upper_value);
    if (exact_ends && (e.flags & TT_EXACT)) return {r.hash_move, true, upper};
    if (e.lower_depth != 0 && lower >= hi) return {r.hash_move, true, lower};
    if (e.upper_depth != 0 && upper <= lo) return {r.hash_move, true, upper};
    if (e.move != 0 && e.lower_depth > hash_depth) {
      hash_depth = e.lower_depth;
      r.hash_move = e.move;
    }
  }
  return r;
}

inline uint32_t low_key(uint64_t key) { return static_cast<uint32_t>(key); }
inline uint32_t high_key(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

// The opening of every quiescence node: the end of the ply stack, a draw, a
// window outside the score range (the null-window one for `bound`) or a
// deciding table entry ends the node; `cut` says so, `value` is the answer.
inline Probe open_null_window(Worker &w, int bound) {
  if (search_detail::at_ply_stack_end(w)) return {0, true, w.cur_ply->static_eval};
  if (is_draw(w)) return {0, true, 0};
  if (int edge; search_detail::outside_null_window(bound, edge)) return {0, true, edge};
  return probe(w, bound - 1, bound, false);
}
inline Probe open_window(Worker &w, int alpha, int beta) {
  if (search_detail::at_ply_stack_end(w)) return {0, true, w.cur_ply->static_eval};
  if (is_draw(w)) return {0, true, 0};
  if (beta < -MATE) return {0, true, -MATE};
  if (alpha > MATE) return {0, true, MATE};
  return probe(w, alpha, beta, true);
}

// The evasions an in-check node at estimate `g` tries against `bound`: all
// of them near or above it, below it only captures, with `best` set to the
// estimate that stands in for the quiet evasions left out.
template <Colour Us> inline Bitboard evasion_mask(Worker &w, int g, int bound, int &best) {
  using E = ColourView<opponent<Us>>;
  if (g >= bound) {
    best = mated_score(w);
    return ~Bitboard(0);
  }
  if (g >= bound - IN_CHECK_CAPTURES_ONLY) {
    best = g;
    return E::pieces(w);
  }
  best = g + IN_CHECK_CAPTURES_ONLY;
  Bitboard mask = E::pieces(w) & ~E::pawns(w);
  if (best < bound - MINOR_FUTILITY) mask &= ~(E::knights(w) | E::bishops(w));
  return mask;
}

// Child searches after a move of Us: the in-check twin when the move checks.
// The checking-move generator lists a few moves that do not really check;
// those go to the ordinary routine, whose precondition they meet.
template <Colour Us> inline int null_child(Worker &w, int bound, int depth) {
  constexpr Colour Them = opponent<Us>;
  return gives_check<Us>(w) ? -quiesce_in_check<Them>(w, 1 - bound, depth) : -quiesce<Them>(w, 1 - bound, depth);
}
template <Colour Us> inline int pv_child(Worker &w, int alpha, int beta, int depth) {
  constexpr Colour Them = opponent<Us>;
  return gives_check<Us>(w) ? -pv_quiesce_in_check<Them>(w, -beta, -alpha, depth)
                            : -pv_quiesce<Them>(w, -beta, -alpha, depth);
}

// The evasions of an in-check node within `mask`, the hash move raised.
// Returns the children's depth: a forced reply does not use up depth.
template <Colour Us> inline int list_evasions(Worker &w, uint32_t *list, Bitboard mask, Move hash_move, int depth) {
  uint32_t *end = gen_evasions<Us>(w, list, mask);
  raise_hash_move(list, end, hash_move, true);
  return end - list <= 1 ? depth : depth - 1;
}

// Searches one move of a null-window node, raising `best`; true when the
// move reached the bound (the cut-off is stored, `best` is its value).
template <Colour Us>
inline bool null_window_cut(Worker &w, Move m, int bound, int child_depth, uint64_t key, int &best) {
  if (!make_legal<Us>(w, m, bound - LAZY_WINDOW, bound + LAZY_WINDOW)) return false;
  const int v = null_child<Us>(w, bound, child_depth);
  unmake_move<Us>(w, m);
  if (v > best) {
    best = v;
    if (v >= bound) {
      tt_store_lower(low_key(key), high_key(key), m, 1, table_value_in(w, v));
      return true;
    }
  }
  return false;
}

} // namespace

// ---- Null window, not in check --------------------------------------------
template <Colour Us> int quiesce(Worker &w, int bound, int depth) {
  using V = ColourView<Us>;
  using E = ColourView<opponent<Us>>;
  const Probe hit = open_null_window(w, bound);
  if (hit.cut) return hit.value;
  PlyState *const node = w.cur_ply;
  const uint64_t key = node->key;

  // Step 1. Stand pat.
  const int eval = node->static_eval;
  int best = eval + STAND_PAT_BONUS;
  if (best >= bound) return best;

  // Step 2. Far below the bound: skip the cheap victims, but credit one
  // attacked pawn.
  const Bitboard targets = futile_targets<Us>(w, bound - best);
  if (best < bound - PAWN_FUTILITY && (V::attacks(w) & E::pawns(w))) best += PAWN_FUTILITY;

  // Steps 3-4. Captures, best first; a losing one is skipped unless it
  // uncovers a check.
  uint32_t list[MOVE_LIST_CAPACITY];
  uint32_t *end = gen_captures<Us>(w, list, targets);
  raise_hash_move(list, end, hit.hash_move, false);
  int index = 0;
  while (const uint32_t word = select_word(list, index)) {
    const Move m = word & MOVE_BITS;
    if (!(word & EVEN_OR_BETTER) && m != hit.hash_move && !(V::xray_enemy_king(w) & square_bit[move_from(m)]) &&
        !exchange_safe<Us>(w, m))
      continue;
    if (null_window_cut<Us>(w, m, bound, depth - 1, key, best)) return best;
  }

  // Step 5. Quiet checks on the first plies, when the evaluation is near
  // enough to the bound (292 below it at depth 0, 196 at depth -1).
  if (depth >= -1 && eval >= bound - (12 << (depth + 4)) - CHECK_MARGIN_BASE) {
    gen_checks<Us>(w, list, targets);
    for (uint32_t *p = list; *p; ++p)
      if (null_window_cut<Us>(w, *p & MOVE_BITS, bound, depth - 1, key, best)) return best;
  }

  tt_store_upper(low_key(key), high_key(key), 1, table_value_in(w, best));
  return best;
}

// ---- Null window, in check ------------------------------------------------
template <Colour Us> int quiesce_in_check(Worker &w, int bound, int depth) {
  const Probe hit = open_null_window(w, bound);
  if (hit.cut) return hit.value;
  PlyState *const node = w.cur_ply;
  const uint64_t key = node->key;

  // Step 1. Near or above the bound every evasion is tried; below it only
  // captures, and the estimate stands in for the quiet evasions left out.
  const int eval = node->static_eval;
  int best;
  const Bitboard mask = evasion_mask<Us>(w, eval + IN_CHECK_BONUS, bound, best);

  // Step 2. A forced reply does not use up depth.
  uint32_t list[MOVE_LIST_CAPACITY];
  const int child_depth = list_evasions<Us>(w, list, mask, hit.hash_move, depth);

  // Step 3. Losing blocks and quiet evasions that cannot reach the bound
  // are skipped (and counted), unless the node is being mated anyway.
  int skipped = 0;
  int index = 0;
  while (const uint32_t word = select_word(list, index)) {
    const Move m = word & MOVE_BITS;
    const bool is_hash = m == hit.hash_move;
    if ((word & INTERPOSE_FLAG) && bound > MATE_ZONE && !is_hash && !exchange_safe<Us>(w, m)) {
      ++skipped;
      continue;
    }
    if (w.board[move_to(m)] == EMPTY && (move_kind(m) == MOVE_ORDINARY || move_kind(m) == MOVE_CASTLE) && !is_hash &&
        side_has_pieces<Us>(w) && gain_entry(w, w.board[move_from(m)], m) + eval < bound + EVASION_GAIN_MARGIN &&
        bound > MATE_ZONE) {
      ++skipped;
      continue;
    }
    if (null_window_cut<Us>(w, m, bound, child_depth, key, best)) return best;
  }

  // Step 4. Never claim a mate after skipping an evasion.
  if (skipped > 0 && best < MATE_ZONE) best = bound - 1;
  tt_store_upper(low_key(key), high_key(key), 1, table_value_in(w, best));
  return best;
}

// ---- Open window, not in check --------------------------------------------
template <Colour Us> int pv_quiesce(Worker &w, int alpha, int beta, int depth) {
  const Probe hit = open_window(w, alpha, beta);
  if (hit.cut) return hit.value;
  PlyState *const node = w.cur_ply;
  const uint64_t key = node->key;

  // Step 1. Stand pat; far below alpha the cheap victims are left out and
  // one of them is counted as won.
  const int eval = node->static_eval;
  int best = eval + STAND_PAT_BONUS;
  if (best >= beta) return best;
  Bitboard targets = ColourView<opponent<Us>>::pieces(w);
  if (best > alpha) {
    alpha = best;
  } else if (best < alpha - PAWN_FUTILITY) {
    targets = futile_targets<Us>(w, alpha - best);
    best += PAWN_FUTILITY;
  }
  Move best_m = 0;

  // Searches one move; true when it cut the node off (already stored).
  auto search = [&](Move m, int child_depth) {
    if (!make_legal<Us>(w, m, -MATE, MATE)) return false;
    const int v = pv_child<Us>(w, alpha, beta, child_depth);
    unmake_move<Us>(w, m);
    if (v > best) {
      best = v;
      if (v > alpha) {
        best_m = m;
        alpha = v;
        if (v >= beta) {
          tt_store_lower(low_key(key), high_key(key), m, 1, table_value_in(w, v));
          return true;
        }
      }
    }
    return false;
  };

  // Steps 2-3. Captures best first; the losing ones are put aside.
  uint32_t list[MOVE_LIST_CAPACITY];
  uint32_t deferred[MOVE_LIST_CAPACITY];
  int deferred_count = 0;
  uint32_t *end = gen_captures<Us>(w, list, targets);
  raise_hash_move(list, end, hit.hash_move, false);
  int index = 0;
  while (const uint32_t word = select_word(list, index)) {
    const Move m = word & MOVE_BITS;
    if ((word & EVEN_OR_BETTER) || m == hit.hash_move || exchange_safe<Us>(w, m)) {
      if (search(m, depth - 1)) return best;
    } else {
      deferred[deferred_count++] = m;
    }
  }

  // Step 4. Losing captures only on the first ply below the horizon.
  if (depth > 0)
    for (int i = 0; i < deferred_count; ++i)
      if (search(deferred[i], depth - 1)) return best;

  // Step 5. Quiet checks (868 below alpha at depth 1, down to 196 at -2).
  if (depth >= -2 && eval >= alpha - (12 << (depth + 5)) - CHECK_MARGIN_BASE) {
    gen_checks<Us>(w, list, targets);
    for (uint32_t *p = list; *p; ++p)
      if (search(*p & MOVE_BITS, depth - 1)) return best;
  }

  // Step 6. Quiet moves that have recently gained enough to reach alpha.
  if (depth >= 0 && alpha <= eval + GAINER_WINDOW) {
    gen_quiet_gain<Us>(w, list, alpha - eval);
    for (uint32_t *p = list; *p; ++p) {
      const Move m = *p & MOVE_BITS;
      make_move<Us>(w, m);
      evaluate(w, -MATE, MATE, m);
      // A checking gainer was already tried with the checks.
      if (own_king_checked<Us>(w) || gives_check<Us>(w) || -w.cur_ply->static_eval < alpha) {
        unmake_move<Us>(w, m);
        continue;
      }
      const int v = -pv_quiesce<opponent<Us>>(w, -beta, -alpha, 0);
      unmake_move<Us>(w, m);
      if (v > best) {
        best = v;
        if (v > alpha) {
          alpha = v;
          best_m = m;
          tt_store_lower(low_key(key), high_key(key), m, 1, table_value_in(w, v));
          if (v >= beta) return v;
        }
      }
    }
  }

  if (best_m != 0) tt_store_exact(w, best_m, 1, best);
  else tt_store_upper(low_key(key), high_key(key), 1, table_value_in(w, best));
  return best;
}

// ---- Open window, in check ------------------------------------------------
template <Colour Us> int pv_quiesce_in_check(Worker &w, int alpha, int beta, int depth) {
  const Probe hit = open_window(w, alpha, beta);
  if (hit.cut) return hit.value;
  PlyState *const node = w.cur_ply;
  const uint64_t key = node->key;

  // Step 1. Below alpha only captures are tried, the estimate standing in
  // for the quiet evasions.
  int best;
  const Bitboard mask = evasion_mask<Us>(w, node->static_eval + IN_CHECK_BONUS, alpha, best);

  // Step 2.
  uint32_t list[MOVE_LIST_CAPACITY];
  const int child_depth = list_evasions<Us>(w, list, mask, hit.hash_move, depth);

  // Step 3. Every evasion, no pruning.
  Move best_m = 0;
  int index = 0;
  while (const uint32_t word = select_word(list, index)) {
    const Move m = word & MOVE_BITS;
    if (!make_legal<Us>(w, m, -MATE, MATE)) continue;
    const int v = pv_child<Us>(w, alpha, beta, child_depth);
    unmake_move<Us>(w, m);
    if (v > best) {
      best = v;
      if (v > alpha) {
        best_m = m;
        tt_store_lower(low_key(key), high_key(key), m, 1, table_value_in(w, v));
        if (v >= beta) return v;
        alpha = v;
      }
    }
  }

  if (best_m != 0) tt_store_exact(w, best_m, 1, best);
  else tt_store_upper(low_key(key), high_key(key), 1, table_value_in(w, best));
  return best;
}

template int quiesce<WHITE>(Worker &w, int, int);
template int quiesce<BLACK>(Worker &w, int, int);
template int quiesce_in_check<WHITE>(Worker &w, int, int);
template int quiesce_in_check<BLACK>(Worker &w, int, int);
template int pv_quiesce<WHITE>(Worker &w, int, int, int);
template int pv_quiesce<BLACK>(Worker &w, int, int, int);
template int pv_quiesce_in_check<WHITE>(Worker &w, int, int, int);
template int pv_quiesce_in_check<BLACK>(Worker &w, int, int, int);

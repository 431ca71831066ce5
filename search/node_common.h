// Pieces shared by the principal-variation, null-window, shallow and
// exclusion searches: the draw tests, the best-move slot, the per-colour
// sets they read, and the all-node bodies that the exclusion searches reuse.
#pragma once

#include "bitboard/bitboard.h"
#include "board/board.h"
#include "eval/eval.h"
#include "movegen/colour_view.h"
#include "movegen/movegen.h"
#include "search/colour_sets.h"
#include "search/search.h"

#include <algorithm>
#include <bit>

namespace search_detail {

constexpr int NO_SCORE = -32750;
// Null-window nodes never answer outside these, so a mate score from one
// cannot be confused with the window edges of the PV search.
constexpr int NULL_WINDOW_LIMIT = 29999;

// Plies between the search root (ply-stack record 1) and the current record.
inline int root_distance(Worker &w) { return static_cast<int>(w.cur_ply - (w.ply_stack + 1)); }
// The score of being mated in the current position.
inline int mated_score(Worker &w) { return root_distance(w) - MATE; }

// Fifty-move rule, or the current position seen 4, 6, ... plies ago within
// the reversible stretch (one move by each side cannot bring a position
// back, so distance 2 is not tested).
inline bool is_draw(Worker &w) {
  const PlyState *p = w.cur_ply;
  if (p->fifty_count >= 100) return true;
  if (p->fifty_count >= 4) {
    const uint64_t key = p->key;
    for (int i = 4; i <= w.rep_count && i <= p->fifty_count; i += 2)
      if (w.rep_history[w.rep_count - i] == key) return true;
  }
  return false;
}

// Each node hands its best move to its caller through the last_move field of
// the next record, which is free until a move is made from the node.
inline uint16_t &best_move_slot(Worker &w) { return w.cur_ply[1].last_move; }

// A null-window node whose bound lies outside the range these nodes answer
// is decided by the range's edge.
inline bool outside_null_window(int bound, int &result) {
  if (bound < -NULL_WINDOW_LIMIT) {
    result = -NULL_WINDOW_LIMIT;
    return true;
  }
  if (bound > NULL_WINDOW_LIMIT) {
    result = NULL_WINDOW_LIMIT;
    return true;
  }
  return false;
}

// The side's previous move played backwards (from and to swapped, kind 0);
// 0 when that move was a null move.
inline Move reversal_of_previous(Worker &w) {
  const Move prev = w.cur_ply[-1].last_move;
  return prev == 0 ? 0 : make_move_word(move_to(prev), move_from(prev));
}
// Moving a piece straight back where it came from, with nothing captured,
// repeats a position two plies later at best.
inline bool is_reversal(Worker &w, Move m, Move reversal) {
  return w.cur_ply->fifty_count >= 2 && m == reversal && w.board[move_to(m)] == EMPTY;
}

// The ply stack has a fixed number of records; lines that would run past
// them (endless checks and recaptures along a deep iteration) stop here on
// the static evaluation, leaving room for the quiescence searches below.
constexpr int MAX_SEARCH_PLY = PLY_STACK_SIZE - 40;
inline bool beyond_ply_limit(Worker &w) { return w.cur_ply >= w.ply_stack + MAX_SEARCH_PLY; }
// Capture and check chains are bounded by the material on the board, but the
// quiescence searches still refuse the last records so that no input can
// push a record past the end of the stack.
inline bool at_ply_stack_end(Worker &w) { return w.cur_ply >= w.ply_stack + PLY_STACK_SIZE - 2; }

// A draw scores 0; a line at the ply limit stops on the static evaluation.
inline bool draw_or_ply_limit(Worker &w, int &result) {
  if (is_draw(w)) {
    result = 0;
    return true;
  }
  if (beyond_ply_limit(w)) {
    result = w.cur_ply->static_eval;
    return true;
  }
  return false;
}
// The opening of the null-window nodes deeper than 7 half-plies: the window
// test, the best-move slot cleared, then draws and the ply limit.
inline bool deep_node_decided(Worker &w, int bound, int &result) {
  if (outside_null_window(bound, result)) return true;
  best_move_slot(w) = 0;
  return draw_or_ply_limit(w, result);
}

// A matching entry's move is the hash move when its lower bound is the
// deepest seen so far; it is handed on through the best-move slot at once.
inline void take_hash_move(const TTEntry &e, int &hash_depth, Move &hash_move, uint16_t &slot) {
  if (e.move != 0 && e.lower_depth > hash_depth) {
    hash_depth = e.lower_depth;
    hash_move = e.move;
    slot = e.move;
  }
}
// The probe of the deep null-window nodes. A bound deep enough that decides
// the node ends it (`value`, the entry refreshed) when `trust_lower` or
// `trust_upper` accepts the entry; the caller's node type and material
// decide which stored bounds it trusts.
template <class TrustLower, class TrustUpper>
inline bool probe_decides(Worker &w, uint64_t key, int bound, int depth, Move &hash_move, int &value,
                          TrustLower trust_lower, TrustUpper trust_upper) {
  const uint32_t key_high = static_cast<uint32_t>(key >> 32);
  uint16_t &slot = best_move_slot(w);
  hash_move = 0;
  int hash_depth = 0;
  TTSlot *bucket = tt_bucket(key);
  for (int k = 0; k < 4; ++k) {
    TTEntry e = bucket[k].load();
    if (e.key_high != key_high) continue;
    take_hash_move(e, hash_depth, hash_move, slot);
    if (e.lower_depth >= depth && table_value_out(w, e.lower_value) >= bound && trust_lower(e)) {
      tt_refresh(bucket[k], e);
      value = table_value_out(w, e.lower_value);
      return true;
    }
    if (e.upper_depth >= depth && table_value_out(w, e.upper_value) < bound && trust_upper(e)) {
      tt_refresh(bucket[k], e);
      value = table_value_out(w, e.upper_value);
      return true;
    }
  }
  return false;
}

// Starts loading the table bucket of the position just reached, so that the
// child's probe does not wait for memory while the evaluation runs.
inline void prefetch_bucket(Worker &w) { __builtin_prefetch(tt_bucket(w.cur_ply->key)); }

inline int floor_log2(unsigned n) { return std::bit_width(n) - 1; }

template <Colour Us> inline bool side_has_pieces(Worker &w) {
  return (w.cur_ply->material_flags & (Us == WHITE ? WHITE_HAS_PIECES : BLACK_HAS_PIECES)) != 0;
}
// After a move of Us: Us's king is attacked (the move was illegal).
template <Colour Us> inline bool own_king_checked(Worker &w) { return ColourView<Us>::own_king_checkers(w) != 0; }
// After a move of Us: the enemy king is attacked.
template <Colour Us> inline bool gives_check(Worker &w) { return ColourView<Us>::enemy_king_checkers(w) != 0; }

// Makes `m` and evaluates the new position within [alpha, beta]. A move that
// leaves Us's king attacked is taken back at once and answers false.
template <Colour Us, bool Prefetch = true> inline bool make_legal(Worker &w, Move m, int alpha, int beta) {
  make_move<Us>(w, m);
  if constexpr (Prefetch) prefetch_bucket(w);
  evaluate(w, alpha, beta, m);
  if (own_king_checked<Us>(w)) {
    unmake_move<Us>(w, m);
    return false;
  }
  return true;
}

// A pawn of Us on `to` that no enemy pawn can stop or take on its way.
template <Colour Us> inline bool passed_pawn_on(Worker &w, Square to) {
  const SquareSets &mask = Us == WHITE ? white_passed_mask : black_passed_mask;
  return (mask[to] & w.piece_bb[own<opponent<Us>>(W_PAWN)]) == 0;
}
// The rank a pawn of Us arrived on counts from 1 (own back rank) here.
template <Colour Us> inline bool passed_pawn_arrival(Worker &w, PieceCode mover, Square to, int min_rank) {
  return mover == own<Us>(W_PAWN) && relative_rank<Us>(to) + 1 >= min_rank && passed_pawn_on<Us>(w, to);
}

// Evasion keys for an in-check node: captures keep their capture keys, the
// killers come next, then the rest by history. `keep_interpose` keeps the
// generator's blocking flag (the shallow searches test it) and drops the
// history value's lowest bit so that it cannot fake that flag.
inline void key_evasions(Worker &w, uint32_t *begin, uint32_t *end, bool keep_interpose) {
  const uint32_t k1 = w.cur_ply->killer1, k2 = w.cur_ply->killer2;
  for (uint32_t *word = begin; word != end; ++word) {
    if (*word > 0x80000000u) continue;
    const Move m = *word & MOVE_BITS;
    if (m == k1) *word |= 0x7fff8000u;
    else if (m == k2) *word |= 0x7fff0000u;
    else {
      uint32_t h = w.history_table[w.board[move_from(m)]][move_to(m)];
      if (keep_interpose) *word = (*word & 0xffffu) | ((h & ~1u) << 15);
      else *word = m | (h << 15);
    }
  }
}
// Descending by the whole unsigned word, stable.
inline void sort_words(uint32_t *begin, uint32_t *end) {
  for (uint32_t *i = begin + 1; i < end; ++i) {
    const uint32_t w = *i;
    uint32_t *j = i;
    for (; j > begin && j[-1] < w; --j) *j = j[-1];
    *j = w;
  }
}

// The evasion list of an in-check null-window node: the hash move alone
// first, then every evasion but the hash move by key (see key_evasions for
// `keep_interpose`). Ends with a 0 word; returns that end.
template <Colour Us> uint32_t *in_check_list(Worker &w, uint32_t *list, Move hash_move, bool keep_interpose) {
  uint32_t *begin = list;
  if (hash_move != 0) *begin++ = hash_move;
  uint32_t *end = gen_evasions<Us>(w, begin, ~Bitboard(0));
  uint32_t *out = begin;
  for (uint32_t *word = begin; word != end; ++word)
    if ((*word & MOVE_BITS) != hash_move) *out++ = *word;
  *out = 0;
  key_evasions(w, begin, out, keep_interpose);
  sort_words(begin, out);
  return out;
}

// The null-window search of a node expected to fail high, by depth and
// whether its side is in check.
template <Colour Us> inline int expected_cut_search(Worker &w, int bound, int depth, bool in_check) {
  if (depth <= 7) return in_check ? shallow_search_in_check<Us>(w, bound, depth) : shallow_search<Us>(w, bound, depth);
  return in_check ? cut_search_in_check<Us>(w, bound, depth) : cut_search<Us>(w, bound, depth);
}
// A reduced or full child without check: quiescence at the horizon, the
// shallow search up to depth 7, `Deep` above.
template <Colour Us, int (*Deep)(Worker &, int, int)> inline int child_search(Worker &w, int bound, int depth) {
  if (depth <= 1) return quiesce<Us>(w, bound, 0);
  if (depth <= 7) return shallow_search<Us>(w, bound, depth);
  return Deep(w, bound, depth);
}

// The null move of a deep node: the reply searched 8 to 11 half-plies
// shallower, the further the evaluation is above the bound the more.
template <Colour Us, int (*Deep)(Worker &, int, int)>
inline int null_move_value(Worker &w, int bound, int depth, int static_eval) {
  make_null(w);
  const int r = std::min(static_eval - bound, 96) / 32;
  const int v = -child_search<opponent<Us>, Deep>(w, 1 - bound, depth - 8 - r);
  unmake_null(w);
  return v;
}

// Singular test of a cut node's hash move by the exclusion search `Exclude`:
// the extension when no other move comes near the bound, more so close to
// the root.
template <int (*Exclude)(Worker &, int, int, Move)>
inline int singular_extension(Worker &w, int bound, int depth, Move hash_move) {
  const int r = std::min(depth / 2, 12), ply = root_distance(w);
  int singular = 0;
  if (Exclude(w, bound - depth, depth - r, hash_move) < bound - depth) {
    singular = 4 * ply <= depth ? 2 : 1;
    if (Exclude(w, bound - 2 * depth, depth - r, hash_move) < bound - 2 * depth) {
      singular += 1;
      if (8 * ply <= depth) singular += 1;
    }
  }
  return singular;
}

// The all-node searches, with the exclusion variants folded in: with
// `Exclusion` set, every probe and store uses `key` (the exclusion key) and the
// move `excluded` is never searched.
template <Colour Us, bool Exclusion> int all_node(Worker &w, int bound, int depth, Move excluded, uint64_t key);
template <Colour Us, bool Exclusion>
int all_node_in_check(Worker &w, int bound, int depth, Move excluded, uint64_t key);

} // namespace search_detail

// The search driver: preparing the root on the ply stack, iterative
// deepening with aspiration windows, the instant move, and getting the
// board back after a search that was abandoned anywhere.
#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/frame.h"
#include "search/search.h"

#include <cstring>

int32_t prev_search_depth = 1000;
bool instant_move_allowed = false;
int64_t search_start_time = 0;
int64_t stats_start_time = 0;
const uint8_t root_piece_values[16] = {0, 1, 3, 0, 3, 3, 5, 9, 0, 1, 3, 0, 3, 3, 5, 9};

namespace {

// Game positions before the root that have not yet occurred twice with the
// same side to move are blanked, so that without a clock a single earlier
// occurrence is not scored as a draw.
void thin_repetition_history(Worker &w, int root_index) {
  for (int j = 0; j < root_index; ++j) {
    bool again = false;
    for (int k = j + 2; k < root_index && !again; k += 2) again = w.rep_history[k] == w.rep_history[j];
    if (!again) w.rep_history[j] = 0;
  }
}

// Takes back every move and null move above the root record.
void unwind_to_root(Worker &w) {
  while (w.cur_ply != &w.ply_stack[1]) {
    Move m = w.cur_ply->last_move;
    if (m == 0) unmake_null(w);
    else if (w.side_to_move == WHITE) unmake_move<BLACK>(w, m);
    else unmake_move<WHITE>(w, m);
  }
}

void sort_descending(uint32_t *list) {
  for (int i = 1; list[i] != 0; ++i) {
    uint32_t w = list[i];
    int j = i;
    for (; j > 0 && list[j - 1] < w; --j) list[j] = list[j - 1];
    list[j] = w;
  }
}

} // namespace

void start_search(Worker &w) {
  search_start_time = clock_micros();
  stats_start_time = clock_micros();
  w.rep_count = -1;
  w.best_score = 0;
  w.best_depth = 0;
  w.best_move = 0;
  w.white_nodes = w.black_nodes = w.null_nodes = 0;
  w.tb_hits = 0;

  for (PlyState *p = w.ply_stack; p <= w.cur_ply; ++p) w.rep_history[++w.rep_count] = p->key;
  PlyState root = *w.cur_ply;
  if (no_time_limit && w.cur_ply != w.ply_stack) {
    thin_repetition_history(w, w.rep_count);
    root.last_move = 0;
  }
  std::memset(static_cast<void *>(w.ply_stack), 0, sizeof w.ply_stack);
  w.ply_stack[1] = root;
  w.cur_ply = &w.ply_stack[1];
  tb_rank_root(w);

  tt_new_search();
  w.prev_iteration_score = -30000;
  w.easy_move = false;
  searching = true;
  start_helpers(w);
  try {
    if (w.side_to_move == WHITE) iterative_deepening<WHITE>(w);
    else iterative_deepening<BLACK>(w);
  } catch (const SearchAborted &) {
    // The poller found a limit or read "stop"/"ucinewgame": the board is
    // wherever the search was, and best_move holds the last scored answer.
  }
  // Nothing searches once the answer is out.
  stop_helpers();
  searching = false;
  adopt_deeper_result(w);
  prev_search_depth = w.best_depth;
  unwind_to_root(w);
  print_info(w, clock_micros() - search_start_time, w.best_score);
  print_bestmove(w);
}

template <Colour Us> void iterative_deepening(Worker &w) {
  constexpr Colour Them = opponent<Us>;

  // Step 1. The root's attack sets, for the check test and the generators.
  evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, 0);
  bool in_check = (attacks_of<Them>(w.cur_ply) >> king_square<Us>(w)) & 1;

  // Step 2. Every pseudo-legal move.
  if (in_check) {
    gen_evasions<Us>(w, w.root_moves, ~0ull);
  } else {
    uint32_t *quiet = gen_captures<Us>(w, w.root_moves, w.piece_bb[side_set<Them>]);
    uint32_t *end = gen_quiet<Us>(w, quiet);
    sort_and_drop(end, quiet, 0, 0, 0);
  }

  // Step 3. What the table knows about the root.
  uint64_t key = w.cur_ply->key;
  const TTSlot *bucket = tt_bucket(key);
  Move hash_move = 0, exact_move = 0;
  int hash_depth = 0, exact_depth = 0, exact_score = 0;
  for (int i = 0; i < 4; ++i) {
    const TTEntry e = bucket[i].load();
    if (e.key_high != static_cast<uint32_t>(key >> 32)) continue;
    if (e.move != 0 && e.lower_depth > hash_depth) {
      hash_move = e.move;
      hash_depth = e.lower_depth;
    }
    if (e.flags & TT_EXACT) {
      exact_move = e.move;
      exact_depth = e.lower_depth;
      exact_score = e.upper_value;
    }
  }

  // Step 4. Instant move: the previous search already looked deep enough
  // at this position, and no other move comes within 50 of the stored one.
  // A root in the tables takes its moves from them instead.
  const bool main_thread = w.thread_index == 0;
  const bool tablebase_root = tb_root.state == TbRoot::RANKED;
  if (main_thread && !tablebase_root && exact_move != 0 && exact_depth >= prev_search_depth - 6 &&
      exact_move == hash_move && instant_move_allowed && prev_search_depth >= 18 && move_valid<Us>(w, exact_move) &&
      exact_score >= -24999 && exact_score <= 24999 && !no_time_limit) {
    w.best_score = exact_score;
    w.best_move = exact_move;
    w.best_depth = exact_depth;
    instant_move_allowed = false;
    int bound = exact_score - 50;
    int v = in_check ? exclusion_search_in_check<Us>(w, bound, prev_search_depth - 6, exact_move)
                     : exclusion_search<Us>(w, bound, prev_search_depth - 6, exact_move);
    if (v < bound) return;
  }
  if (main_thread) instant_move_allowed = true;

  // Step 6. Keep the legal moves only.
  uint32_t *out = w.root_moves;
  for (uint32_t *p = w.root_moves; *p != 0; ++p) {
    Move m = *p & 0x7fff;
    make_move<Us>(w, m);
    evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, m);
    bool legal = king_checkers<Us>(w.cur_ply) == 0;
    unmake_move<Us>(w, m);
    if (legal) *out++ = m;
  }
  *out = 0;

  // Step 6b. In the tables: only the moves that keep the best result, and
  // with a clock the only such move at once.
  if (tablebase_root && tb_narrow_root_moves(w.root_moves) == 1 && !no_time_limit) {
    w.best_move = w.root_moves[0];
    w.best_score = tb_root.score;
    return;
  }

  // Step 7. First order: captures by victim then attacker, the hash move
  // ahead of the quiet moves.
  for (uint32_t *p = w.root_moves; *p != 0; ++p) {
    PieceCode victim = w.board[move_to(*p)];
    if (victim != EMPTY && move_kind(*p) != MOVE_CASTLE) {
      uint32_t k = 0xff00u + 16u * root_piece_values[victim] - root_piece_values[w.board[move_from(*p)]];
      *p |= k << 16;
    }
  }
  if (hash_move != 0)
    for (uint32_t *p = w.root_moves; *p != 0; ++p)
      if (*p == hash_move) *p |= 0xffffu << 16;
  sort_descending(w.root_moves);

  // Step 8. Mate or stalemate.
  if (w.root_moves[0] == 0) {
    w.best_score = in_check ? -30000 : 0;
    w.best_move = 0;
    w.best_depth = 0;
    return;
  }

  // Step 9. Deepen two half-plies at a time.
  // The helpers start one or two iterations further on, so that the threads
  // are spread over neighbouring depths rather than all on the same one.
  for (int depth = 2 + 2 * (w.thread_index % 3); depth <= 250; depth += 2) {
    w.fail_low_panic = false;
    w.best_move_changed = false;
    if (depth < 14 || w.best_score < -25000 || w.best_score > 25000) {
      root_search<Us>(w, -30000, 30000, depth);
    } else {
      int alpha = w.best_score - 8;
      if (alpha < -25000) alpha = -30000;
      int beta = w.best_score + 8;
      if (beta > 25000) beta = 30000;
      int delta = 8;
      for (;;) {
        int v = root_search<Us>(w, alpha, beta, depth);
        if (v <= alpha) {
          alpha -= delta;
          w.best_score = alpha;
        } else if (v >= beta) {
          beta += delta;
          w.best_score = beta;
        } else {
          break;
        }
        delta += delta / 2;
      }
    }
    if (depth == 2) {
      // A single move, or one that scores about 200 above the next.
      w.easy_move = w.root_moves[1] == 0 || w.root_moves[0] - w.root_moves[1] >= 0xc80000u;
    }
    w.prev_iteration_score = w.best_score;
    poll_search(w, depth / 2);
  }
}

template void iterative_deepening<WHITE>(Worker &w);
template void iterative_deepening<BLACK>(Worker &w);

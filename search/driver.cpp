// The search driver: preparing the root on the ply stack, iterative
// deepening with aspiration windows, the instant move, and getting the
// board back after a search that was abandoned anywhere.
#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/frame.h"
#include "search/search.h"

#include <cstdio>
#include <cstring>

uint32_t root_moves[ROOT_MOVES_SIZE];
uint32_t best_move = 0;
int32_t best_score = 0;
int32_t best_depth = 0;
int32_t prev_iteration_score = -30000;
int32_t prev_search_depth = 1000;
bool instant_move_allowed = false;
bool easy_move = false;
bool fail_low_panic = false;
bool best_move_changed = false;
int64_t search_start_time = 0;
int64_t stats_start_time = 0;
const uint8_t root_piece_values[16] = {0, 1, 3, 0, 3, 3, 5, 9, 0, 1, 3, 0, 3, 3, 5, 9};

namespace {

// Game positions before the root that have not yet occurred twice with the
// same side to move are blanked, so that without a clock a single earlier
// occurrence is not scored as a draw.
void thin_repetition_history(int root_index) {
  for (int j = 0; j < root_index; ++j) {
    bool again = false;
    for (int k = j + 2; k < root_index && !again; k += 2) again = rep_history[k] == rep_history[j];
    if (!again) rep_history[j] = 0;
  }
}

// Takes back every move and null move above the root record.
void unwind_to_root() {
  while (cur_ply != &ply_stack[1]) {
    Move m = cur_ply->last_move;
    if (m == 0) unmake_null();
    else if (side_to_move == WHITE) unmake_move<BLACK>(m);
    else unmake_move<WHITE>(m);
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

void start_search() {
  search_start_time = clock_micros();
  stats_start_time = clock_micros();
  rep_count = -1;
  best_score = 0;
  best_depth = 0;
  best_move = 0;
  white_nodes = black_nodes = null_nodes = 0;
  tb_hits = 0;
  tb_root_in_tables = false;

  for (PlyState *p = ply_stack; p <= cur_ply; ++p) rep_history[++rep_count] = p->key;
  PlyState root = *cur_ply;
  if (no_time_limit && cur_ply != ply_stack) {
    thin_repetition_history(rep_count);
    root.last_move = 0;
  }
  std::memset(static_cast<void *>(ply_stack), 0, sizeof ply_stack);
  ply_stack[1] = root;
  cur_ply = &ply_stack[1];

  tt_new_search();
  prev_iteration_score = -30000;
  easy_move = false;
  searching = true;
  try {
    if (side_to_move == WHITE) iterative_deepening<WHITE>();
    else iterative_deepening<BLACK>();
  } catch (const SearchAborted &) {
    // The poller found a limit or read "stop"/"ucinewgame": the board is
    // wherever the search was, and best_move holds the last scored answer.
  }
  searching = false;
  prev_search_depth = best_depth;
  unwind_to_root();
  print_info(clock_micros() - search_start_time, best_score);
  print_bestmove();
}

template <Colour Us> void iterative_deepening() {
  constexpr Colour Them = opponent<Us>;

  // Step 1. The root's attack sets, for the check test and the generators.
  evaluate(-EVAL_WIDEST, EVAL_WIDEST, 0);
  bool in_check = (attacks_of<Them>(cur_ply) >> king_square<Us>()) & 1;

  // Step 2. Every pseudo-legal move.
  if (in_check) {
    gen_evasions<Us>(root_moves, ~0ull);
  } else {
    uint32_t *quiet = gen_captures<Us>(root_moves, piece_bb[side_set<Them>]);
    uint32_t *end = gen_quiet<Us>(quiet);
    sort_and_drop(end, quiet, 0, 0, 0);
  }

  // Step 3. What the table knows about the root.
  uint64_t key = cur_ply->key;
  const TTEntry *bucket = tt_bucket(key);
  Move hash_move = 0, exact_move = 0;
  int hash_depth = 0, exact_depth = 0, exact_score = 0;
  for (int i = 0; i < 4; ++i) {
    const TTEntry &e = bucket[i];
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
  const bool tablebase_root = tb_root_candidate();
  if (!tablebase_root && exact_move != 0 && exact_depth >= prev_search_depth - 6 && exact_move == hash_move && instant_move_allowed &&
      prev_search_depth >= 18 && move_valid<Us>(exact_move) && exact_score >= -24999 && exact_score <= 24999 &&
      !no_time_limit) {
    best_score = exact_score;
    best_move = exact_move;
    best_depth = exact_depth;
    instant_move_allowed = false;
    int bound = exact_score - 50;
    int v = in_check ? exclusion_search_in_check<Us>(bound, prev_search_depth - 6, exact_move)
                     : exclusion_search<Us>(bound, prev_search_depth - 6, exact_move);
    if (v < bound) return;
  }
  instant_move_allowed = true;

  // Step 6. Keep the legal moves only.
  uint32_t *out = root_moves;
  for (uint32_t *p = root_moves; *p != 0; ++p) {
    Move m = *p & 0x7fff;
    make_move<Us>(m);
    evaluate(-EVAL_WIDEST, EVAL_WIDEST, m);
    bool legal = king_checkers<Us>(cur_ply) == 0;
    unmake_move<Us>(m);
    if (legal) *out++ = m;
  }
  *out = 0;

  // Step 6b. In the tables: only the moves that keep the best result, and
  // with a clock the only such move at once.
  if (tablebase_root && root_moves[0] != 0) {
    const TbRoot ranked = tb_rank_root<Us>(root_moves);
    if (ranked == TbRoot::PROBE_FAILED) {
      std::printf("info string tablebase probe failed (missing or damaged table); searching without it\n");
      std::fflush(stdout);
    } else if (ranked == TbRoot::RANKED && root_moves[1] == 0 && !no_time_limit) {
      best_move = root_moves[0];
      best_score = tb_root_score;
      return;
    }
  }

  // Step 7. First order: captures by victim then attacker, the hash move
  // ahead of the quiet moves.
  for (uint32_t *p = root_moves; *p != 0; ++p) {
    PieceCode victim = board[move_to(*p)];
    if (victim != EMPTY) {
      uint32_t k = 0xff00u + 16u * root_piece_values[victim] - root_piece_values[board[move_from(*p)]];
      *p |= k << 16;
    }
  }
  if (hash_move != 0)
    for (uint32_t *p = root_moves; *p != 0; ++p)
      if (*p == hash_move) *p |= 0xffffu << 16;
  sort_descending(root_moves);

  // Step 8. Mate or stalemate.
  if (root_moves[0] == 0) {
    best_score = in_check ? -30000 : 0;
    best_move = 0;
    best_depth = 0;
    return;
  }

  // Step 9. Deepen two half-plies at a time.
  for (int depth = 2; depth <= 250; depth += 2) {
    fail_low_panic = false;
    best_move_changed = false;
    if (depth < 14 || best_score < -25000 || best_score > 25000) {
      root_search<Us>(-30000, 30000, depth);
    } else {
      int alpha = best_score - 8;
      if (alpha < -25000) alpha = -30000;
      int beta = best_score + 8;
      if (beta > 25000) beta = 30000;
      int delta = 8;
      for (;;) {
        int v = root_search<Us>(alpha, beta, depth);
        if (v <= alpha) {
          alpha -= delta;
          best_score = alpha;
        } else if (v >= beta) {
          beta += delta;
          best_score = beta;
        } else {
          break;
        }
        delta += delta / 2;
      }
    }
    if (depth == 2) {
      // A single move, or one that scores about 200 above the next.
      easy_move = root_moves[1] == 0 || root_moves[0] - root_moves[1] >= 0xc80000u;
    }
    prev_iteration_score = best_score;
    poll_search(depth / 2);
  }
}

template void iterative_deepening<WHITE>();
template void iterative_deepening<BLACK>();

// Iterative deepening and what surrounds it: preparing the root on the ply
// stack, the iterations with aspiration windows, the instant move, the MultiPV lines,
// waiting out a ponder search, and getting the board back after a search
// that was abandoned anywhere.
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/colour_sets.h"
#include "search/hooks.h"
#include "search/limits.h"
#include "search/search.h"

#include <algorithm>
#include <cstring>
#include <utility>

int32_t prev_search_depth = 1000;
bool instant_move_allowed = false;
int64_t search_start_time = 0;
int64_t stats_start_time = 0;
const uint8_t root_piece_values[16] = {0, 1, 3, 0, 3, 3, 5, 9, 0, 1, 3, 0, 3, 3, 5, 9};
bool multi_pv = false;
int32_t multipv_wanted = 1;
int32_t multipv_shown = 1;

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
  while (w.cur_ply != &w.ply_stack[1]) unmake_last(w, w.cur_ply->last_move);
}

void sort_descending(uint32_t *list) {
  // A mated or stalemated root has an empty list, and the words behind its
  // terminator are the previous search's moves: they must stay behind it.
  if (list[0] == 0) return;
  for (int i = 1; list[i] != 0; ++i) {
    uint32_t w = list[i];
    int j = i;
    for (; j > 0 && list[j - 1] < w; --j) list[j] = list[j - 1];
    list[j] = w;
  }
}

// Line 0 is kept in best_move, best_score and best_depth while it is searched.
void sync_first_line(Worker &w) { w.root_lines[0] = {w.best_move, w.best_score, w.best_depth}; }

// Line `line` is done: it moves up past the lines above it that scored less
// (a deeper look can rate a move left out of line 0 higher after all).
void order_lines(Worker &w, int line) {
  sync_first_line(w);
  for (int j = line; j > 0 && w.root_lines[j].score > w.root_lines[j - 1].score; --j) {
    std::swap(w.root_lines[j], w.root_lines[j - 1]);
    std::swap(w.root_moves[j], w.root_moves[j - 1]);
    if (j == 1) w.best_move_changed = true;
  }
  w.best_move = w.root_lines[0].move;
  w.best_score = w.root_lines[0].score;
  w.best_depth = w.root_lines[0].depth;
}

// The lines a GUI asked for: a playing level's extra candidates stay
// internal, and with one line asked for it is printed as without MultiPV.
void print_lines(Worker &w, const RootLine *lines, int count) {
  const int64_t elapsed = clock_micros() - search_start_time;
  const int shown = std::min(count, multipv_shown);
  for (int i = 0; i < shown; ++i)
    search_hooks.line(w, elapsed, lines[i].score, lines[i].move, lines[i].depth, multipv_shown > 1 ? i + 1 : 0);
}

// The final lines and the move the playing level picks from them (line 1
// without a level): the best lines, as many as were asked for, with the
// last of them given to the line played when it is not among them. So the
// move answered is always one of the lines shown, and with one line asked
// for the GUI's last score is the played move's own.
void print_final_lines(Worker &w, RootLine *lines, int count) {
  const int chosen = strength_choose(lines, count);
  const int last = std::min(count, multipv_shown) - 1;
  if (chosen > last) lines[last] = lines[chosen];
  print_lines(w, lines, count);
  w.best_move = lines[std::min(chosen, last)].move;
}

// The final lines of an abandoned MultiPV search: the lines of the
// iteration that it broke off (line 0 as the answer stands), then those of
// the iteration before for the moves not yet listed. Returns their number.
int final_lines(Worker &w, RootLine *lines) {
  int n = 0;
  sync_first_line(w);
  for (int i = 0; i < std::max(w.lines_done, 1); ++i) lines[n++] = w.root_lines[i];
  for (int i = 0; i < w.completed_count && n < w.multipv_lines; ++i) {
    bool listed = false;
    for (int j = 0; j < n; ++j) listed |= lines[j].move == w.completed_lines[i].move;
    if (!listed) lines[n++] = w.completed_lines[i];
  }
  return n;
}

// A ponder search that ended by itself (its depth, nodes or mate limit, or
// nothing to search) answers only after "ponderhit" or "stop"; an analysis
// search that ran out of iterations (a forced mate reaches the last one in
// milliseconds) only after "stop".
void wait_while_pondering(bool analysis) {
  try {
    while (pondering || analysis) search_hooks.wait_for_input();
  } catch (const SearchAborted &) {
    // "stop", "ucinewgame" or the end of input.
  }
}

// Keeps the root moves named by "go searchmoves"; when none of them is
// legal here, all stay.
void keep_search_moves(Worker &w) {
  auto listed = [](uint32_t m) { return search_move_words.test(m & 0x7fff); };
  uint32_t *const end = std::find(w.root_moves, w.root_moves + ROOT_MOVES_SIZE, 0u);
  if (std::none_of(w.root_moves, end, listed)) return;
  *std::remove_if(w.root_moves, end, [&](uint32_t m) { return !listed(m); }) = 0;
}

// One iteration of one line, with an aspiration window around `score` (the
// line's score from the iteration before) once the depth makes it pay.
template <Colour Us> void search_line(Worker &w, int depth, int line, int &score) {
  if (depth < 14 || score < -25000 || score > 25000) {
    root_search<Us>(w, -30000, 30000, depth, line);
    return;
  }
  int alpha = score - 8;
  if (alpha < -25000) alpha = -30000;
  int beta = score + 8;
  if (beta > 25000) beta = 30000;
  int delta = 8;
  for (;;) {
    int v = root_search<Us>(w, alpha, beta, depth, line);
    // The widened bound stands for the score until the search with it ends.
    // Past every evaluation it opens all the way, as the first window does:
    // widened further it would pass the mates, and a search stopped then
    // would report a bound that is no score at all (or a mate that is not
    // there), so the value that failed stands for the score instead.
    if (v <= alpha) {
      alpha -= delta;
      if (alpha < -25000) alpha = -30000;
      score = alpha >= -25000 ? alpha : v;
    } else if (v >= beta) {
      beta += delta;
      if (beta > 25000) beta = 30000;
      score = beta <= 25000 ? beta : v;
    } else {
      break;
    }
    delta += delta / 2;
  }
}

} // namespace

void start_search(Worker &w) {
  search_start_time = clock_micros();
  stats_start_time = clock_micros();
  w.rep_count = -1;
  // Before the root is ranked: that counts a tablebase hit.
  reset_search_results(w);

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
  // The playing level may want more lines than the option, to choose among.
  multipv_shown = search_options.multipv;
  multipv_wanted = std::max(multipv_shown, strength_lines());
  multi_pv = multipv_wanted > 1;
  strength_limit_search();
  searching = true;
  start_helpers(w, strength_search_alone());
  bool ended_by_itself = true;
  try {
    with_side_to_move(w, [&]<Colour Us> { iterative_deepening<Us>(w); });
  } catch (const SearchAborted &) {
    // The poller found a limit or read "stop"/"ucinewgame": the board is
    // wherever the search was, and best_move holds the last scored answer.
    ended_by_itself = false;
    count_iteration_nodes(w);
  }
  // Nothing searches once the answer is out, nor while a search that ended
  // by itself waits to give it.
  stop_helpers();
  // A ponder search answers the "ponderhit" as before.
  const bool analysis = ended_by_itself && !pondering && only_stop_ends_search();
  if (pondering || analysis) {
    unwind_to_root(w);
    wait_while_pondering(analysis);
  }
  searching = false;
  pondering = false;
  // The MultiPV lines are the main thread's, and bestmove is line 1's move.
  if (!multi_pv) adopt_deeper_result(w);
  // Ended inside the first root move, with no score yet (a clock already
  // spent, the node limit, a "stop" at the first poll): any legal move
  // beats none, and the one being searched leads the root's order.
  if (w.best_move == 0 && w.root_moves[0] != 0) w.best_move = w.root_moves[0] & MOVE_BITS;
  prev_search_depth = w.best_depth;
  unwind_to_root(w);
  if (multi_pv && w.multipv_lines > 0 && w.best_move != 0) {
    RootLine lines[MAX_MULTIPV];
    print_final_lines(w, lines, final_lines(w, lines));
  } else {
    search_hooks.line(w, clock_micros() - search_start_time, w.best_score, w.best_move, w.best_depth, 0);
  }
  search_hooks.best_move(w);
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
      exact_score = table_value_out(w, e.upper_value);
    }
  }

  // Step 4. Instant move: the previous search already looked deep enough
  // at this position, and no other move comes within 50 of the stored one.
  const bool main_thread = w.thread_index == 0;
  // A root in the tables takes its moves from them instead.
  const bool tablebase_root = tb_root.state == TbRoot::RANKED;
  if (main_thread && !tablebase_root && exact_move != 0 && exact_depth >= prev_search_depth - 6 &&
      exact_move == hash_move && instant_move_allowed && prev_search_depth >= 18 && move_valid<Us>(w, exact_move) &&
      exact_score >= -24999 && exact_score <= 24999 && !no_time_limit && !pondering && !multi_pv &&
      search_move_count == 0) {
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
  if (search_move_count > 0) keep_search_moves(w);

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

  // Step 9. Deepen two half-plies at a time, line by line. The helpers
  // start up to two iterations further on, so that the threads are spread
  // over neighbouring depths rather than all on the same one.
  if (multi_pv) {
    const int moves = static_cast<int>(std::find(w.root_moves, w.root_moves + ROOT_MOVES_SIZE, 0u) - w.root_moves);
    w.multipv_lines = std::min(multipv_wanted, moves);
  } else {
    w.multipv_lines = 1;
  }
  for (int depth = main_thread ? 2 : helper_next_depth(w, 0); depth <= 250;
       depth = main_thread ? depth + 2 : helper_next_depth(w, depth)) {
    w.fail_low_panic = false;
    w.best_move_changed = false;
    w.iteration_depth = depth;
    w.iteration_start_nodes = w.white_nodes + w.black_nodes + w.null_nodes;
    for (w.lines_done = 0; w.lines_done < w.multipv_lines; ++w.lines_done) {
      const int line = w.lines_done;
      search_line<Us>(w, depth, line, line == 0 ? w.best_score : w.root_lines[line].score);
      if (line > 0) order_lines(w, line);
    }
    if (depth == 2) {
      // A single move, or one that scores about 200 above the next.
      w.easy_move = w.root_moves[1] == 0 || w.root_moves[0] - w.root_moves[1] >= 0xc80000u;
    }
    w.prev_iteration_score = w.best_score;
    if (multi_pv) {
      sync_first_line(w);
      std::copy(w.root_lines, w.root_lines + w.multipv_lines, w.completed_lines);
      w.completed_count = w.multipv_lines;
      if (main_thread) print_lines(w, w.root_lines, w.multipv_lines);
    }
    count_iteration_nodes(w);
    w.completed_depth = depth;
    w.completed_move = w.best_move;
    w.completed_score = w.best_score;
    publish_iteration(w);
    if (main_thread && helpers_disagree(w)) w.best_move_changed = true;
    search_poll(w, depth / 2);
  }
}

template void iterative_deepening<WHITE>(Worker &w);
template void iterative_deepening<BLACK>(Worker &w);

// The root move loop: one iteration over the legal root moves, the first
// with the full window and the rest with a null window first, keeping the
// answer current after every improvement so that an abandoned search
// still has one. A MultiPV line after the first searches the moves that
// the lines before it did not take, and only records its own answer: the
// time marks follow the best move alone.
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/busy.h"
#include "search/colour_sets.h"
#include "search/hooks.h"
#include "search/limits.h"
#include "search/search.h"


namespace {

// Below every real score: no move scored yet.
constexpr int NO_SCORE = -32750;

// Root words carry the score (or the entry alpha) + 32768 in bits 16-31, so
// that unsigned order is score order. Stable: equal keys keep their order.
void sort_by_score(uint32_t *list) {
  for (int i = 1; list[i] != 0; ++i) {
    uint32_t w = list[i];
    int j = i;
    for (; j > 0 && (list[j - 1] >> 16) < (w >> 16); --j) list[j] = list[j - 1];
    list[j] = w;
  }
}

} // namespace

template <Colour Us> int root_search(Worker &w, int alpha, int beta, int depth, int line) {
  constexpr Colour Them = opponent<Us>;
  if (beta > 30000) beta = 30000;
  if (alpha < -30000) alpha = -30000;
  const bool main_thread = w.thread_index == 0;
  if (depth > 7 && main_thread && line == 0) search_hooks.depth(depth / 2);
  for (uint32_t *p = w.root_moves + line; *p != 0; ++p) *p &= 0x7fff;

  const int entry_alpha = alpha;
  int loop_best = NO_SCORE;
  // A helper leaves for last the root moves another thread is in; the words
  // are root-move indices + 1. The main thread keeps its order, which its
  // reports and time rules follow.
  DeferredMoves later(!main_thread && busy_children_marked(0) && !multi_pv);
  int next = line;
  while (const uint32_t word = later.next([&]() -> uint32_t { return w.root_moves[next] == 0 ? 0 : ++next; })) {
    const int i = static_cast<int>(word) - 1;
    Move m = w.root_moves[i];
    make_move<Us>(w, m);
    evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, m);
    if (later.leaves(w.cur_ply->key, w.thread_index)) {
      unmake_move<Us>(w, m);
      later.defer(word);
      continue;
    }
    bool gives_check = king_checkers<Them>(w.cur_ply) != 0;
    int new_depth = depth - 2 + (gives_check ? 1 : 0);

    if (main_thread && depth > 12 && clock_micros() - search_start_time > 4000000) search_hooks.current_move(m, i + 1);

    int v;
    if (loop_best == NO_SCORE || depth <= 2) {
      v = -pv_search<Them>(w, -beta, -alpha, new_depth, gives_check);
    } else {
      if (new_depth > 7)
        v = -(gives_check ? cut_search_in_check<Them>(w, -alpha, new_depth) : cut_search<Them>(w, -alpha, new_depth));
      else
        v = -(gives_check ? shallow_search_in_check<Them>(w, -alpha, new_depth)
                          : shallow_search<Them>(w, -alpha, new_depth));
      if (v > alpha) {
        if (line == 0) {
          w.best_move_changed = true;
          w.easy_move = false;
        }
        v = -pv_search<Them>(w, -alpha - 1, -alpha, new_depth, gives_check);
        if (v > alpha) v = -pv_search<Them>(w, -beta, -alpha, new_depth, gives_check);
      }
      if (v <= alpha) v = alpha;
    }
    unmake_move<Us>(w, m);

    int key_score = v > alpha ? v : entry_alpha;
    w.root_moves[i] |= static_cast<uint32_t>((key_score + 32768) & 0xffff) << 16;

    if (v > loop_best) {
      loop_best = v;
      if (v > alpha && line > 0) {
        w.root_lines[line] = {m, v, depth};
      } else if (v > alpha) {
        w.best_move = m;
        w.best_score = v;
        w.best_depth = depth;
        if (depth > 8 && main_thread && !multi_pv)
          search_hooks.line(w, clock_micros() - search_start_time, v < beta ? v : beta, m, depth, 0);
        if (v < w.prev_iteration_score - 25) {
          w.fail_low_panic = true;
          w.easy_move = false;
        } else {
          w.fail_low_panic = false;
        }
      }
    }
    if (v > alpha) {
      alpha = v;
    } else if (i == 0) { // the first move of the first line
      w.fail_low_panic = true;
      w.easy_move = false;
    }
    if (v >= beta) break;
  }

  sort_by_score(w.root_moves + line);
  if (line == 0) w.best_depth = depth;
  return loop_best;
}

template int root_search<WHITE>(Worker &w, int, int, int, int);
template int root_search<BLACK>(Worker &w, int, int, int, int);

// The per-thread state: making and freeing workers, and the main thread's.
#include "search/search.h"

#include "platform/platform.h"

#include <algorithm>
#include <iterator>
#include <new>

// The platform's zeroed mapping: its page boundary honours the worker's
// alignment, and on Linux its pages are backed at once, so that a search
// never waits for them.
Worker *new_worker() {
  void *place = platform_map_zeroed(sizeof(Worker));
  if (place == nullptr) throw std::bad_alloc();
  return new (place) Worker;
}

void delete_worker(Worker *w) {
  if (w == nullptr) return;
  w->~Worker();
  platform_unmap(w, sizeof(Worker));
}

void reset_search_results(Worker &w) {
  w.white_nodes = w.black_nodes = w.null_nodes = 0;
  w.tb_hits = 0;
  w.best_move = 0;
  w.best_score = 0;
  w.best_depth = 0;
  w.prev_iteration_score = -30000;
  w.easy_move = w.fail_low_panic = w.best_move_changed = false;
  w.completed_depth = 0;
  w.completed_move = 0;
  w.completed_score = 0;
  w.multipv_lines = w.completed_count = w.lines_done = 0;
  w.iteration_depth = 0;
  w.iteration_start_nodes = 0;
  std::fill(std::begin(w.depth_nodes), std::end(w.depth_nodes), 0);
}

Worker &main_worker() {
  static Worker *const w = new_worker();
  return *w;
}

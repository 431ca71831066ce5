// The poller: the search's own look at the clock and at standard input,
// made between iterations and from every 1024th white move.
#include "driver/driver.h"
#include "driver/input.h"
#include "search/search.h"

bool input_available() {
  if (input_ended()) return false;
  if (input_line_ready()) return true;
  input_fill(false);
  return input_line_ready();
}

namespace {
bool node_limit_reached(const Worker &w) {
  return node_limit != 0 && total_nodes(w) >= static_cast<uint64_t>(node_limit);
}
} // namespace

void poll_search(Position &pos, int depth) {
  Worker &w = main_worker();
  // Only the main thread watches the clock and the input; a helper only
  // learns that the main thread has finished, or stops by itself at the
  // node limit so that the count runs little past it.
  if (&pos != &static_cast<Position &>(w)) {
    if (helpers_must_stop()) throw SearchAborted{};
    if (node_limit_reached(w)) throw SearchAborted{};
    return;
  }
  if (!searching) return;
  int64_t elapsed = clock_micros() - search_start_time;
  if (depth == max_depth) throw SearchAborted{};
  if (elapsed - last_info_time > 1000000) print_statistics(w, elapsed);
  if (elapsed > hard_time_limit) throw SearchAborted{};
  if (node_limit_reached(w)) throw SearchAborted{};
  // best_score is never above what the root is proven to be worth, and a
  // mate in n moves scores MATE + 1 - 2n.
  if (mate_limit != 0 && w.best_score >= MATE + 1 - 2 * mate_limit) throw SearchAborted{};
  // The first seven iterations are never cut by the soft marks, nor are the
  // polls from white moves (depth 0).
  if (depth >= 8) {
    auto marks_passed = [&](int64_t target, int64_t easy, int64_t stable) {
      return (!w.fail_low_panic && elapsed >= target) || (w.easy_move && elapsed >= easy) ||
             (!w.best_move_changed && !w.fail_low_panic && elapsed >= stable);
    };
    if (marks_passed(target_time, easy_move_time, stable_time)) throw SearchAborted{};
    if (pondering && marks_passed(ponder_clock.target_time, ponder_clock.easy_move_time, ponder_clock.stable_time))
      ponder_searched_enough = true;
  }
  while (input_available()) read_and_dispatch();
}

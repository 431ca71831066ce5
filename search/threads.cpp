// The helper threads of the parallel search. Each helper owns a worker and
// runs its own iterative deepening from a copy of the main worker's root;
// the threads help each other only through the shared tables (the
// transposition table, and the marks of the positions they are in). Helpers are
// made once per change of the thread count and wait between searches.
#include "search/busy.h"
#include "search/search.h"

#include "platform/platform.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Helper {
  Worker *worker;
  std::thread thread;
};

std::vector<Helper> helpers;
std::mutex pool_mutex;
std::condition_variable wake;    // a search starts, or the helpers must end
std::condition_variable settled; // the last busy helper went idle
uint64_t search_epoch = 0;       // counts the searches handed out
int busy = 0;                    // helpers still searching
size_t joined = 0;               // helpers taking part in this search
bool closing = false;
std::atomic<bool> stop_requested{false};

// The last finished iteration of each thread (by thread index), packed as
// depth << 16 | move, each on its own cache line: written once an iteration
// by its thread, read by the main thread while it searches.
struct alignas(64) Published {
  std::atomic<uint64_t> word{0};
};
Published published[MAX_SEARCH_THREADS];

// How many iterations ahead of the main thread each helper starts, by its
// index modulo 4: half of the helpers one ahead, a quarter level with the
// main thread and a quarter two ahead, so that every thread deepens by
// itself and more of them work on the next depth than on the current one.
constexpr int START_AHEAD[4] = {2, 1, 0, 1};

void helper_search(Worker &w) {
  try {
    with_side_to_move(w, [&]<Colour Us> { iterative_deepening<Us>(w); });
  } catch (const SearchAborted &) {
    // The main thread has finished; the board is left where it was, and
    // the next search copies a fresh root over it.
    count_iteration_nodes(w);
  }
}

// `seen` starts at the epoch of the last search handed out before the
// helper was made, so that a helper made between searches waits for the
// next one instead of taking the finished one for a new search.
void helper_loop(Worker *w, uint64_t seen) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(pool_mutex);
      wake.wait(lock, [&] { return closing || search_epoch != seen; });
      if (closing) return;
      seen = search_epoch;
    }
    helper_search(*w);
    std::lock_guard<std::mutex> lock(pool_mutex);
    if (--busy == 0) settled.notify_all();
  }
}

void end_helpers() {
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    closing = true;
  }
  wake.notify_all();
  for (Helper &h : helpers) {
    h.thread.join();
    delete_worker(h.worker);
  }
  helpers.clear();
  joined = 0;
  closing = false;
}

} // namespace

void set_search_threads(int count) {
  if (count < 1) count = 1;
  if (static_cast<int>(helpers.size()) == count - 1) return;
  // Registered after the pool's own statics were made, so it runs before
  // they are destroyed: whatever way the process ends, no helper is left
  // waiting on a condition variable that no longer exists.
  static const bool joined_at_exit = (std::atexit(end_search_threads), true);
  (void)joined_at_exit;
  end_helpers();
  helpers.reserve(static_cast<size_t>(count - 1));
  for (int i = 1; i < count; ++i) {
    Worker *w = new_worker();
    w->thread_index = i;
    history_clear(*w); // fresh memory: the other tables read as zero already
    // Only this thread changes search_epoch, and no search runs now.
    helpers.push_back({w, std::thread(helper_loop, w, search_epoch)});
  }
}

int search_thread_limit() {
  const int system = platform_max_threads();
  return system > 0 ? std::min(system, MAX_SEARCH_THREADS) : MAX_SEARCH_THREADS;
}

int search_threads() { return static_cast<int>(helpers.size()) + 1; }

void end_search_threads() { end_helpers(); }

void copy_root(Worker &to, const Worker &from) {
  // The whole position, so that nothing set up with it (castling geometry
  // included) is left behind; only the record pointer must be rebased.
  const int top = static_cast<int>(from.cur_ply - from.ply_stack);
  static_cast<Position &>(to) = from;
  to.cur_ply = to.ply_stack + top;
  reset_search_results(to);
}

void start_helpers(const Worker &main, bool alone) {
  // Helpers left out keep the counts of an earlier search: nothing may read them.
  joined = alone ? 0 : helpers.size();
  busy_reset(joined > 0);
  tt_many_writers = joined > 0;
  if (joined == 0) return;
  stop_requested.store(false, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(pool_mutex);
  for (Helper &h : helpers) copy_root(*h.worker, main);
  for (size_t i = 0; i <= helpers.size(); ++i) published[i].word.store(0, std::memory_order_relaxed);
  busy = static_cast<int>(helpers.size());
  ++search_epoch;
  wake.notify_all();
}

void stop_helpers() {
  if (joined == 0) return;
  stop_requested.store(true, std::memory_order_relaxed);
  std::unique_lock<std::mutex> lock(pool_mutex);
  settled.wait(lock, [] { return busy == 0; });
}

bool helpers_must_stop() { return stop_requested.load(std::memory_order_relaxed); }

void clear_worker_tables(Worker &w) {
  eval_cache_clear(w);
  history_clear(w);
  gain_table_clear(w);
}

namespace {

// A count of this search over the main thread and the helpers taking part.
template <class Count> uint64_t over_all_threads(const Worker &main, Count count) {
  uint64_t n = count(main);
  for (size_t i = 0; i < joined; ++i) n += count(*helpers[i].worker);
  return n;
}

} // namespace

uint64_t total_nodes(const Worker &main) {
  return over_all_threads(main,
                          [](const Worker &w) -> uint64_t { return w.white_nodes + w.black_nodes + w.null_nodes; });
}

uint64_t total_tb_hits(const Worker &main) {
  return over_all_threads(main, [](const Worker &w) -> uint64_t { return w.tb_hits; });
}

void clear_helper_tables() {
  for (Helper &h : helpers) clear_worker_tables(*h.worker);
}

void adopt_deeper_result(Worker &main) {
  const Worker *chosen = nullptr;
  for (size_t i = 0; i < joined; ++i) {
    const Worker &c = *helpers[i].worker;
    // Only finished iterations count: a helper's answer from the middle of
    // one may rest on its first root move alone.
    if (c.completed_move == 0) continue;
    // A main thread stopped before it had any answer takes whatever a
    // helper finished.
    if (main.best_move != 0 && (c.completed_depth <= main.best_depth || c.completed_score < main.best_score))
      continue;
    if (chosen == nullptr || c.completed_depth > chosen->completed_depth ||
        (c.completed_depth == chosen->completed_depth && c.completed_score > chosen->completed_score))
      chosen = &c;
  }
  if (chosen == nullptr) return;
  main.best_move = chosen->completed_move;
  main.best_score = chosen->completed_score;
  main.best_depth = chosen->completed_depth;
}

void publish_iteration(const Worker &w) {
  const uint64_t word = static_cast<uint64_t>(w.completed_depth) << 16 | (w.completed_move & 0xffff);
  published[w.thread_index].word.store(word, std::memory_order_relaxed);
}

int helper_next_depth(const Worker &w, int depth) {
  return depth == 0 ? 2 + 2 * START_AHEAD[w.thread_index % 4] : depth + 2;
}

bool helpers_disagree(const Worker &main) {
  for (size_t i = 0; i < joined; ++i) {
    const uint64_t word = published[i + 1].word.load(std::memory_order_relaxed);
    if (static_cast<int>(word >> 16) >= main.completed_depth && (word & 0xffff) != (main.completed_move & 0xffff))
      return true;
  }
  return false;
}

namespace {
uint64_t own_nodes(const Worker &w) { return w.white_nodes + w.black_nodes + w.null_nodes; }
} // namespace

void count_iteration_nodes(Worker &w) {
  const uint64_t now = own_nodes(w);
  w.depth_nodes[std::min(w.iteration_depth / 2, 125)] += now - w.iteration_start_nodes;
  w.iteration_start_nodes = now;
}

void shared_depth_nodes(const Worker &main, uint64_t &shared, uint64_t &total) {
  shared = own_nodes(main);
  total = total_nodes(main);
  const int deepest = std::min(main.iteration_depth / 2, 125);
  for (size_t i = 0; i < joined; ++i)
    for (int d = 0; d <= deepest; ++d) shared += helpers[i].worker->depth_nodes[d];
}

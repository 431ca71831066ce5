// One search thread's state, sliced by floor: the position (board/), the
// generation tables (movegen/), the evaluation caches (eval/) and what the
// search itself writes. A routine of a lower floor takes only its slice; a
// Worker converts to each of them.
#pragma once

#include "eval/eval.h"

#include <cstdint>

// Thrown by the poller (directly or through the dispatcher) to abandon a
// search; caught by start_search, which then unwinds the board itself.
struct SearchAborted {};

constexpr int ROOT_MOVES_SIZE = 512; // as a move list: every pseudo-legal move

// MultiPV: with the option above 1 (multi_pv, set for the whole search)
// each iteration searches SearchState::multipv_lines lines (the option's
// value, or fewer when the root has fewer moves), line i with the first
// moves of lines 0..i-1 left out. root_moves then starts with the lines'
// moves in line order; line 0 is also best_move, best_score and best_depth.
constexpr int MAX_MULTIPV = 256;
struct RootLine {
  uint32_t move;
  int32_t score;
  int32_t depth;
};

// ==== Per-thread search state ====
// What one thread's search writes besides its board and evaluation state.
struct SearchState {
  uint32_t root_moves[ROOT_MOVES_SIZE];
  uint32_t best_move = 0;
  int32_t best_score = 0;
  int32_t best_depth = 0;
  int32_t prev_iteration_score = -30000;
  bool easy_move = false;
  bool fail_low_panic = false;
  bool best_move_changed = false;
  // The answer of the last iteration searched to its end (depth 0 before
  // the first), which the choice among the threads' answers trusts.
  int32_t completed_depth = 0;
  uint32_t completed_move = 0;
  int32_t completed_score = 0;
  // 0 for the main thread, which alone prints, polls and decides; helpers
  // count from 1.
  int thread_index = 0;
  // The depth of the iteration this thread is in (half-plies).
  int32_t iteration_depth = 0;
  // Nodes by iteration (index depth / 2), for the scaling figures: how much
  // of the helpers' work went to depths the main thread searched as well.
  uint64_t iteration_start_nodes = 0;
  uint64_t depth_nodes[126];
  // Successful tablebase probes of this search, read by the reports like
  // the node counters.
  NodeCounter tb_hits;
  // The MultiPV lines of the current iteration, how many of them are done,
  // and the lines of the last complete iteration.
  int32_t multipv_lines = 0;
  int32_t lines_done = 0;
  int32_t completed_count = 0;
  RootLine root_lines[MAX_MULTIPV];
  RootLine completed_lines[MAX_MULTIPV];
};

// Everything one search thread owns. Large (the pawn hash alone is 2 MB):
// made on the heap by new_worker, never on a stack.
struct Worker : EvalContext, SearchState {};

// A worker on zeroed, lazily touched memory; free with delete_worker.
Worker *new_worker();
void delete_worker(Worker *w);
// A search's results, node counts and time-control flags back at their
// start, for the main thread and every helper alike.
void reset_search_results(Worker &w);
// The main thread's worker: the position the GUI sets up and the one the
// commands (position, go, perft, eval, d) work on.
Worker &main_worker();

// The search: transposition and PV tables, the search driver and root move
// loop, the node searches, quiescence, and the move picker with its history
// and killers.
#pragma once

#include "board/board.h"
#include "eval/eval.h"

#include <atomic>
#include <cstring>
#include <string>

struct Worker;

// ==== Transposition table, PV table, driver, root loop ====

// Thrown by the poller (directly or through the dispatcher) to abandon a
// search; caught by start_search, which then unwinds the board itself.
struct SearchAborted {};

// One transposition entry: a lower-bound half (with the move that failed
// high) and an upper-bound half, each with its own depth (0 = empty).
struct TTEntry {
  uint32_t key_high;
  uint8_t flags;
  uint8_t generation;
  uint8_t upper_depth;
  uint8_t lower_depth;
  uint16_t move;
  int16_t lower_value;
  uint16_t spare;
  int16_t upper_value;
};
static_assert(sizeof(TTEntry) == 16);

enum : uint8_t {
  TT_LOWER = 1,
  TT_UPPER = 2,
  TT_UPPER_FROM_CUT = 4,
  TT_LOWER_FROM_ALL = 8,
  TT_EXACT = 16,
};

// Exact results only, with the full key; read by the reporting code.
struct PVEntry {
  uint32_t key_low;
  uint32_t key_high;
  int32_t value;
  uint16_t move;
  uint8_t depth;
  uint8_t generation;
};
static_assert(sizeof(PVEntry) == 16);

constexpr int PV_HASH_ENTRIES = 65536;

// One slot of a shared table: an entry's 16 bytes as two atomic words, so
// that the search threads may read and write the same slot at once. A
// reader takes a copy and a writer puts a whole entry back. The first word
// is kept XORed with the second: a slot whose two words come from different
// writes then fails the key test instead of pairing one position's key with
// another's bounds and move.
template <class Entry> class TableSlot {
  static_assert(sizeof(Entry) == 16);

public:
  Entry load() const {
    const uint64_t second = words_[1].load(std::memory_order_relaxed);
    const uint64_t first = words_[0].load(std::memory_order_relaxed) ^ second;
    Entry e;
    std::memcpy(static_cast<void *>(&e), &first, 8);
    std::memcpy(reinterpret_cast<char *>(&e) + 8, &second, 8);
    return e;
  }
  void store(const Entry &e) {
    uint64_t first, second;
    std::memcpy(&first, &e, 8);
    std::memcpy(&second, reinterpret_cast<const char *>(&e) + 8, 8);
    words_[0].store(first ^ second, std::memory_order_relaxed);
    words_[1].store(second, std::memory_order_relaxed);
  }

private:
  std::atomic<uint64_t> words_[2];
};
using TTSlot = TableSlot<TTEntry>;
using PVSlot = TableSlot<PVEntry>;
static_assert(sizeof(TTSlot) == 16 && sizeof(PVSlot) == 16);

extern TTSlot *trans_table;
extern uint64_t tt_entries;
extern uint64_t tt_mask; // tt_entries - 4: the first entry of a bucket
extern uint8_t tt_generation;
extern PVSlot pv_hash[PV_HASH_ENTRIES];

// The 4-entry bucket of a key (its lower 32 bits choose it).
inline TTSlot *tt_bucket(uint64_t key) { return trans_table + (static_cast<uint32_t>(key) & tt_mask); }
inline PVSlot *pv_bucket(uint64_t key) { return pv_hash + (static_cast<uint32_t>(key) & 0xfffc); }
// A probe hit keeps its entry from ageing out; an entry of this search is
// not written again, which would only take the line from the other threads.
inline void tt_refresh(TTSlot &slot, TTEntry e) {
  if (e.generation == tt_generation) return;
  e.generation = tt_generation;
  slot.store(e);
}

// Resizes to the largest power of two of megabytes not above `megabytes`
// (clears both tables); returns the size in MB actually in use, which is
// smaller when memory is short.
int tt_allocate(int megabytes);
void tt_clear();
void tt_new_search();
// Permille of the table written or refreshed by the current search, from
// its first thousand entries (every bucket is equally likely to be used).
int tt_hashfull();

void tt_store_upper(uint32_t key_low, uint32_t key_high, int depth, int value);
void tt_store_lower(uint32_t key_low, uint32_t key_high, Move move, int depth, int value);
// These take the key of cur_ply.
void tt_store_upper_cut(Worker &w, int depth, int value);
void tt_store_lower_all(Worker &w, Move move, int depth, int value);
void tt_store_exact(Worker &w, Move move, int depth, int value);
void pv_store(Worker &w, Move move, int depth, int value);

// Search driver state.
constexpr int ROOT_MOVES_SIZE = 512; // as a move list: every pseudo-legal move
// Shared by every thread's search but written by the main thread only: the
// previous search's depth and the instant-move permission.
extern int32_t prev_search_depth;
extern bool instant_move_allowed;
extern int64_t search_start_time;
extern int64_t stats_start_time;
extern const uint8_t root_piece_values[16];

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
// Set at the start of a search for every thread: the MultiPV option's value.
extern bool multi_pv;
extern int32_t multipv_wanted;

// Searches the current position under the limits of the last "go" and
// prints the final info and bestmove lines; the board is back at the
// position it started from (moved to ply record 1).
void start_search(Worker &w);
template <Colour Us> void iterative_deepening(Worker &w);
// One iteration of MultiPV line `line` (0 without MultiPV): the root moves
// from root_moves[line] on.
template <Colour Us> int root_search(Worker &w, int alpha, int beta, int depth, int line = 0);
inline void iterative_deepening_white(Worker &w) { iterative_deepening<WHITE>(w); }
inline void iterative_deepening_black(Worker &w) { iterative_deepening<BLACK>(w); }
inline int root_search_white(Worker &w, int a, int b, int d, int line = 0) { return root_search<WHITE>(w, a, b, d, line); }
inline int root_search_black(Worker &w, int a, int b, int d, int line = 0) { return root_search<BLACK>(w, a, b, d, line); }

// ==== Move picker, history, killers, quiescence ====
constexpr uint16_t HISTORY_START = 2048;

// ==== Per-thread search state ====
// What one thread's search writes besides its board and evaluation state.
struct SearchState {
  // Quiet-move history, indexed [PieceCode of the mover][to-square]. Values
  // stay within 0..0xff00; start-up and new_game reset every value to 2048.
  uint16_t history_table[16][64];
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
struct Worker : Position, EvalState, SearchState {};

// Mate scores go into the hash table counted from the node that stores them
// and come out counted from the current search root, so that a mate found
// by an earlier search, or along another path, keeps its true distance.
// Scores within the tablebase range are not touched.
inline int table_value_in(const Worker &w, int v) {
  const int ply = static_cast<int>(w.cur_ply - (w.ply_stack + 1));
  return v > 28976 ? v + ply : v < -28976 ? v - ply : v;
}
inline int table_value_out(const Worker &w, int v) {
  const int ply = static_cast<int>(w.cur_ply - (w.ply_stack + 1));
  return v > 28976 ? v - ply : v < -28976 ? v + ply : v;
}

// A worker on zeroed, lazily touched memory; free with delete_worker.
Worker *new_worker();
void delete_worker(Worker *w);
// A search's results, node counts and time-control flags back at their
// start, for the main thread and every helper alike.
void reset_search_results(Worker &w);
// The main thread's worker: the position the GUI sets up and the one the
// commands (position, go, perft, eval, d) work on.
Worker &main_worker();

void history_clear(Worker &w);

// ==== Search threads ====
// The main thread plus count - 1 helpers, made now and kept waiting
// between searches. Only while no search runs.
constexpr int MAX_SEARCH_THREADS = 512;
void set_search_threads(int count);
int search_threads();
// Ends and joins every helper, before the process exits.
void end_search_threads();
// A helper's root: the main worker's position with all that was set up with
// it and its game history, and a fresh result and node count.
void copy_root(Worker &to, const Worker &from);
// Hands the prepared root of the main worker (ply record 1, game history,
// table generation) to every helper and sets them searching; alone, the
// main thread searches by itself and the helpers wait.
void start_helpers(const Worker &main, bool alone = false);
// Tells the helpers to stop and waits until every one is idle.
void stop_helpers();
// Polled by the helpers instead of the clock and the input.
bool helpers_must_stop();
// Nodes of this search over all threads.
uint64_t total_nodes(const Worker &main);
// Successful tablebase probes of this search over all threads.
uint64_t total_tb_hits(const Worker &main);
// The per-game tables of one worker: evaluation cache, history and gains.
void clear_worker_tables(Worker &w);
// The per-game tables of the helpers cleared, as new_game does the main's.
void clear_helper_tables();
// Takes over a helper's answer when it finished an iteration deeper than
// any the main thread began, with a score at least as good: the deepest
// such, then the best scored. A main thread without any move takes the
// best finished answer of the helpers.
void adopt_deeper_result(Worker &main);
// After each finished iteration: its depth and move, for the main thread
// to read while it searches.
void publish_iteration(const Worker &w);
// The next depth a helper searches after `depth` (0 before the first): the
// helpers start spread over neighbouring depths by their index.
int helper_next_depth(const Worker &w, int depth);
// A helper finished an iteration at least as deep as the main thread's
// last with another move: the main thread's answer is not yet stable.
bool helpers_disagree(const Worker &main);
// Adds the nodes of the iteration in progress to its depth's count.
void count_iteration_nodes(Worker &w);
// Of this search's nodes over all threads: those spent at depths the main
// thread searched as well, and the total.
void shared_depth_nodes(const Worker &main, uint64_t &shared, uint64_t &total);

// A quiet move for the history and killer rules: castling (whose king may
// land on its own rook in Chess960), or an ordinary move to an empty square.
inline bool is_quiet(Worker &w, Move m) {
  return move_kind(m) == MOVE_CASTLE || (w.board[move_to(m)] == EMPTY && move_kind(m) == MOVE_ORDINARY);
}
// History bonus for a quiet move that cut off (or was a PV node's best
// move), with the killer update that goes with it. Call with the move
// taken back (the mover stands on its from-square again). depth in half-plies.
inline void history_bonus(Worker &w, Move m, int depth) {
  uint16_t &h = w.history_table[w.board[move_from(m)]][move_to(m)];
  h = static_cast<uint16_t>(h + (((0xff00 - h) * depth) >> 8));
  const uint16_t mv = static_cast<uint16_t>(m & 0x7fff);
  if (mv != w.cur_ply->killer1) {
    w.cur_ply->killer2 = w.cur_ply->killer1;
    w.cur_ply->killer1 = mv;
  }
}
// History malus for a quiet move that was searched and did not reach the
// bound; the caller checks static_eval > bound - 50 (alpha - 50 at PV nodes).
inline void history_malus(Worker &w, Move m, int depth) {
  uint16_t &h = w.history_table[w.board[move_from(m)]][move_to(m)];
  h = static_cast<uint16_t>(h - ((h * depth) >> 8));
}

// Stages of next_move. The entry stages are PICK_FULL (ordinary nodes),
// PICK_REDUCED (captures of target_mask, then checks), PICK_LIST (a list the
// caller generated and sorted into moves) and PICK_SHALLOW (captures, checks,
// then quiet moves whose gain reaches margin).
enum : int32_t {
  PICK_FULL = 0,
  PICK_QUIET_LIST = 5, // searches test this stage to know a move is from the quiet list
  PICK_REDUCED = 7,
  PICK_LIST = 11,
  PICK_SHALLOW = 12,
  PICK_GAIN_LIST = 16, // the gain-filtered quiet moves of the shallow order
};
// As large as the generators' MOVE_LIST_CAPACITY (checked where both are
// visible). One capture list never holds more than PICKER_LIST_SIZE words,
// so the deferred losing captures cannot overflow either.
constexpr int PICKER_LIST_SIZE = 512;
constexpr int PICKER_DEFERRED_SIZE = PICKER_LIST_SIZE;

// Per-node state of the staged move picker, owned by the calling search on
// its stack. The caller sets stage, hash_move, target_mask and margin (and,
// for PICK_LIST, fills moves) and zeroes deferred_count and index.
struct MovePicker {
  int32_t stage;
  int32_t margin;
  int32_t deferred_count;
  uint32_t hash_move;
  int32_t index;
  Bitboard target_mask;
  uint32_t moves[PICKER_LIST_SIZE];
  uint32_t deferred[PICKER_DEFERRED_SIZE];
};
// Sets up a picker for an entry stage.
inline void picker_init(MovePicker &p, int32_t stage, uint32_t hash_move, Bitboard target_mask = 0, int32_t margin = 0) {
  p.stage = stage;
  p.margin = margin;
  p.deferred_count = 0;
  p.hash_move = hash_move & 0x7fff;
  p.index = 0;
  p.target_mask = target_mask;
}

// Next move word of the node (the caller masks it with 0x7fff to play it;
// bits 20-21 of a capture's key survive), 0 when there are no more.
template <Colour Us> uint32_t next_move(Worker &w, MovePicker &p);
inline uint32_t next_move_white(Worker &w, MovePicker &p) { return next_move<WHITE>(w, p); }
inline uint32_t next_move_black(Worker &w, MovePicker &p) { return next_move<BLACK>(w, p); }

// Quiescence searches of Us. The null-window pair takes a bound (fail high
// means >= bound); the PV pair an open window. depth starts at 0 (null
// window) or 1 (PV) and counts down; it only chooses the move kinds tried.
template <Colour Us> int quiesce(Worker &w, int bound, int depth);
template <Colour Us> int quiesce_in_check(Worker &w, int bound, int depth);
template <Colour Us> int pv_quiesce(Worker &w, int alpha, int beta, int depth);
template <Colour Us> int pv_quiesce_in_check(Worker &w, int alpha, int beta, int depth);
inline int quiesce_white(Worker &w, int bound, int depth) { return quiesce<WHITE>(w, bound, depth); }
inline int quiesce_black(Worker &w, int bound, int depth) { return quiesce<BLACK>(w, bound, depth); }
inline int quiesce_in_check_white(Worker &w, int bound, int depth) { return quiesce_in_check<WHITE>(w, bound, depth); }
inline int quiesce_in_check_black(Worker &w, int bound, int depth) { return quiesce_in_check<BLACK>(w, bound, depth); }
inline int pv_quiesce_white(Worker &w, int alpha, int beta, int depth) {
  return pv_quiesce<WHITE>(w, alpha, beta, depth);
}
inline int pv_quiesce_black(Worker &w, int alpha, int beta, int depth) {
  return pv_quiesce<BLACK>(w, alpha, beta, depth);
}
inline int pv_quiesce_in_check_white(Worker &w, int alpha, int beta, int depth) {
  return pv_quiesce_in_check<WHITE>(w, alpha, beta, depth);
}
inline int pv_quiesce_in_check_black(Worker &w, int alpha, int beta, int depth) {
  return pv_quiesce_in_check<BLACK>(w, alpha, beta, depth);
}

// ==== Principal-variation, null-window, shallow and exclusion searches ====
// Every routine scores from the side to move's view. The null-window ones
// take a bound and answer >= bound (fail high) or < bound (fail low); a
// caller passes 1 - its own bound and negates the result. Depths are in
// half-plies.
template <Colour Us> int pv_search(Worker &w, int alpha, int beta, int depth, bool in_check);
template <Colour Us> int cut_search(Worker &w, int bound, int depth);
template <Colour Us> int all_search(Worker &w, int bound, int depth);
template <Colour Us> int cut_search_in_check(Worker &w, int bound, int depth);
template <Colour Us> int all_search_in_check(Worker &w, int bound, int depth);
template <Colour Us> int shallow_search(Worker &w, int bound, int depth);
template <Colour Us> int shallow_search_in_check(Worker &w, int bound, int depth);
// All moves but `excluded` against the bound: a result below it means the
// excluded move is singular.
template <Colour Us> int exclusion_search(Worker &w, int bound, int depth, Move excluded);
template <Colour Us> int exclusion_search_in_check(Worker &w, int bound, int depth, Move excluded);

// The key under which an exclusion search of the current position stores.
template <Colour Us> uint64_t exclusion_key(Worker &w, Move excluded);

inline int pv_search_white(Worker &w, int a, int b, int d, bool c) { return pv_search<WHITE>(w, a, b, d, c); }
inline int pv_search_black(Worker &w, int a, int b, int d, bool c) { return pv_search<BLACK>(w, a, b, d, c); }
inline int cut_search_white(Worker &w, int b, int d) { return cut_search<WHITE>(w, b, d); }
inline int cut_search_black(Worker &w, int b, int d) { return cut_search<BLACK>(w, b, d); }
inline int all_search_white(Worker &w, int b, int d) { return all_search<WHITE>(w, b, d); }
inline int all_search_black(Worker &w, int b, int d) { return all_search<BLACK>(w, b, d); }
inline int cut_search_in_check_white(Worker &w, int b, int d) { return cut_search_in_check<WHITE>(w, b, d); }
inline int cut_search_in_check_black(Worker &w, int b, int d) { return cut_search_in_check<BLACK>(w, b, d); }
inline int all_search_in_check_white(Worker &w, int b, int d) { return all_search_in_check<WHITE>(w, b, d); }
inline int all_search_in_check_black(Worker &w, int b, int d) { return all_search_in_check<BLACK>(w, b, d); }
inline int shallow_search_white(Worker &w, int b, int d) { return shallow_search<WHITE>(w, b, d); }
inline int shallow_search_black(Worker &w, int b, int d) { return shallow_search<BLACK>(w, b, d); }
inline int shallow_search_in_check_white(Worker &w, int b, int d) { return shallow_search_in_check<WHITE>(w, b, d); }
inline int shallow_search_in_check_black(Worker &w, int b, int d) { return shallow_search_in_check<BLACK>(w, b, d); }
inline int exclusion_search_white(Worker &w, int b, int d, Move m) { return exclusion_search<WHITE>(w, b, d, m); }
inline int exclusion_search_black(Worker &w, int b, int d, Move m) { return exclusion_search<BLACK>(w, b, d, m); }
inline int exclusion_search_in_check_white(Worker &w, int b, int d, Move m) {
  return exclusion_search_in_check<WHITE>(w, b, d, m);
}
inline int exclusion_search_in_check_black(Worker &w, int b, int d, Move m) {
  return exclusion_search_in_check<BLACK>(w, b, d, m);
}

// The "bench" command: a fixed-depth search of a built-in position list,
// ending with "N nodes M nps". `line` is the whole command ("bench",
// "bench D" or "bench D T"); a missing or unusable depth takes the default,
// and the search runs on one thread unless T asks for more.
void bench_command(Worker &w, const char *line);

// ==== Endgame tablebases ====
// Syzygy tables through the Fathom library (tablebase.cpp). Without tables,
// or built without the library, tb_search_men is 0 and nothing is probed.
// Loading and the limits change only between searches; the searches of
// every thread read them.

// Tablebase wins score below every mate and above every evaluation; the
// search's wins lose a point per ply from the root, the root's own a point
// per ply to its zeroing move (at most TB_MAX_DISTANCE).
constexpr int TB_WIN_SCORE = 28000;
constexpr int TB_MAX_DISTANCE = 900;
static_assert(TB_WIN_SCORE + 1 < 28976, "tablebase wins must not print as mates");
constexpr int TB_PROBE_FAILED = -32767;

extern int tb_search_men;   // most men probed in the search: min(SyzygyProbeLimit, largest table)
extern int tb_search_depth; // fewest half-plies left at a node that probes
extern bool tb_path_set;    // a path is set: info lines carry tbhits

// Loads the tables of the ':'-separated folders ("" or "<empty>" unloads);
// returns what to tell the user.
std::string tb_load(const std::string &paths);
void tb_configure(int probe_depth_plies, int men_limit, bool use_rule50);

// A position as the library takes it: colour sets, kind sets and the
// en-passant square (0 for none).
struct TbPosition {
  uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
  unsigned ep;
};
TbPosition tb_position(const Position &pos);

// The root's ranking, made once per search by the main thread before any
// worker searches (the library's root probe is not thread-safe) and only
// read while they do: the moves that keep the best result the tables
// promise, with the distance to zeroing counted as Syzygy50MoveRule says.
enum class TbRoot { NOT_IN_TABLES, PROBE_FAILED, RANKED };
struct TbRootRanking {
  TbRoot state = TbRoot::NOT_IN_TABLES;
  int score = 0; // the result the kept moves promise
  int count = 0;
  Move moves[256];
};
extern TbRootRanking tb_root;
// Ranks the position at w's current record, counting the probe as w's hit:
// none without tables, with castling rights or with more men than the
// largest table. Tells the user when a table it needed failed.
void tb_rank_root(Worker &w);
// Keeps, in order, the moves of a 0-terminated root list that the ranking
// kept (all of them if it kept none of these); returns how many remain.
int tb_narrow_root_moves(uint32_t *moves);

// The tablebase step of a search node with `depth` half-plies left: true
// with the node's `result` when the tables decide it against [alpha, beta]
// (a win is a lower bound, since a mate may come sooner; a loss an upper
// bound; anything else exact), after storing that in the table.
template <Colour Us> bool tb_node_decided(Worker &w, int depth, int alpha, int beta, int &result);
// Only right after a capture or pawn move: the library answers nothing else,
// and positions further on are reached through one that it did answer.
template <Colour Us> inline bool tablebase_decides(Worker &w, int depth, int alpha, int beta, int &result) {
  if (tb_search_men == 0 || depth < tb_search_depth || w.cur_ply->fifty_count != 0 || w.cur_ply->castling != 0 ||
      __builtin_popcountll(w.occupied) > tb_search_men)
    return false;
  return tb_node_decided<Us>(w, depth, alpha, beta, result);
}

// ==== Playing levels ====
// With UCI_LimitStrength on, the engine searches a node budget set by
// UCI_Elo and then picks its move with a noisy choice among a few MultiPV
// lines, so that it errs like a player of that rating (strength.cpp). With
// the option off nothing here changes what the search does.
constexpr int STRENGTH_MIN_ELO = 1350;
constexpr int STRENGTH_MAX_ELO = 2850;

// How one rating plays: the nodes it may search, the MultiPV lines it
// chooses from, the temperature of the choice (centipawns: a line that many
// below the best is e times less likely) and the most a chosen line may
// score below the best.
struct StrengthLevel {
  int64_t nodes;
  int lines;
  int temperature;
  int max_loss;
};
// The level of a rating; ratings outside the range take its nearest end.
StrengthLevel strength_level(int elo);

// The MultiPV lines the choice needs this search, 0 with the limit off.
int strength_lines();
// A limited search runs on the main thread alone, whatever Threads says:
// the levels were measured on one thread, the node budget means the same
// at every thread count, and a game replays from its seed.
bool strength_search_alone();
// Sets this search's node budget under the last "go" for the playing level
// (a smaller "go nodes" stands; the clock's limits hold too). Does nothing with the
// limit off, and gives no budget to a search that only "stop" may end ("go
// infinite", a bare "go"), which must not answer on its own.
void strength_limit_search();
// The move to play from the final lines (best first, `count` >= 1). Every
// call draws from the game's random sequence; with the limit off it is the
// first line's move.
uint32_t strength_choose(const RootLine *lines, int count);
// A new game starts the random sequence afresh, so that replaying a game's
// commands from "ucinewgame" replays its moves.
void strength_new_game();

// The search: iterative deepening and the root move loop, the node searches,
// quiescence, the move picker with its history and killers, the threads,
// the tablebases and the playing levels. Beside it: the shared tables
// (tt.h), one thread's state (worker.h), the limits and options the caller
// sets (limits.h) and the hooks it installs (hooks.h).
#pragma once

#include "board/board.h"
#include "eval/eval.h"
#include "search/limits.h"
#include "search/tt.h"
#include "search/worker.h"

#include <atomic>
#include <cstring>
#include <string>

// ==== Iterative deepening and the root loop ====

// Iterative deepening state.
// Shared by every thread's search but written by the main thread only: the
// previous search's depth and the instant-move permission.
extern int32_t prev_search_depth;
extern bool instant_move_allowed;
extern int64_t search_start_time;
extern int64_t stats_start_time;
extern const uint8_t root_piece_values[16];

// Set at the start of a search for every thread: the lines searched (the
// MultiPV option's value, or more for a playing level to choose among) and
// the lines printed (the option's value).
extern bool multi_pv;
extern int32_t multipv_wanted;
extern int32_t multipv_shown;

// Searches the current position under the limits of the last "go" and
// prints the final info and bestmove lines; the board is back at the
// position it started from (moved to ply record 1).
void start_search(Worker &w);
template <Colour Us> void iterative_deepening(Worker &w);
// One iteration of MultiPV line `line` (0 without MultiPV): the root moves
// from root_moves[line] on.
template <Colour Us> int root_search(Worker &w, int alpha, int beta, int depth, int line = 0);
inline constexpr auto &iterative_deepening_white = iterative_deepening<WHITE>,
                      &iterative_deepening_black = iterative_deepening<BLACK>;
inline constexpr auto &root_search_white = root_search<WHITE>, &root_search_black = root_search<BLACK>;

// ==== The principal variation read back ====
constexpr int MAX_PV_KEYS = 250;
constexpr int PV_LINE_SIZE = MAX_PV_KEYS + 2;
// The variation from `first` (0 for none) in the current position, rebuilt
// from the PV table: `first`, then each stored move that the validity test
// admits, until a position repeats or a stored move leaves its own king
// attacked (a key collision, left out). Returns how many moves `line`
// holds, at least 1. The board is as it was on return.
int rebuild_pv(Worker &w, Move first, Move (&line)[PV_LINE_SIZE]);
// After a search, best_move (not 0) made and evaluated, which leaves the
// caches warm for the reply, and taken back; with `wanted`, the reply to
// expect: the variation's next move, else a legal move of the
// transposition table; 0 for none.
Move ponder_reply(Worker &w, bool wanted);

// ==== Move picker, history, killers, quiescence ====
constexpr uint16_t HISTORY_START = 2048;


void history_clear(Worker &w);

// The initial position in record 0, and every per-game table cleared.
void new_game(Worker &w);
// What new_game clears besides the position: the hash tables, the
// evaluation cache, history, gains and what one search leaves the next.
void clear_game_memory(Worker &w);

// ==== Search threads ====
// The main thread plus count - 1 helpers, made now and kept waiting
// between searches. Only while no search runs.
constexpr int MAX_SEARCH_THREADS = 512;
// MAX_SEARCH_THREADS, or fewer where the system runs fewer (a browser).
int search_thread_limit();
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
inline constexpr auto &next_move_white = next_move<WHITE>, &next_move_black = next_move<BLACK>;

// Quiescence searches of Us. The null-window pair takes a bound (fail high
// means >= bound); the PV pair an open window. depth starts at 0 (null
// window) or 1 (PV) and counts down; it only chooses the move kinds tried.
template <Colour Us> int quiesce(Worker &w, int bound, int depth);
template <Colour Us> int quiesce_in_check(Worker &w, int bound, int depth);
template <Colour Us> int pv_quiesce(Worker &w, int alpha, int beta, int depth);
template <Colour Us> int pv_quiesce_in_check(Worker &w, int alpha, int beta, int depth);
inline constexpr auto &quiesce_white = quiesce<WHITE>, &quiesce_black = quiesce<BLACK>;
inline constexpr auto &quiesce_in_check_white = quiesce_in_check<WHITE>,
                      &quiesce_in_check_black = quiesce_in_check<BLACK>;
inline constexpr auto &pv_quiesce_white = pv_quiesce<WHITE>, &pv_quiesce_black = pv_quiesce<BLACK>;
inline constexpr auto &pv_quiesce_in_check_white = pv_quiesce_in_check<WHITE>,
                      &pv_quiesce_in_check_black = pv_quiesce_in_check<BLACK>;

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

inline constexpr auto &pv_search_white = pv_search<WHITE>, &pv_search_black = pv_search<BLACK>;
inline constexpr auto &cut_search_white = cut_search<WHITE>, &cut_search_black = cut_search<BLACK>;
inline constexpr auto &all_search_white = all_search<WHITE>, &all_search_black = all_search<BLACK>;
inline constexpr auto &cut_search_in_check_white = cut_search_in_check<WHITE>,
                      &cut_search_in_check_black = cut_search_in_check<BLACK>;
inline constexpr auto &all_search_in_check_white = all_search_in_check<WHITE>,
                      &all_search_in_check_black = all_search_in_check<BLACK>;
inline constexpr auto &shallow_search_white = shallow_search<WHITE>, &shallow_search_black = shallow_search<BLACK>;
inline constexpr auto &shallow_search_in_check_white = shallow_search_in_check<WHITE>,
                      &shallow_search_in_check_black = shallow_search_in_check<BLACK>;
inline constexpr auto &exclusion_search_white = exclusion_search<WHITE>,
                      &exclusion_search_black = exclusion_search<BLACK>;
inline constexpr auto &exclusion_search_in_check_white = exclusion_search_in_check<WHITE>,
                      &exclusion_search_in_check_black = exclusion_search_in_check<BLACK>;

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
static_assert(TB_WIN_SCORE + 1 < MATE_BOUND, "tablebase wins must not print as mates");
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
// The rating range is STRENGTH_MIN_ELO..STRENGTH_MAX_ELO (limits.h).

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
// The line to play from the final lines (best first, `count` >= 1): its
// index, among the level's own number of lines whatever MultiPV shows. Every
// call draws from the game's random sequence; with the limit off it is 0.
int strength_choose(const RootLine *lines, int count);
// A new game starts the random sequence afresh, so that replaying a game's
// commands from "ucinewgame" replays its moves.
void strength_new_game();

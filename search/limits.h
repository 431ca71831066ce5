// What bounds one search, set by the program that runs it before it starts:
// the limits of its "go" (depth, the clock's marks, nodes, mate, pondering,
// the moves to search) and the options the search reads. The search owns
// them; the UCI face fills them in.
#pragma once

#include <bitset>
#include <cstdint>

// Time control; all times are microseconds.
constexpr int64_t NO_TIME_LIMIT = 0x0FFFFFFFFFFFFFFF;
extern int32_t max_depth;
extern int64_t hard_time_limit;
extern int64_t target_time;
extern int64_t easy_move_time;
extern int64_t stable_time;
extern bool no_time_limit;
// The limits of "go nodes N" and "go mate N"; 0 for none.
extern int64_t node_limit;
extern int32_t mate_limit;
// "go ponder": set until "ponderhit" or "stop". The clock limits of that
// "go" wait in ponder_clock meanwhile.
extern bool pondering;
struct PonderClock {
  int64_t hard_time_limit, target_time, easy_move_time, stable_time;
};
extern PonderClock ponder_clock;
// The move texts of "go searchmoves", as given, and the move words that
// are written as one of them (the root keeps the legal ones).
constexpr int MAX_SEARCH_MOVES = 256;
extern char search_moves[MAX_SEARCH_MOVES][6];
extern int search_move_count;
extern std::bitset<0x8000> search_move_words;

// True when the limits of the last "go" leave only "stop" to end the search
// ("go infinite", a bare "go", a clock given only for the opponent).
bool only_stop_ends_search();

// Set while a search runs: the dispatcher then only heeds "quit", "stop",
// "isready" and "ucinewgame".
extern bool searching;

// The options the search reads, handed down whenever they change.
constexpr int STRENGTH_MIN_ELO = 1350;
// The top: the full engine's rating on that scale at 10 s + 0.1 s, no level above it.
constexpr int STRENGTH_MAX_ELO = 2315;
struct SearchOptions {
  int multipv = 1;             // MultiPV
  bool limit_strength = false; // UCI_LimitStrength
  int elo = STRENGTH_MIN_ELO;  // UCI_Elo
};
extern SearchOptions search_options;

// The millisecond tick count times 1000.
int64_t clock_micros();

// The search's limits and options, with the values they have before any
// "go" or "setoption", and the search's clock.
#include "search/limits.h"

#include "platform/platform.h"

int32_t max_depth = 255;
int64_t hard_time_limit = NO_TIME_LIMIT;
int64_t target_time = NO_TIME_LIMIT;
int64_t easy_move_time = NO_TIME_LIMIT;
int64_t stable_time = NO_TIME_LIMIT;
bool no_time_limit = true;
int64_t node_limit = 0;
int32_t mate_limit = 0;
bool pondering = false;
PonderClock ponder_clock;
char search_moves[MAX_SEARCH_MOVES][6];
int search_move_count = 0;
std::bitset<0x8000> search_move_words;
bool searching = false;
SearchOptions search_options;

int64_t clock_micros() { return platform_milliseconds() * 1000; }

bool only_stop_ends_search() {
  return no_time_limit && hard_time_limit == NO_TIME_LIMIT && max_depth > 125 && node_limit == 0 && mate_limit == 0;
}

// A new game: the initial position, and every table that one game or
// search leaves for the next cleared.
#include "search/search.h"

void new_game(Worker &w) {
  place_initial_position(w);
  setup_and_evaluate(w);
  clear_game_memory(w);
}

void clear_game_memory(Worker &w) {
  prev_search_depth = 1000;
  instant_move_allowed = false;
  tt_clear();
  clear_worker_tables(w);
  if (&w == &main_worker()) clear_helper_tables();
}


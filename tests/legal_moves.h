// The legal moves of a position by the engine's own generators, for the
// tests that check what a session answered.
#pragma once

#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/position_fixture.h"
#include "tests/test_support.h"

#include <string>
#include <vector>

// The texts of the legal moves of a position, by the engine's own
// generators, with legality decided after making each move.
inline std::vector<std::string> legal_moves(const std::string &position) {
  init_engine_tables();
  position_command(w, position.c_str());
  fixture::refresh();
  std::vector<std::string> legal;
  for (Move m : fixture::legal_for_side()) legal.push_back(move_text(m));
  return legal;
}

inline bool is_legal(const std::string &position, const std::string &move) {
  for (const std::string &m : legal_moves(position))
    if (m == move) return true;
  return false;
}

// Helpers for the move generation, perft and position-command tests.
#pragma once

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "tests/position_fixture.h"
#include "tests/test_support.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Sets up a position from FEN text through the position command and fills
// the attack sets the generators read.
inline void set_fen(const std::string &fen) {
  position_command(w, ("fen " + fen).c_str());
  attack_pass(w);
}

// The words of a generated list, without the terminator.
inline std::vector<uint32_t> words(const uint32_t *begin, const uint32_t *end) { return {begin, end}; }

inline std::vector<std::string> texts(const std::vector<uint32_t> &ws) {
  std::vector<std::string> t;
  for (uint32_t word : ws) t.emplace_back(move_text(word));
  return t;
}

using fixture::mirror_fen;

struct PerftCase {
  std::string fen;
  std::vector<uint64_t> counts; // counts[d - 1] for depth d
};

// perft.txt: the six published standard positions; perft960.txt: Chess960
// positions counted by stockfish (scripts/chess960_perft_data.py).
inline std::vector<PerftCase> load_perft_cases(const std::string &file = "perft.txt") {
  std::vector<PerftCase> cases;
  std::ifstream in(std::string(VESPIN_TEST_DATA) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream ls(line);
    PerftCase c;
    std::string field;
    std::getline(ls, field, ';');
    c.fen = field.substr(0, field.find_last_not_of(' ') + 1);
    while (std::getline(ls, field, ';')) {
      std::istringstream fs(field);
      std::string depth;
      uint64_t n;
      fs >> depth >> n;
      c.counts.push_back(n);
    }
    cases.push_back(c);
  }
  return cases;
}

// The legal moves of a position by the engine's own generators, for the
// tests that check what a session answered.
#pragma once

#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/test_support.h"

#include <string>
#include <vector>

// The texts of the legal moves of a position, by the engine's own
// generators, with legality decided after making each move.
inline std::vector<std::string> legal_moves(const std::string &position) {
  init_engine_tables();
  position_command(w, position.c_str());
  evaluate(w, -0x7FFF0000, 0x7FFF0000, 0);
  Bitboard enemy = w.side_to_move == WHITE ? w.cur_ply->black_attacks : w.cur_ply->white_attacks;
  Square king = w.side_to_move == WHITE ? w.white_king_square : w.black_king_square;
  static MoveList list;
  uint32_t *end;
  if ((enemy >> king) & 1) {
    end = gen_evasions(w, list);
  } else {
    end = gen_captures(w, list, ~0ull);
    end = gen_quiet(w, end);
  }
  std::vector<std::string> legal;
  for (uint32_t *p = list; p < end; ++p) {
    Move m = *p & 0x7fff;
    bool white_moves = w.side_to_move == WHITE;
    make_move_uncounted(w, m);
    evaluate(w, -0x7FFF0000, 0x7FFF0000, m);
    bool ok = (white_moves ? w.cur_ply->white_king_checkers : w.cur_ply->black_king_checkers) == 0;
    if (white_moves) unmake_move<WHITE>(w, m);
    else unmake_move<BLACK>(w, m);
    if (ok) legal.push_back(move_text(m));
  }
  return legal;
}

inline bool is_legal(const std::string &position, const std::string &move) {
  for (const std::string &m : legal_moves(position))
    if (m == move) return true;
  return false;
}

// Position helpers for the move-ordering and quiescence tests: set up a FEN
// as a search root (ply record 1) with its attack sets filled, mirror
// positions and moves by colour, list every pseudo-legal or legal move, and
// play random games to reach varied positions.
#pragma once

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/colour_view.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/test_support.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace fixture {

// Sets up `fen` in ply record 1, as iterative deepening would for a root, and
// evaluates it so that attack sets, x-rays and pinners are exact.
inline void set_fen(const std::string &fen) {
  init_engine_tables();
  position_command(w, ("fen " + fen).c_str());
  w.ply_stack[1] = w.ply_stack[0];
  w.cur_ply = w.ply_stack + 1;
  ++w.rep_count;
  w.rep_history[w.rep_count] = w.cur_ply->key;
  evaluate(w, -MATE, MATE, NO_MOVE);
}

// Re-evaluates the current position without a window, after a test changed it.
inline void refresh() { evaluate(w, -MATE, MATE, NO_MOVE); }

// The colour-flipped twin of a FEN: ranks reversed, colours swapped, the
// other side to move.
inline std::string mirror_fen(const std::string &fen) {
  std::vector<std::string> fields;
  for (size_t pos = 0; pos < fen.size();) {
    size_t end = fen.find(' ', pos);
    if (end == std::string::npos) end = fen.size();
    fields.push_back(fen.substr(pos, end - pos));
    pos = end + 1;
  }
  while (fields.size() < 6) fields.push_back(fields.size() == 4 ? "0" : fields.size() == 5 ? "1" : "-");
  std::vector<std::string> ranks;
  for (size_t p = 0;;) {
    size_t end = fields[0].find('/', p);
    ranks.push_back(fields[0].substr(p, end == std::string::npos ? std::string::npos : end - p));
    if (end == std::string::npos) break;
    p = end + 1;
  }
  std::string placement;
  for (size_t i = ranks.size(); i-- > 0;) {
    for (char c : ranks[i]) placement += std::isalpha(static_cast<unsigned char>(c)) ? (c ^ 0x20) : c;
    if (i) placement += '/';
  }
  // KQkq keeps its order; Chess960 file letters just change case.
  std::string castling;
  if (fields[2].find_first_not_of("KQkq-") == std::string::npos) {
    for (char c : std::string("KQkq"))
      if (fields[2].find(c ^ 0x20) != std::string::npos) castling += c;
  } else {
    for (char c : fields[2]) castling += static_cast<char>(c ^ 0x20);
  }
  if (castling.empty()) castling = "-";
  std::string ep = fields[3];
  if (ep != "-") ep[1] = static_cast<char>('1' + '8' - ep[1]);
  return placement + (fields[1] == "w" ? " b " : " w ") + castling + " " + ep + " " + fields[4] + " " + fields[5];
}

inline Move mirror_move(Move m) {
  return make_move_word(move_from(m) ^ 56, move_to(m) ^ 56, move_kind(m));
}

// A move from its text ("e2e4", "e7e8q"); kinds for castling and en passant
// are taken from the current position.
inline Move parse(const std::string &text) {
  const Square from = make_square(text[0] - 'a', text[1] - '1');
  const Square to = make_square(text[2] - 'a', text[3] - '1');
  uint32_t kind = MOVE_ORDINARY;
  if (text.size() > 4) {
    switch (text[4]) {
    case 'n': kind = MOVE_PROMOTE_KNIGHT; break;
    case 'b': kind = MOVE_PROMOTE_BISHOP; break;
    case 'r': kind = MOVE_PROMOTE_ROOK; break;
    default: kind = MOVE_PROMOTE_QUEEN; break;
    }
  } else if ((w.board[from] & 7) == W_KING && (from == E1 || from == E8) && (to - from == 2 || from - to == 2)) {
    kind = MOVE_CASTLE;
  } else if ((w.board[from] & 7) == W_PAWN && w.board[to] == EMPTY && file_of(from) != file_of(to)) {
    kind = MOVE_EN_PASSANT;
  }
  return make_move_word(from, to, kind);
}

template <Colour Us> bool in_check() {
  return Us == WHITE ? w.cur_ply->white_king_checkers != 0 : w.cur_ply->black_king_checkers != 0;
}

// Every pseudo-legal move of Us (captures and quiet moves, or the evasions
// when in check), masked to 15 bits.
template <Colour Us> std::vector<Move> pseudo_legal() {
  uint32_t list[MOVE_LIST_CAPACITY];
  std::vector<Move> out;
  if (in_check<Us>()) {
    for (uint32_t *p = list, *end = gen_evasions<Us>(w, list, ~Bitboard(0)); p != end; ++p)
      out.push_back(*p & MOVE_BITS);
    return out;
  }
  for (uint32_t *p = list, *end = gen_captures<Us>(w, list, w.piece_bb[side_set<opponent<Us>>]); p != end; ++p)
    out.push_back(*p & MOVE_BITS);
  for (uint32_t *p = list, *end = gen_quiet<Us>(w, list); p != end; ++p) out.push_back(*p & MOVE_BITS);
  return out;
}

// Plays the move of Us, evaluates, and reports whether it was legal; the
// move stays made either way (take it back with unmake_move<Us>).
template <Colour Us> bool play(Move m) {
  make_move<Us>(w, m);
  evaluate(w, -MATE, MATE, m);
  return Us == WHITE ? w.cur_ply->white_king_checkers == 0 : w.cur_ply->black_king_checkers == 0;
}

template <Colour Us> std::vector<Move> legal() {
  std::vector<Move> out;
  for (Move m : pseudo_legal<Us>()) {
    if (play<Us>(m)) out.push_back(m);
    unmake_move<Us>(w, m);
  }
  return out;
}

inline std::vector<Move> legal_for_side() {
  return with_side_to_move(w, []<Colour Us> { return legal<Us>(); });
}

// Plays `plies` random legal moves from the current position, stopping early
// at a mate or stalemate. The moves stay made, each position evaluated.
inline void random_walk(std::mt19937 &rng, int plies) {
  for (int i = 0; i < plies; ++i) {
    std::vector<Move> moves = legal_for_side();
    if (moves.empty()) return;
    const Move m = moves[rng() % moves.size()];
    with_side_to_move(w, [&]<Colour Us> { play<Us>(m); });
  }
}

} // namespace fixture

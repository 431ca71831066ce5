// Move lists and their ordering keys, the capture, quiet, evasion and
// checking-move generators, the static exchange test and the stored-move
// validity test.
#pragma once

#include "board/board.h"

// ==== Generation context ====
// The per-thread tables that order quiet moves: the quiet-move history,
// indexed [PieceCode of the mover][to-square] (values within 0..0xff00;
// start-up and new_game reset every value to 2048), and the largest recent
// positional gain of each quiet move, by piece:
// gain_table[piece * 4095 + (move & 0xFFF)], learnt by the evaluation.
constexpr int GAIN_TABLE_SIZE = 16 * 4095;
struct GenTables {
  uint16_t history_table[16][64];
  int16_t gain_table[GAIN_TABLE_SIZE];
};
// What the quiet generators read: a position and its thread's tables.
struct GenContext : Position, GenTables {};
inline int16_t &gain_entry(GenTables &t, PieceCode piece, Move move) {
  return t.gain_table[piece * 4095 + (move & 0xFFF)];
}

// ==== Move lists, capture keys, captures, quiet moves, evasions ====
// A move list is an array of words: the Move in bits 0-14, a flag in bit 15
// and an ordering key in bits 16-31, ended by a 0 word. A larger word (as an
// unsigned number) is tried first. Mask with MOVE_BITS before playing.
constexpr uint32_t MOVE_BITS = 0x7FFF;
// Bit 15 in a quiet list: the move's piece attacks the enemy king from its
// to-square (direct checks only).
constexpr uint32_t CHECK_HINT = 0x8000;
// Bit 15 in an evasion list: a non-king piece moves to an empty square,
// i.e. it blocks the check.
constexpr uint32_t INTERPOSE_FLAG = 0x8000;
// Room for every pseudo-legal move of any position that position_usable
// accepts (at most 16 pieces a side), plus the terminator.
constexpr int MOVE_LIST_CAPACITY = 512;
using MoveList = uint32_t[MOVE_LIST_CAPACITY];

// [moving piece][piece on the to-square]: MVV/LVA capture words; column 0
// holds the words of evasion moves to empty squares.
extern uint32_t capture_key[16][16];
void init_capture_keys();

// Captures (with en passant and queen or checking-knight promotions) of Us
// onto `targets` (a subset of the opponent's pieces). Needs the attack sets
// of cur_ply. Returns the address of the terminating 0.
template <Colour Us> uint32_t *gen_captures(Position &w, uint32_t *list, Bitboard targets);
inline constexpr auto &gen_captures_white = gen_captures<WHITE>, &gen_captures_black = gen_captures<BLACK>;
// For the side to move, restricted to the opponent's pieces in `mask`.
uint32_t *gen_captures(Position &w, uint32_t *list, Bitboard mask);

// Every pseudo-legal move the capture generator does not produce, keyed by
// history_table, with CHECK_HINT on direct checks.
template <Colour Us> uint32_t *gen_quiet(GenContext &w, uint32_t *list);
inline constexpr auto &gen_quiet_white = gen_quiet<WHITE>, &gen_quiet_black = gen_quiet<BLACK>;
uint32_t *gen_quiet(GenContext &w, uint32_t *list);

// Quiet moves (no castling, no promotions) whose gain_table entry is at
// least `margin`, keyed by that gain and sorted best first.
template <Colour Us> uint32_t *gen_quiet_gain(GenContext &w, uint32_t *list, int32_t margin);
inline constexpr auto &gen_quiet_gain_white = gen_quiet_gain<WHITE>, &gen_quiet_gain_black = gen_quiet_gain<BLACK>;

// Pseudo-legal answers to a check on Us's king; `mask` limits the king's
// destinations and the squares on which the check may be met. Only call
// with Us in check and exact attack sets in cur_ply.
template <Colour Us> uint32_t *gen_evasions(Position &w, uint32_t *list, Bitboard mask);
inline constexpr auto &gen_evasions_white = gen_evasions<WHITE>, &gen_evasions_black = gen_evasions<BLACK>;
// For the side to move, all squares.
uint32_t *gen_evasions(Position &w, uint32_t *list);

// Whether Us's king is attacked according to cur_ply's attack sets.
template <Colour Us> inline bool king_attacked(const Position &pos) {
  if constexpr (Us == WHITE) return (pos.cur_ply->black_attacks & square_bit[pos.white_king_square]) != 0;
  else return (pos.cur_ply->white_attacks & square_bit[pos.black_king_square]) != 0;
}

// Whether Us may castle to `side` as far as the squares go: the right, the
// squares between king, rook and their destinations empty, the squares the
// king crosses and lands on not attacked by cur_ply's attack sets, and no
// rook or queen waiting behind the castling rook. The king's own square is
// not tested.
template <Colour Us> inline bool castling_open(Position &pos, int side) {
  const CastlingGeometry &g = pos.castling;
  const int i = castle_index<Us>(side);
  const Bitboard their_attacks = Us == WHITE ? pos.cur_ply->black_attacks : pos.cur_ply->white_attacks;
  const Bitboard their_straight = pos.piece_bb[own<opponent<Us>>(W_ROOK)] | pos.piece_bb[own<opponent<Us>>(W_QUEEN)];
  return (pos.cur_ply->castling & (1 << i)) && !(pos.occupied & g.must_be_empty[i]) &&
         !(their_attacks & g.must_be_safe[i]) && !(g.screened[i] & their_straight);
}

// ==== Checking moves, exchange test, validity test, list clean-up ====
// Quiet checking moves of Us (discovered checks, then direct checks that
// survive a cheap-defender test and the exchange test), as bare move words
// in generation order. `exclude`: squares that moves other than pawn pushes
// must not go to. A candidate list: a few listed moves do not check, a few
// checks are missed, and a move may appear twice.
template <Colour Us> uint32_t *gen_checks(Position &w, uint32_t *list, Bitboard exclude);
inline constexpr auto &gen_checks_white = gen_checks<WHITE>, &gen_checks_black = gen_checks<BLACK>;

// Static exchange test of a move of Us that has not been made: false when
// the exchange on the to-square loses Us more than 60. Needs the attack pass
// (x-ray sets and pinners) of the current position.
template <Colour Us> bool exchange_safe(Position &w, Move move);
inline constexpr auto &exchange_safe_white = exchange_safe<WHITE>, &exchange_safe_black = exchange_safe<BLACK>;
extern const int32_t see_value[16];

// Whether a stored 15-bit move (hash move, killer) is pseudo-legal for Us in
// the current position. Key bits above bit 14 are ignored.
template <Colour Us> bool move_valid(Position &w, Move move);
inline constexpr auto &move_valid_white = move_valid<WHITE>, &move_valid_black = move_valid<BLACK>;

// Sorts the words [begin, end) descending (unsigned, stable) and removes the
// words whose low 15 bits equal m1, m2 or m3, zero-filling the freed tail.
// `end` points at the list's terminating 0.
void sort_and_drop(uint32_t *end, uint32_t *begin, uint32_t m1, uint32_t m2, uint32_t m3);

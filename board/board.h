// The position: the one global board, its piece sets and occupancies, the
// stack of per-ply records, the repetition history and node counters, and
// the operations that set it up and move it back and forth.
#pragma once

#include "bitboard/bitboard.h"
#include "board/types.h"

#include <cstddef>
#include <cstdint>

// One record per ply. make_move copies the leading "carried" block in one
// go; everything after `captured` is stale in a fresh record until the
// evaluation or the search writes it.
struct PlyState {
  // -- carried by make_move --
  uint64_t key;
  uint64_t pawn_key;
  uint32_t material;
  PackedScore pst;
  uint8_t castling;
  uint8_t fifty_count;
  uint8_t ep_square;
  PieceCode captured;
  // -- additionally carried by make_null --
  Bitboard white_attacks;
  Bitboard black_attacks;
  Bitboard xray_black_king;
  Bitboard xray_white_king;
  // -- written by the evaluation and the searches --
  int32_t static_eval;
  int32_t positional_eval;
  uint16_t killer1;
  uint16_t killer2;
  uint16_t last_move;
  uint8_t lazy_evals;
  uint8_t saved_material_flags;
  uint8_t material_flags;
  Bitboard white_king_checkers;
  Bitboard black_king_checkers;
};

// Bytes of PlyState that make_move copies into the next record.
constexpr size_t PLY_CARRIED_BYTES = offsetof(PlyState, white_attacks);
// Bytes that make_null copies (the attack sets do not change by passing).
constexpr size_t PLY_NULL_CARRIED_BYTES = offsetof(PlyState, static_eval);

// Material signature: bits 0-7 phase, bits 8-26 material-table index.
constexpr uint32_t MATERIAL_OUT_OF_TABLE = 0x80000000u;
constexpr uint32_t material_index(uint32_t material) { return (material >> 8) & 0x7FFFF; }
constexpr int material_phase(uint32_t material) { return material & 0xFF; }

// material_flags bits (the high bits are endgame classes of the material table).
enum : uint8_t { BLACK_HAS_PIECES = 1, WHITE_HAS_PIECES = 2 };

constexpr int PLY_STACK_SIZE = 256;
constexpr int REP_HISTORY_SIZE = 1024;

// ---- Global position state ------------------------------------------------
extern PieceCode board[64];
extern Bitboard piece_bb[16];
extern Bitboard occupied;
extern Bitboard occupied_rot90;
extern Bitboard occupied_rot45;
extern Bitboard occupied_rot315;
extern uint8_t side_to_move; // 1 = white, 0 = black
extern uint8_t white_king_square;
extern uint8_t black_king_square;
extern PlyState ply_stack[PLY_STACK_SIZE];
extern PlyState *cur_ply;
extern uint64_t rep_history[REP_HISTORY_SIZE];
extern int32_t rep_count;
extern uint64_t white_nodes, black_nodes, null_nodes;

template <Colour Us> inline uint8_t &king_square() {
  if constexpr (Us == WHITE) return white_king_square;
  else return black_king_square;
}

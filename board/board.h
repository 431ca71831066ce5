// The position: a board, its piece sets and occupancies, the
// stack of per-ply records, the repetition history and node counters, and
// the operations that set it up and move it back and forth.
#pragma once

#include "bitboard/bitboard.h"

#include <atomic>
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

// White's make_move polls the clock and the input when the bits of
// white_nodes under the position's poll_mask come round to zero: every 1024th
// white move. Polling four times as often as a 4096-move period costs nothing
// measurable and keeps a search within a few milliseconds of its hard limit
// even on a loaded machine, where the longer period overran a 5 ms limit by
// 30 ms at fast time controls.
constexpr uint64_t WHITE_POLL_MASK = 0x3FF;
// What make_move calls then, with depth 0 (the search also calls it after
// each iteration with the iteration's depth in plies): it may throw to
// abandon the search. The program installs it (the UCI face's poller);
// until then nothing is polled.
struct Position;
using SearchPoll = void (*)(Position &pos, int depth);
extern SearchPoll search_poll;

constexpr int PLY_STACK_SIZE = 256;
constexpr int REP_HISTORY_SIZE = 1024;

// A counter that the thread owning it bumps with a plain load and store
// (no locked instruction in the hot path), and that another thread may read
// at any time for its reports.
class NodeCounter {
public:
  operator uint64_t() const { return n_.load(std::memory_order_relaxed); }
  NodeCounter &operator=(uint64_t v) {
    n_.store(v, std::memory_order_relaxed);
    return *this;
  }
  NodeCounter &operator=(const NodeCounter &other) { return *this = static_cast<uint64_t>(other); }
  uint64_t operator++() {
    const uint64_t v = n_.load(std::memory_order_relaxed) + 1;
    n_.store(v, std::memory_order_relaxed);
    return v;
  }
  uint64_t operator--() {
    const uint64_t v = n_.load(std::memory_order_relaxed) - 1;
    n_.store(v, std::memory_order_relaxed);
    return v;
  }

private:
  std::atomic<uint64_t> n_{0};
};

// ---- Castling geometry ------------------------------------------------------
// The rights stay four bits (WHITE_OO .. BLACK_OOO) whatever the files of
// king and rooks; which rook each right belongs to, and so which squares a
// castling needs, is fixed when a position is set up and holds for every
// position reached from it. With Chess960 off it is always the standard
// geometry. A castling move is the word king square -> king's destination
// (g1/c1, g8/c8) of kind MOVE_CASTLE: the king may stand on its destination
// already (from == to) and the rook may stand there, and the word still
// names exactly one move; the rook comes from the geometry.
enum : int { CASTLE_SHORT = 0, CASTLE_LONG = 1 };
// Index 0-3 of a right bit: bit = 1 << index.
template <Colour Us> constexpr int castle_index(int side) { return (Us == WHITE ? 0 : 2) + side; }
constexpr int castle_side_of(Square king_to) { return file_of(king_to) == 6 ? CASTLE_SHORT : CASTLE_LONG; }
// Where king and rook of a castling land, whatever squares they start on.
template <Colour Us> constexpr Square castle_king_to(int side) {
  return relative_square<Us>(side == CASTLE_SHORT ? G1 : C1);
}
template <Colour Us> constexpr Square castle_rook_to(int side) {
  return relative_square<Us>(side == CASTLE_SHORT ? F1 : D1);
}
struct CastlingGeometry {
  // Rights kept after a move touches a square: new = old & mask[from] & mask[to].
  uint8_t mask[64];
  uint8_t rook_from[4]; // by castle_index
  // Squares that must be empty: everything between king and destination
  // and between rook and destination, except that king and rook.
  Bitboard must_be_empty[4];
  // Squares the king crosses or lands on (its own square is the caller's
  // business: the quiet generator is not used in check).
  Bitboard must_be_safe[4];
  // Squares from which an enemy rook or queen, hidden behind the castling
  // rook today, would hit the king's destination once the rook has left
  // (only a long castling with the rook on b1/b8 has one).
  Bitboard screened[4];
  // Key of each rights value; a right's key depends on its rook's file.
  uint64_t key[16];
};
// UCI_Chess960: castling fields read as X-FEN/Shredder-FEN, castling moves
// written and read as the king taking its own rook. Set only between
// searches.
extern bool chess960;

// ---- Position state -------------------------------------------------------
// One board with everything that moves with it. Each search thread owns one
// (as part of its Worker); the GUI's position is the main thread's.
struct Position : Occupancies {
  PieceCode board[64];
  Bitboard piece_bb[16];
  uint8_t side_to_move; // 1 = white, 0 = black
  uint8_t white_king_square;
  uint8_t black_king_square;
  // The game's move number as a FEN counts it (1 at the start, up by one
  // after each black move). Only the position command keeps it, for the FEN
  // it prints; the search neither reads nor changes it.
  int32_t full_move_number = 1;
  // Cleared by setup_position when the position cannot safely be played.
  bool usable = false;
  PlyState ply_stack[PLY_STACK_SIZE];
  PlyState *cur_ply = ply_stack;
  uint64_t rep_history[REP_HISTORY_SIZE];
  int32_t rep_count;
  NodeCounter white_nodes, black_nodes, null_nodes;
  // White's make_move polls when white_nodes & poll_mask comes to zero.
  uint64_t poll_mask = WHITE_POLL_MASK;
  CastlingGeometry castling;
  // For a piece standing alone between a slider and the enemy king, the
  // slider's square (white sliders pin or x-ray toward the black king):
  // written with the x-ray sets of cur_ply, for the squares in them. Entries
  // are only overwritten, never cleared.
  uint8_t white_pinner[64];
  uint8_t black_pinner[64];
};

// Runs f.template operator()<Us>() with Us the side to move: the one place
// where the colour of a position picks a colour template, at the entries of
// the searches, generators and commands (inside them the colour is known).
template <class F> inline decltype(auto) with_side_to_move(const Position &pos, F &&f) {
  if (pos.side_to_move == WHITE) return f.template operator()<WHITE>();
  return f.template operator()<BLACK>();
}

// The standard rook squares h1, a1, h8, a8 for the next setup_position.
void standard_castling_rooks(Position &pos);

template <Colour Us> inline uint8_t &king_square(Position &pos) {
  if constexpr (Us == WHITE) return pos.white_king_square;
  else return pos.black_king_square;
}

// ==== Zobrist keys ====
// Drawn once at start-up from a fixed seed, so keys are the same every run.
extern uint64_t rng_state;
extern uint64_t zobrist_side;          // in `key` when white is to move
extern uint64_t zobrist_castle[16];    // by castling-rights value; XOR of its bits' entries
// A right's key by castle_index and rook file; the standard files hold the
// zobrist_castle entry of that bit.
extern uint64_t zobrist_castle_file[4][8];
extern uint64_t zobrist_piece[16][64]; // by PieceCode and Square
extern uint64_t zobrist_ep[8];         // by file of the en-passant square
// Mixed once into every pawn_key computed from scratch.
constexpr uint64_t PAWN_KEY_OFFSET = 0x74D3C012A8BF965Eull;
uint64_t random64();
// Called by start-up right after init_attack_tables.
void init_zobrist();

// ==== Setup, make and unmake ====
// What each piece adds to the material signature (index weight << 8 | phase).
inline constexpr uint32_t material_delta[16] = {
    0,        0x144000, 0x24001, 0, 0x2401, 0x4801, 0x403, 0x106,
    0,        0xB64000, 0x6C001, 0, 0x9001, 0x12001, 0xC03, 0x206,
};

// Piece made by a promotion, by special kind (4-7). A bishop is listed as the
// light one; make_move turns it dark on a dark square.
template <Colour Us>
inline constexpr PieceCode promotion_piece[8] = {
    0, 0, 0, 0, own<Us>(W_KNIGHT), own<Us>(W_LIGHT_BISHOP), own<Us>(W_ROOK), own<Us>(W_QUEEN)};

// Positional bonus of a piece on a square, [PieceCode][Square], as packed
// opening/endgame pairs, which make and unmake keep summed in cur_ply->pst;
// the evaluation fills it at start-up (init_pst).
extern PackedScore pst_table[16][64];

// Derives piece sets, occupancies, keys, material and piece-square sum of
// cur_ply from `board`, side_to_move and cur_ply's castling, fifty_count and
// ep_square, and the castling geometry from castling.rook_from (reset to
// the standard squares first unless chess960); prints the "error
// positional" messages. Rights whose king or rook is not at home, and an
// en-passant square with no pawn to take, are dropped so that no generator
// can produce a move that corrupts the board.
// Starts a fresh repetition history (rep_count 0), so that successive
// position commands cannot run it past its end. Returns whether the piece
// counts let the position have attack sets (then filled by the attack
// pass); it is usable if, besides, the side not to move is not in check.
bool setup_position(Position &pos);
// The initial position's board, side to move, rights and counters in
// record 0, for setup_position to derive the rest.
void place_initial_position(Position &pos);

// Fills the attack sets, king checkers, x-ray sets of cur_ply and the pinner
// arrays for the current position, without scoring anything.
void attack_pass(Position &pos);

// False after setup_position found a position the engine cannot safely play
// from: not exactly one king per side, more than 16 pieces or 8 pawns of a
// side, a pawn on rank 1 or 8, or the side not to move in check. Callers
// must not generate, make or search moves from such a position.
bool position_usable(Position &pos);

// A game longer than the ply stack keeps only what the repetition test can
// still use. When cur_ply has reached PLY_REBASE_AT (or rep_count
// REP_REBASE_AT), the records since the last irreversible move (at most
// PLY_REBASE_KEEP of them) move down to the bottom of the stack and
// rep_history is rebuilt from them; otherwise nothing happens. The position
// command calls it before each move it plays.
constexpr int PLY_REBASE_AT = 200;
constexpr int PLY_REBASE_KEEP = 100;
constexpr int REP_REBASE_AT = 768;
void rebase_ply_stack(Position &pos);

template <Colour Us> void make_move(Position &pos, Move move);
template <Colour Us> void unmake_move(Position &pos, Move move);
inline constexpr auto &make_move_white = make_move<WHITE>, &make_move_black = make_move<BLACK>;
inline constexpr auto &unmake_move_white = unmake_move<WHITE>, &unmake_move_black = unmake_move<BLACK>;
// Takes back the move that led to the current record, made by the side not
// to move now; 0 takes back a null move.
void unmake_last(Position &pos, Move move);
void make_null(Position &pos);
void unmake_null(Position &pos);
// Plays a move for the side to move without counting a node or polling.
void make_move_uncounted(Position &pos, Move move);

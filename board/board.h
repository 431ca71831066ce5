// The position: a board, its piece sets and occupancies, the
// stack of per-ply records, the repetition history and node counters, and
// the operations that set it up and move it back and forth.
#pragma once

#include "bitboard/bitboard.h"
#include "board/types.h"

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

// White's make_move polls the clock and the input when the low bits of
// white_nodes come round to zero: every 1024th white move. Polling four times
// as often as a 4096-move period costs nothing measurable and keeps a search
// within a few milliseconds of its hard limit even on a loaded machine,
// where the longer period overran a 5 ms limit by 30 ms at fast time controls.
constexpr uint64_t WHITE_POLL_MASK = 0x3FF;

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

struct Worker;

// ---- Position state -------------------------------------------------------
// One board with everything that moves with it. Each search thread owns one
// (as part of its Worker); the GUI's position is the main thread's.
struct Position : Occupancies {
  PieceCode board[64];
  Bitboard piece_bb[16];
  uint8_t side_to_move; // 1 = white, 0 = black
  uint8_t white_king_square;
  uint8_t black_king_square;
  // Cleared by setup_position when the position cannot safely be played.
  bool usable = false;
  PlyState ply_stack[PLY_STACK_SIZE];
  PlyState *cur_ply = ply_stack;
  uint64_t rep_history[REP_HISTORY_SIZE];
  int32_t rep_count;
  NodeCounter white_nodes, black_nodes, null_nodes;
};

template <Colour Us> inline uint8_t &king_square(Position &pos) {
  if constexpr (Us == WHITE) return pos.white_king_square;
  else return pos.black_king_square;
}

// ==== Zobrist keys ====
// Drawn once at start-up from a fixed seed, so keys are the same every run.
extern uint64_t rng_state;
extern uint64_t zobrist_side;          // in `key` when white is to move
extern uint64_t zobrist_castle[16];    // by castling-rights value; XOR of its bits' entries
extern uint64_t zobrist_piece[16][64]; // by PieceCode and Square
extern uint64_t zobrist_ep[8];         // by file of the en-passant square
// Mixed once into every pawn_key computed from scratch.
constexpr uint64_t PAWN_KEY_OFFSET = 0x74D3C012A8BF965Eull;
uint64_t random64();
// Called by start-up right after init_attack_tables.
void init_zobrist();

// ==== Setup, make and unmake ====
// Rights kept after a move touches a square: new = old & mask[from] & mask[to].
inline constexpr uint8_t castle_mask[64] = {
    13, 15, 15, 15, 12, 15, 15, 14, // rank 1: a1, e1, h1
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    7,  15, 15, 15, 3,  15, 15, 11, // rank 8: a8, e8, h8
};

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

// Derives piece sets, occupancies, keys, material and piece-square sum of
// cur_ply from `board`, side_to_move and cur_ply's castling, fifty_count and
// ep_square; prints the "error positional" messages. Rights whose king or
// rook is not at home, and an en-passant square with no pawn to take, are
// dropped so that no generator can produce a move that corrupts the board.
// Starts a fresh repetition history (rep_count 0), so that successive
// position commands cannot run it past its end.
void setup_position(Worker &w);
// The initial position in record 0, and every per-game table cleared.
void new_game(Worker &w);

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
template <Colour Us> void castle_rook(Position &pos, Square king_to);
template <Colour Us> void uncastle_rook(Position &pos, Square king_to);
inline void make_move_white(Position &pos, Move m) { make_move<WHITE>(pos, m); }
inline void make_move_black(Position &pos, Move m) { make_move<BLACK>(pos, m); }
inline void unmake_move_white(Position &pos, Move m) { unmake_move<WHITE>(pos, m); }
inline void unmake_move_black(Position &pos, Move m) { unmake_move<BLACK>(pos, m); }
inline void castle_rook_white(Position &pos, Square to) { castle_rook<WHITE>(pos, to); }
inline void castle_rook_black(Position &pos, Square to) { castle_rook<BLACK>(pos, to); }
inline void uncastle_rook_white(Position &pos, Square to) { uncastle_rook<WHITE>(pos, to); }
inline void uncastle_rook_black(Position &pos, Square to) { uncastle_rook<BLACK>(pos, to); }
void make_null(Position &pos);
void unmake_null(Position &pos);
// Plays a move for the side to move without counting a node or polling.
void make_move_uncounted(Position &pos, Move move);

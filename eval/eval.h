// Static evaluation: material table, piece-square tables, pawn structure
// and pawn hash, piece and king-safety terms, passed pawns, pawn endings,
// the attack pass and the gain table.
#pragma once

#include "board/board.h"
#include "movegen/movegen.h"

struct EvalState;   // below: the per-thread evaluation state
struct EvalContext; // and the context that holds it

// ==== Piece-square tables ====
// Fills pst_table (board.h) with the evaluation's values; start-up calls it
// before any position is set up.
void init_pst();

// ==== Gain table ====
// The gain table (movegen.h) is zeroed by new_game.
void gain_table_clear(GenTables &t);
// After `move` was made and cur_ply evaluated: raise its entry to the gain
// just seen, or let it decay by one. Captures leave the table alone.
void update_gain(EvalContext &w, Move move);

// ==== Material table, pawn structure and pawn hash, pawn endings ====
// Everything that depends only on the piece counts, precomputed for every
// signature the material index can express.
struct MaterialEntry {
  int16_t value; // balance from white's view, phase-blended and damped
  uint8_t scale; // multiplier of the whole evaluation in 1/128
  uint8_t flags; // copied into material_flags
};
constexpr int MATERIAL_TABLE_SIZE = 419904;
extern MaterialEntry material_table[MATERIAL_TABLE_SIZE];

// Flag bits above BLACK_HAS_PIECES / WHITE_HAS_PIECES (board.h).
enum : uint8_t {
  ENDGAME_CLASS = 0x1C, // bits 2-4, one of the *_ONLY / SINGLE_PAWN classes below
  WHITE_LONE_MINOR = 0x20,
  BLACK_LONE_MINOR = 0x40,
  BISHOP_KNIGHT_MATE = 0x80,
};
constexpr int ENDGAME_CLASS_SHIFT = 2;
enum : uint8_t {
  NO_ENDGAME_CLASS = 0,
  QUEENS_ONLY = 1,
  ROOKS_ONLY = 2,
  SAME_BISHOPS = 3,
  OPPOSITE_BISHOPS = 4,
  KNIGHTS_ONLY = 5,
  BISHOP_VS_KNIGHT = 6,
  SINGLE_PAWN = 7,
};
constexpr int endgame_class(uint8_t flags) { return (flags & ENDGAME_CLASS) >> ENDGAME_CLASS_SHIFT; }

// Fills all of material_table; start-up calls it once.
void init_material_table();

struct MaterialInfo {
  int value; // white's view
  int scale; // 1/128
};
// Reads the entry of cur_ply's signature, recounting piece_bb when the
// signature is marked out of table (and clearing that mark when the counts
// fit again). Stores the flags into cur_ply->material_flags.
MaterialInfo material_lookup(Position &w);
// Plain material count from piece_bb, white's view.
int fallback_material(Position &w);

// Pawn-structure cache entry, keyed by the full pawn_key. 32 bytes.
struct PawnHashEntry {
  uint64_t key;
  uint8_t white_light_pawns;
  uint8_t white_dark_pawns;
  uint8_t black_light_pawns;
  uint8_t black_dark_pawns;
  uint8_t white_passed_files;
  uint8_t black_passed_files;
  uint8_t white_damping; // reduction of a white advantage in 1/64
  uint8_t black_damping;
  PackedScore white_king_shelter; // opening only: penalty * 65536
  PackedScore black_king_shelter;
  PackedScore pawn_score; // white's view
  uint8_t white_pawn_files;
  uint8_t black_pawn_files;
  uint8_t pawnless_files;
  uint8_t spare;
};
static_assert(sizeof(PawnHashEntry) == 32);
constexpr int PAWN_HASH_SIZE = 65536;

// Fills the king-shelter records and builds the pawn-ending bitbases;
// start-up calls it before any evaluation.
void init_shelter_tables();
// Recomputes every field of `entry` (but the spare byte) for cur_ply's
// pawns, kings and castling rights.
void evaluate_pawns(Position &w, PawnHashEntry *entry);
// probe_pawn_hash (eval_terms.h, where the EvalContext is complete) finds the
// entry of the current pawn structure.
// Shelter penalty (small, non-negative) of a king of that colour on k.
int white_shelter(Position &w, Square k);
int black_shelter(Position &w, Square k);

// King-and-pawn-versus-king bitbases (white pawn), built at start-up:
// byte (wk * 64 + bk) * 6 + (pawn rank - 1), bit = pawn file; set = win.
constexpr int KPK_BYTES = 24576;
extern uint8_t kpk_pawn_to_move[KPK_BYTES];
extern uint8_t kpk_defender_to_move[KPK_BYTES];
// Built at start-up right after the shelter tables (both are pawn-evaluation
// tables); callable again, it rebuilds the same tables.
void init_kpk_bitbases();
// The bitbase verdict for a white pawn on t (white king wk, black king bk).
inline bool kpk_win(bool pawn_side_to_move, Square wk, Square bk, Square t) {
  const uint8_t *table = pawn_side_to_move ? kpk_pawn_to_move : kpk_defender_to_move;
  return (table[(wk * 64 + bk) * 6 + rank_of(t) - 1] >> file_of(t)) & 1;
}
// Evaluation of a position with kings and pawns only, given the material
// value and scale from material_lookup (which must have run: the flags are
// read from cur_ply). Probes the pawn hash itself. Writes static_eval, the
// attack and checker sets (x-rays cleared), and also positional_eval
// (white-view score minus material_value) and lazy_evals = 0, so that a
// child's lazy estimate starts from this score.
void evaluate_pawn_ending(EvalContext &w, int material_value, int scale);

// ==== Evaluation frame, piece terms, passed pawns ====
// The static evaluation of the current position, called right after a move
// is made. alpha and beta are the window of the side that made `move` (the
// side not to move now); `move` is the move just played, 0 when none.
// Writes static_eval, positional_eval, lazy_evals, material_flags and every
// attack, checker and x-ray set of cur_ply, and the pinner arrays.
void evaluate(EvalContext &w, int alpha, int beta, Move move);

// The widest window: the evaluation never takes its lazy exit.
constexpr int EVAL_WIDEST = 0x7FFF0000;

// setup_position, then, for a position with attack sets, the evaluation a
// search root gets: record 0 then carries the scores that the moves played
// from it learn their gains from, and the caches hold the position.
void setup_and_evaluate(EvalContext &w);

// Each consecutive lazy evaluation along a path widens the next margin by this.
constexpr int LAZY_MARGIN_STEP = 16;

// Evaluation cache: word = key bits 16-63, static_eval in bits 0-15.
constexpr int EVAL_CACHE_SIZE = 32768;
void eval_cache_clear(EvalState &w);

// ==== Per-thread evaluation state ====
// Everything the evaluation writes, one set per search thread.
struct EvalState {
  // Zero at allocation; never cleared afterwards (entries are validated by key).
  alignas(64) PawnHashEntry pawn_hash[PAWN_HASH_SIZE];
  uint64_t eval_cache[EVAL_CACHE_SIZE];
  // Per king (indexed by the king's colour): attackers x 65536 + weight of
  // the enemy pieces that reach its zone, and the threats its side suffers.
  int king_attack[2];
  int threats_on[2];
};
// What an evaluation reads and writes: the generation context (the
// position, and the gain table it learns into) and its own caches.
struct EvalContext : GenContext, EvalState {};

// (opening x p + endgame x (32 - p)) / 32, truncating toward zero.
constexpr int blend(PackedScore v, int phase) {
  return (opening_part(v) * phase + endgame_part(v) * (32 - phase)) / 32;
}

// The "eval" command: evaluates the current position with the widest
// bounds and no move and prints "eval N" (N = static_eval).
void eval_command(EvalContext &w);

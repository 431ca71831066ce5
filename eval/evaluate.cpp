// The evaluation frame. Every node calls evaluate right after its move;
// it chooses the cheapest path that is good enough: a cache hit, the
// pawn-ending evaluator, a lazy estimate when the score is clearly outside
// the caller's window, or the full evaluation followed by the final
// scalings (material scale, few-pawn-files damping, the bishop-and-knight
// mate drive, the fifty-move fade and the lone-minor draw rules). Scores
// are from white's view until they are stored.
#include "eval/eval_terms.h"

#include <cstdio>
#include <cstdlib>


void eval_cache_clear(EvalState &w) {
  for (uint64_t &entry : w.eval_cache) entry = 0;
}

namespace {

constexpr uint64_t CACHE_KEY_MASK = ~uint64_t{0xFFFF};

// A position set up in record 0 has no parent; it reads as an all-zero
// record (no lazy chain, a zero positional score).
const PlyState no_parent{};

inline bool near(Square king, Square target) { return (king_attacks[target] | square_bit[target]) & square_bit[king]; }

// Whether the side S, ahead with a lone knight or bishop, cannot win:
// a bishop that does not control the promotion corner of its rook pawns,
// a knight with a rook pawn on the seventh and the king in the corner,
// or no pawn at all.
template <Colour S> bool lone_minor_draw(EvalContext &w) {
  constexpr Colour D = opponent<S>;
  const Bitboard pawns = w.piece_bb[own<S>(W_PAWN)], defender_pawns = w.piece_bb[own<D>(W_PAWN)];
  const Square defender_king = king_square<D>(w);
  if (!pawns) return true;
  const Bitboard bishops = w.piece_bb[own<S>(W_LIGHT_BISHOP)] | w.piece_bb[own<S>(W_DARK_BISHOP)];
  if (bishops) {
    const bool bishop_dark = bishops & DARK_SQUARES;
    // The h-file corner first, then the a-file one; the bishop misses
    // exactly one of them.
    for (int f : {7, 0}) {
      const Square corner = relative_square<S>(make_square(f, 7));
      const bool corner_dark = square_bit[corner] & DARK_SQUARES;
      if (bishop_dark == corner_dark || (pawns & ~file_mask[f]) || !near(defender_king, corner)) continue;
      // Pawn on the fifth against pawns on the sixth and the knight-file
      // seventh: the defender's own pawns can be forced into zugzwang.
      const int g = f == 7 ? 6 : 1;
      const bool zugzwang = (pawns & square_bit[relative_square<S>(make_square(f, 4))]) &&
                            defender_pawns == (square_bit[relative_square<S>(make_square(f, 5))] |
                                               square_bit[relative_square<S>(make_square(g, 6))]);
      return !zugzwang;
    }
    return false;
  }
  for (int f : {0, 7})
    if (pawns == square_bit[relative_square<S>(make_square(f, 6))] &&
        near(defender_king, relative_square<S>(make_square(f, 7))))
      return true;
  return false;
}

// Steps 7 and 8 of the full path: from the positional sum to the stored
// score. `v` is the whole positional PackedScore, white's view.
int final_score(EvalContext &w, PackedScore v, int value, int scale, const PawnHashEntry &pawns, uint8_t flags) {
  const PlyState &ply = *w.cur_ply;
  int x = ((blend(v, material_phase(ply.material)) + value) * scale) / 128;

  // A side with few pawn files has fewer ways to convert.
  if (x <= 0) x += (pawns.black_damping * (-x < 100 ? -x : 100)) / 64;
  else x -= (pawns.white_damping * (x < 100 ? x : 100)) / 64;

  if (flags & BISHOP_KNIGHT_MATE) {
    if (x >= 1) x -= 10 * mate_corner_distance(w, w.black_king_square);
    else x += 10 * mate_corner_distance(w, w.white_king_square);
  }

  // Fade toward the fifty-move draw. Past 114 plies the factor would turn
  // negative and flip the score's sign; it stays at zero instead.
  if (ply.fifty_count > 50) {
    int left = 114 - ply.fifty_count;
    x = x * (left > 0 ? left : 0) / 64;
  }

  if (x <= 0 && (flags & BLACK_LONE_MINOR) && lone_minor_draw<BLACK>(w)) x = 0;
  if (x >= 1 && (flags & WHITE_LONE_MINOR) && lone_minor_draw<WHITE>(w)) x = 0;
  return x;
}

} // namespace

// The bishop-and-knight mate: drive the lone king toward a corner the
// bishop controls. Returns the weighted distance D to the nearer one.
int mate_corner_distance(Position &w, Square king) {
  const bool light = w.piece_bb[W_LIGHT_BISHOP] | w.piece_bb[B_LIGHT_BISHOP];
  const Square corners[2] = {light ? A8 : A1, light ? H1 : H8};
  int best = 1 << 30;
  for (Square c : corners) {
    int df = std::abs(file_of(king) - file_of(c)), dr = std::abs(rank_of(king) - rank_of(c));
    int d = 2 * (df > dr ? df : dr) + (df < dr ? df : dr);
    if (d < best) best = d;
  }
  return best;
}

void evaluate(EvalContext &w, int alpha, int beta, Move move) {
  PlyState &ply = *w.cur_ply;
  const PlyState &parent = w.cur_ply > w.ply_stack ? w.cur_ply[-1] : no_parent;
  const bool white_to_move = w.side_to_move != 0;
  // Both entries are read at random; their loads overlap the material step.
  __builtin_prefetch(&w.eval_cache[ply.key & (EVAL_CACHE_SIZE - 1)]);
  __builtin_prefetch(&w.pawn_hash[ply.pawn_key & (PAWN_HASH_SIZE - 1)]);

  // 1. Material.
  const MaterialInfo material = material_lookup(w);
  const uint8_t flags = ply.material_flags;

  // 2. Cache.
  const uint64_t word = w.eval_cache[ply.key & (EVAL_CACHE_SIZE - 1)];
  if (((word ^ ply.key) & CACHE_KEY_MASK) == 0) {
    const int c = static_cast<int16_t>(static_cast<uint16_t>(word));
    ply.lazy_evals = 0;
    attack_pass(w);
    ply.static_eval = c;
    ply.positional_eval = (white_to_move ? c : -c) - material.value;
  } else {
    const int phase = material_phase(ply.material);

    // 3. Kings and pawns only.
    if (phase == 0) {
      evaluate_pawn_ending(w, material.value, material.scale);
      return;
    }

    // 4. The lone-minor conditions of the lazy test need the file counts.
    PawnHashEntry *pawns = nullptr;
    if (flags & (WHITE_LONE_MINOR | BLACK_LONE_MINOR)) pawns = probe_pawn_hash(w);

    // 5. Lazy estimate: the parent's score plus the piece-square change of
    // the moved piece, when it is clearly outside the window. Not where a
    // special rule may wipe out the score.
    const bool lazy_allowed = !(flags & BISHOP_KNIGHT_MATE) &&
                              !((flags & WHITE_LONE_MINOR) && pawns->white_pawn_files < 2) &&
                              !((flags & BLACK_LONE_MINOR) && pawns->black_pawn_files < 2);
    if (lazy_allowed) {
      const Square to = move_to(move), from = move_from(move);
      const PieceCode piece = w.board[to];
      PackedScore d = pst_table[piece][to] - pst_table[piece][from];
      if (ply.captured) d -= pst_table[ply.captured][to];
      const int pos = parent.positional_eval + blend(d, phase);
      const int est = pos + material.value;
      // 64-bit, so that the widest windows cannot overflow with the margin.
      const int64_t margin = int64_t{LAZY_MARGIN_STEP} * parent.lazy_evals;
      const int64_t seen = white_to_move ? -est : est; // the mover's view
      if (seen < alpha - margin || seen > beta + margin) {
        ply.static_eval = white_to_move ? est : -est;
        ply.lazy_evals = static_cast<uint8_t>(parent.lazy_evals + 1);
        ply.positional_eval = pos;
        attack_pass(w);
        return;
      }
    }

    // 6. Full evaluation.
    if (!pawns) pawns = probe_pawn_hash(w);
    PackedScore v = ply.pst + pawns->pawn_score;
    v = evaluate_pieces(w, v, *pawns);
    v = evaluate_passers(w, v, *pawns, endgame_class(flags));

    // 7 and 8. Final scalings, then store and cache.
    const int x = final_score(w, v, material.value, material.scale, *pawns, flags);
    ply.static_eval = white_to_move ? x : -x;
    ply.positional_eval = x - material.value;
    ply.lazy_evals = 0;
    w.eval_cache[ply.key & (EVAL_CACHE_SIZE - 1)] = (ply.key & CACHE_KEY_MASK) | static_cast<uint16_t>(ply.static_eval);
  }

  // 9. Learn how much this quiet move tends to gain, from trusted parents only.
  if (move && parent.lazy_evals == 0) update_gain(w, move);
}

void setup_and_evaluate(EvalContext &w) {
  if (setup_position(w)) evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, 0);
}

void eval_command(EvalContext &w) {
  // A position without its two kings (or otherwise rejected by the setup)
  // has no attack geometry to evaluate.
  if (!position_usable(w)) return;
  evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, NO_MOVE);
  std::printf("eval %d\n", w.cur_ply->static_eval);
  std::fflush(stdout);
}

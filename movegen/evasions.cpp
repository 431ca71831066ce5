// Check evasions: king moves off the checking lines, and against a single
// check the captures of the checker and the blocks between it and the king.
// Pinned pieces are not filtered; the legality test after making does that.
#include "movegen/gen_common.h"

namespace {

// A queen promotion keeps the key of its capture or push; the
// under-promotions that go with it carry no key at all.
constexpr uint32_t QUEEN_CAPTURE_BONUS = 0x20000000;

uint32_t *four_promotions(uint32_t *list, Square from, Square to, uint32_t queen_word) {
  *list++ = queen_word | make_move_word(from, to, MOVE_PROMOTE_QUEEN);
  *list++ = make_move_word(from, to, MOVE_PROMOTE_KNIGHT);
  *list++ = make_move_word(from, to, MOVE_PROMOTE_ROOK);
  *list++ = make_move_word(from, to, MOVE_PROMOTE_BISHOP);
  return list;
}

} // namespace

template <Colour Us> uint32_t *gen_evasions(Position &w, uint32_t *list, Bitboard mask) {
  using S = gen::Side<Us>;
  constexpr PieceCode THEIR_PAWN = own<S::Them>(W_PAWN);
  const Square k = king_square<Us>(w);
  Bitboard checkers = S::our_king_checkers(w);
  const Square c1 = lowest_square(checkers);
  clear_lowest(checkers);

  // A pawn covers no line, so no square behind the king is lost to it.
  Bitboard flight = king_evasion[k][c1];
  if (w.board[c1] == THEIR_PAWN) flight |= king_attacks[k];
  flight &= ~S::their_attacks(w) & ~S::pieces(w) & mask;
  if (checkers) {
    const Square c2 = lowest_square(checkers);
    if (w.board[c2] != THEIR_PAWN) flight &= king_evasion[k][c2];
  }
  const uint32_t *king_row = capture_key[S::KING];
  for (Bitboard t = flight; t; clear_lowest(t)) {
    const Square to = lowest_square(t);
    *list++ = king_row[w.board[to]] | make_move_word(k, to);
  }
  // Against a double check only the king can move.
  if (checkers) {
    *list = 0;
    return list;
  }

  const Bitboard targets = evasion_target[k][c1] & mask;
  if (!targets) {
    *list = 0;
    return list;
  }
  const Bitboard pawns = w.piece_bb[S::PAWN];
  const uint32_t *pawn_row = capture_key[S::PAWN];
  const Bitboard victims = targets & S::their_pieces(w);

  // Pawn captures of the checker, the one towards the h-file first.
  auto pawn_capture = [&](Bitboard to_set, int step) {
    for (; to_set; clear_lowest(to_set)) {
      const Square to = lowest_square(to_set), from = to - step;
      if (square_bit[to] & S::RANK_LAST)
        list = four_promotions(list, from, to, pawn_row[w.board[to]] + QUEEN_CAPTURE_BONUS);
      else *list++ = pawn_row[w.board[to]] | make_move_word(from, to);
    }
  };
  pawn_capture(gen::shift<S::UpEast>(pawns & ~FILE_H) & victims, S::UpEast);
  pawn_capture(gen::shift<S::UpWest>(pawns & ~FILE_A) & victims, S::UpWest);

  // En passant only when it removes the checking pawn.
  if (const Square e = w.cur_ply->ep_square; e && (targets & square_bit[e - S::Up])) {
    const Bitboard from = S::pawn_attackers[e] & pawns;
    if (file_of(e) != 0 && (from & square_bit[e - S::UpEast]))
      *list++ = pawn_row[THEIR_PAWN] | make_move_word(e - S::UpEast, e, MOVE_EN_PASSANT);
    if (file_of(e) != 7 && (from & square_bit[e - S::UpWest]))
      *list++ = pawn_row[THEIR_PAWN] | make_move_word(e - S::UpWest, e, MOVE_EN_PASSANT);
  }

  // Blocking pushes, then blocking double steps.
  const Bitboard empty = ~w.occupied;
  const uint32_t block_word = pawn_row[EMPTY];
  for (Bitboard t = gen::shift<S::Up>(pawns) & empty & targets; t; clear_lowest(t)) {
    const Square to = lowest_square(t), from = to - S::Up;
    if (square_bit[to] & S::RANK_LAST)
      list = four_promotions(list, from, to, block_word);
    else
      *list++ = block_word | make_move_word(from, to);
  }
  const Bitboard passable = gen::shift<S::Up>(pawns & S::RANK_START) & empty;
  for (Bitboard t = gen::shift<S::Up>(passable) & targets & ~S::their_pieces(w); t; clear_lowest(t)) {
    const Square to = lowest_square(t);
    *list++ = block_word | make_move_word(to - 2 * S::Up, to);
  }

  list = gen::piece_captures(w, list, w.piece_bb[S::KNIGHT], targets, [](Square s) { return knight_attacks[s]; });
  list = gen::piece_captures(w, list, S::bishops(w), targets, [&w](Square s) { return bishop_attacks(w, s); });
  list = gen::piece_captures(w, list, w.piece_bb[S::ROOK], targets, [&w](Square s) { return rook_attacks(w, s); });
  list = gen::piece_captures(w, list, w.piece_bb[S::QUEEN], targets, [&w](Square s) { return queen_attacks(w, s); });
  *list = 0;
  return list;
}

template uint32_t *gen_evasions<WHITE>(Position &w, uint32_t *, Bitboard);
template uint32_t *gen_evasions<BLACK>(Position &w, uint32_t *, Bitboard);

uint32_t *gen_evasions(Position &w, uint32_t *list) {
  return with_side_to_move(w, [&]<Colour Us> { return gen_evasions<Us>(w, list, ~Bitboard{0}); });
}

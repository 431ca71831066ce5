// The test of stored moves (hash move, killers) against the current
// position, and the clean-up of the quiet list that orders it and drops the
// moves already tried.
#include "movegen/colour_view.h"
#include "movegen/movegen.h"

template <Colour Us> bool move_valid(Position &w, Move move) {
  using V = ColourView<Us>;
  using E = ColourView<opponent<Us>>;
  const Square from = move_from(move), to = move_to(move);
  const uint32_t kind = move_kind(move);
  const PieceCode piece = w.board[from];
  const PieceCode target = w.board[to];

  // A castling word is judged by the rights and the squares: the rights
  // imply king and rook at home, and the king's square must be the word's
  // (a word kept from another game may name another). Before the target
  // test: the king may land on its own rook or stay where it is. No castling
  // out of check: the attack sets are read, not the checker sets, which a
  // null move does not carry into its child.
  if (kind == MOVE_CASTLE) {
    if (king_attacked<Us>(w)) return false;
    if (to == castle_king_to<Us>(CASTLE_SHORT)) return from == king_square<Us>(w) && castling_open<Us>(w, CASTLE_SHORT);
    if (to == castle_king_to<Us>(CASTLE_LONG)) return from == king_square<Us>(w) && castling_open<Us>(w, CASTLE_LONG);
    return false;
  }
  if (!V::owns(piece)) return false;
  if (target != EMPTY && (!E::owns(target) || target == own<opponent<Us>>(W_KING))) return false;

  switch (piece & 7) {
  case W_PAWN:
    if (relative_rank<Us>(to) == 7 && kind < MOVE_PROMOTE_KNIGHT) return false;
    // An en-passant word is only ever an en-passant capture: played as an
    // ordinary capture it would also remove the square behind its target.
    if (kind == MOVE_EN_PASSANT)
      return w.cur_ply->ep_square != 0 && to == w.cur_ply->ep_square && (E::pawn_attacks[to] & square_bit[from]);
    // The capture table keeps a pawn on an edge file from wrapping around.
    if (E::pawn_attacks[to] & square_bit[from]) return target != EMPTY;
    if (to == from + push<Us>) return target == EMPTY;
    if (to == from + 2 * push<Us>)
      return relative_rank<Us>(from) == 1 && w.board[from + push<Us>] == EMPTY && target == EMPTY;
    return false;
  case W_KNIGHT:
    return (knight_attacks[from] & square_bit[to]) != 0;
  case W_LIGHT_BISHOP:
  case W_DARK_BISHOP:
    return (bishop_attacks(w, from) & square_bit[to]) != 0;
  default:
    break;
  }

  // King, rook or queen.
  switch (piece & 7) {
  case W_ROOK:
    return (rook_attacks(w, from) & square_bit[to]) != 0;
  case W_QUEEN:
    return (queen_attacks(w, from) & square_bit[to]) != 0;
  default: // king
    return (king_attacks[from] & square_bit[to] & ~E::attacks(w)) != 0;
  }
}

template bool move_valid<WHITE>(Position &w, Move);
template bool move_valid<BLACK>(Position &w, Move);

void sort_and_drop(uint32_t *end, uint32_t *begin, uint32_t m1, uint32_t m2, uint32_t m3) {
  if (end == begin) return;
  auto dropped = [=](uint32_t w) {
    const uint32_t m = w & 0x7fff;
    return m == m1 || m == m2 || m == m3;
  };
  // Dropped words at the back simply become terminators.
  uint32_t *tail = end; // the sorted tail is [tail, end)
  while (tail > begin && dropped(tail[-1])) {
    --tail;
    *tail = 0;
    --end;
  }
  // Insertion sort from the back; a dropped word closes its gap by moving
  // the sorted tail one place to the front.
  while (tail > begin) {
    uint32_t *p = tail - 1;
    const uint32_t w = *p;
    if (dropped(w)) {
      for (uint32_t *q = p; q + 1 < end; ++q) q[0] = q[1];
      *--end = 0;
    } else {
      uint32_t *q = p;
      while (q + 1 < end && q[1] > w) {
        q[0] = q[1];
        ++q;
      }
      *q = w;
    }
    tail = p;
  }
}

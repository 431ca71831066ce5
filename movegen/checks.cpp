// Quiet checking moves: discovered checks by the pieces that alone block a
// slider's line to the enemy king, then direct checks found by intersecting
// each piece's attacks with the same kind's attacks from the king, filtered
// by cheap-defender tests and the exchange test. A candidate list: no move
// is made to confirm a check.
#include "movegen/colour_view.h"
#include "movegen/movegen.h"

namespace {

inline uint32_t *put(uint32_t *list, Square from, Square to) {
  *list++ = make_move_word(from, to);
  return list;
}
inline uint32_t *put_all(uint32_t *list, Square from, Bitboard targets) {
  for (; targets; clear_lowest(targets)) list = put(list, from, lowest_square(targets));
  return list;
}

} // namespace

template <Colour Us> uint32_t *gen_checks(Position &w, uint32_t *list, Bitboard exclude) {
  using V = ColourView<Us>;
  using E = ColourView<opponent<Us>>;
  constexpr int up = push<Us>;
  // Captures towards the h-file and towards the a-file.
  constexpr int up_east = up + 1, up_west = up - 1;
  const Square k = king_square<opponent<Us>>(w);
  const Bitboard allowed = ~V::pieces(w) & ~exclude;
  const Bitboard enemies = E::pieces(w);
  const Bitboard xray = V::xray_enemy_king(w);

  // Step 1. Discovered checks: moving a lone blocker uncovers the slider.
  // Nothing confirms that the move leaves the line, and no exchange test.
  for (Bitboard b = xray & V::pieces(w); b; clear_lowest(b)) {
    const Square blocker = lowest_square(b);
    switch (w.board[blocker] & 7) {
    case W_PAWN: {
      // Promotions belong to the capture and quiet generators.
      if (relative_rank<Us>(blocker) >= 6) break;
      if (file_of(blocker) != file_of(k) && w.board[blocker + up] == EMPTY) {
        list = put(list, blocker, blocker + up);
        if (relative_rank<Us>(blocker) == 1 && w.board[blocker + 2 * up] == EMPTY)
          list = put(list, blocker, blocker + 2 * up);
      }
      if (file_of(blocker) != 7 && (square_bit[blocker + up_east] & enemies & allowed))
        list = put(list, blocker, blocker + up_east);
      if (file_of(blocker) != 0 && (square_bit[blocker + up_west] & enemies & allowed))
        list = put(list, blocker, blocker + up_west);
      break;
    }
    case W_KNIGHT:
      list = put_all(list, blocker, knight_attacks[blocker] & allowed);
      break;
    case W_KING: {
      // The king must leave every line of the uncovered kind through k.
      const bool straight = file_of(blocker) == file_of(k) || rank_of(blocker) == rank_of(k);
      list = put_all(list, blocker,
                     king_attacks[blocker] & allowed & ~E::attacks(w) &
                         (straight ? off_rook_lines[k] : off_bishop_lines[k]));
      break;
    }
    case W_LIGHT_BISHOP:
    case W_DARK_BISHOP:
      list = put_all(list, blocker, bishop_attacks(w, blocker) & allowed);
      break;
    case W_ROOK:
      list = put_all(list, blocker, rook_attacks(w, blocker) & allowed);
      break;
    default: // a queen blocks every line it could leave along
      break;
    }
  }

  // Step 2. Pawn captures that land on a square attacking k. Pawns on the
  // 7th rank promote and come from the capture generator.
  {
    const Bitboard pawns = V::pawns(w) & ~rank_mask[rank_of(relative_square<Us>(A7))];
    const Bitboard hits = enemies & allowed & E::pawn_attacks[k];
    const Bitboard west = (Us == WHITE ? (pawns & ~FILE_A) << 7 : (pawns & ~FILE_A) >> 9) & hits;
    const Bitboard east = (Us == WHITE ? (pawns & ~FILE_H) << 9 : (pawns & ~FILE_H) >> 7) & hits;
    for (Bitboard t = west; t; clear_lowest(t)) list = put(list, lowest_square(t) - up_west, lowest_square(t));
    for (Bitboard t = east; t; clear_lowest(t)) list = put(list, lowest_square(t) - up_east, lowest_square(t));
  }

  // Steps 3-6. Direct checks by pieces, cheapest tests first: an enemy pawn
  // (or, for queens and rooks, knight) that is free to take on the square,
  // then the exchange test.
  const Bitboard free_pawns = E::pawns(w) & ~xray;
  const Bitboard free_knights = E::knights(w) & ~xray;
  auto direct = [&](Square from, Bitboard targets, bool knight_test) {
    for (; targets; clear_lowest(targets)) {
      const Square s = lowest_square(targets);
      if (V::pawn_attacks[s] & free_pawns) continue;
      if (knight_test && (knight_attacks[s] & free_knights)) continue;
      if (exchange_safe<Us>(w, make_move_word(from, s))) list = put(list, from, s);
    }
  };
  {
    const Bitboard from_k = queen_attacks(w, k) & allowed;
    for (Bitboard b = V::queens(w); b; clear_lowest(b))
      direct(lowest_square(b), queen_attacks(w, lowest_square(b)) & from_k, true);
  }
  {
    const Bitboard from_k = rook_attacks(w, k) & allowed;
    for (Bitboard b = V::rooks(w); b; clear_lowest(b))
      direct(lowest_square(b), rook_attacks(w, lowest_square(b)) & from_k, true);
  }
  {
    const Bitboard from_k = bishop_attacks(w, k) & allowed;
    for (Bitboard b = V::bishops(w); b; clear_lowest(b))
      direct(lowest_square(b), bishop_attacks(w, lowest_square(b)) & from_k, false);
  }
  {
    const Bitboard from_k = knight_attacks[k] & allowed;
    for (Bitboard b = V::knights(w); b; clear_lowest(b))
      direct(lowest_square(b), knight_attacks[lowest_square(b)] & from_k, false);
  }

  // Step 7. Pawn pushes onto the two squares from which a pawn attacks k,
  // the one towards the h-file first. The exclusion mask does not apply.
  if (relative_rank<Us>(k) >= 3) {
    const Bitboard straight_pushers = V::rooks(w) | V::queens(w);
    auto try_push = [&](Square from, Square to) {
      if ((V::attacks(w) & square_bit[to]) || (line_attacks_from(w, LINE_FILE, from) & straight_pushers)) {
        if (exchange_safe<Us>(w, make_move_word(from, to))) list = put(list, from, to);
      }
    };
    for (int side = 0; side < 2; ++side) {
      const int file_step = side == 0 ? 1 : -1;
      if (file_of(k) == (side == 0 ? 7 : 0)) continue;
      const Square to = k - up + file_step;
      if (w.board[to] != EMPTY) continue;
      const Square below = to - up;
      if (w.board[below] == own<Us>(W_PAWN)) {
        try_push(below, to);
      } else if (relative_rank<Us>(k) == 4 && w.board[below] == EMPTY && w.board[below - up] == own<Us>(W_PAWN)) {
        try_push(below - up, to);
      }
    }
  }

  *list = 0;
  return list;
}

template uint32_t *gen_checks<WHITE>(Position &w, uint32_t *, Bitboard);
template uint32_t *gen_checks<BLACK>(Position &w, uint32_t *, Bitboard);

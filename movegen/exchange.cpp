// Static exchange test: does a move lose more than 60 centipawns if both
// sides keep capturing on its destination with their cheapest piece? A
// yes/no answer with early exits; it never makes a move.
#include "movegen/colour_view.h"
#include "movegen/movegen.h"

const int32_t see_value[16] = {0, 100, 325, 12345678, 325, 325, 500, 975,
                               0, 100, 325, 12345678, 325, 325, 500, 975};

namespace {

constexpr int LOSS_LIMIT = -60;
// Inside the exchange loop the kings count for less than see_value's king,
// so that a king recapture still settles a balance.
constexpr int ENEMY_KING_VALUE = 12345;
constexpr int OWN_KING_VALUE = 23456;
constexpr int KING_SHORTCUT = 6174;

// Sliders that can join on a plane: diagonal planes (0, 1) take the
// diagonal sliders, rank and file planes the straight ones.
inline Bitboard plane_sliders(int plane, Bitboard diagonal, Bitboard straight) {
  return plane <= LINE_DIAG ? diagonal : straight;
}

// Takes the cheapest attacker of colour C (pawn, knight, bishop, rook,
// queen; the king is left to the caller) out of `attackers`, adds the slider
// that stood behind it, and returns its value; 0 when C has none.
template <Colour C>
int take_cheapest(Position &w, Bitboard &attackers, Bitboard joinable, Square to, const int index[4], Bitboard diagonal,
                  Bitboard straight) {
  using V = ColourView<C>;
  Bitboard b;
  int value;
  if ((b = attackers & V::pawns(w))) {
    attackers &= ~(b & -b);
    return 100;
  }
  if ((b = attackers & V::knights(w))) {
    attackers &= ~(b & -b);
    return 325;
  }
  if ((b = attackers & V::bishops(w))) value = 325;
  else if ((b = attackers & V::rooks(w))) value = 500;
  else if ((b = attackers & V::queens(w))) value = 975;
  else return 0;
  const Square s = lowest_square(b);
  attackers &= square_clear[s];
  // The occupancy is not updated during the exchange: the line index of the
  // destination, taken once, still shows the capturer as a blocker, and the
  // attack set seen from the capturer's own square reaches past it.
  const int u = line_type[s][to];
  if (u != LINE_NONE) attackers |= line_attacks[u][s][index[u]] & plane_sliders(u, diagonal, straight) & joinable;
  return value;
}

} // namespace

template <Colour Us> bool exchange_safe(Position &w, Move move) {
  using V = ColourView<Us>;
  using E = ColourView<opponent<Us>>;
  const Square from = move_from(move), to = move_to(move);
  const Square enemy_king = king_square<opponent<Us>>(w);

  // Step 1. Enemy pieces pinned to their king take no part, unless the move
  // takes the pinner or the destination lies on the pin line.
  Bitboard pinned = 0;
  const uint8_t *pinner = V::pinner(w);
  for (Bitboard b = V::xray_enemy_king(w) & E::pieces(w); b; clear_lowest(b)) {
    const Square p = lowest_square(b);
    if (pinner[p] != from && line_type[to][p] != line_type[p][enemy_king]) pinned |= square_bit[p];
  }

  // Steps 2-5. Early exits against a cheaper defender.
  const int mover = see_value[w.board[from]], victim = see_value[w.board[to]];
  const int d = mover - victim;
  if (d > 100 && (V::pawn_attacks[to] & E::pawns(w) & ~pinned)) return false;
  Bitboard attackers = knight_attacks[to] & (V::knights(w) | (E::knights(w) & ~pinned));
  if (d > 325 && (attackers & E::knights(w))) return false;

  int index[4];
  for (int t = 0; t < 4; ++t) index[t] = line_index(w, t, to);
  const Bitboard diagonal = V::bishops(w) | V::queens(w) | ((E::bishops(w) | E::queens(w)) & ~pinned);
  const Bitboard straight = V::rooks(w) | V::queens(w) | ((E::rooks(w) | E::queens(w)) & ~pinned);
  attackers |= (line_attacks[LINE_ANTIDIAG][to][index[LINE_ANTIDIAG]] | line_attacks[LINE_DIAG][to][index[LINE_DIAG]]) &
               diagonal;
  if (d > 325 && (attackers & E::bishops(w))) return false;

  // Step 6. Every direct attacker of the destination.
  attackers |=
      ((line_attacks[LINE_RANK][to][index[LINE_RANK]] | line_attacks[LINE_FILE][to][index[LINE_FILE]]) & straight) |
      (king_attacks[to] & (V::king(w) | E::king(w))) | (V::pawn_attacks[to] & E::pawns(w) & ~pinned) |
      (E::pawn_attacks[to] & V::pawns(w));
  const Bitboard ends = square_bit[from] | square_bit[to];
  attackers &= ~ends;
  Bitboard joinable = ~ends;

  // Step 7. The slider behind the moving piece on the line it leaves along.
  const int t = line_type[from][to];
  if (t != LINE_NONE) attackers |= line_attacks[t][from][index[t]] & plane_sliders(t, diagonal, straight) & joinable;

  // Steps 8-9. b is Us's balance if the piece now on the destination is lost.
  int b = victim - mover;
  for (;;) {
    joinable &= ~attackers;

    int c = take_cheapest<opponent<Us>>(w, attackers, joinable, to, index, diagonal, straight);
    if (c == 0) {
      if (!(attackers & E::king(w))) return true;
      attackers &= ~E::king(w);
      c = ENEMY_KING_VALUE;
    }
    b += c;
    if (b < LOSS_LIMIT) return false;

    c = take_cheapest<Us>(w, attackers, joinable, to, index, diagonal, straight);
    if (c == 0) {
      if (!(attackers & V::king(w))) return false;
      if (b > KING_SHORTCUT) return true;
      c = OWN_KING_VALUE;
    }
    b -= c;
    if (b >= LOSS_LIMIT) return true;
  }
}

template bool exchange_safe<WHITE>(Position &w, Move);
template bool exchange_safe<BLACK>(Position &w, Move);

// The attack pass: the attack sets, king checkers, x-rays and pinners of
// the current record, without any score. The evaluation runs it on its
// cheap paths; setup runs it for its check test.
#include "board/board.h"

namespace {

// The x-ray step of a slider that does not give check: the squares its
// attacks share with the same kind of attacks from the enemy king. A single
// piece between them lands in the set; its pinner is this slider.
inline void xray(Bitboard slider_attacks, Bitboard king_attacks_same_kind, Square slider, Bitboard &xrays,
                 uint8_t *pinner) {
  const Bitboard shared = slider_attacks & king_attacks_same_kind;
  if (shared) {
    xrays |= shared;
    pinner[lowest_square(shared)] = static_cast<uint8_t>(slider);
  }
}

template <Colour Us> void side_attacks(Position &w, PlyState *ps) {
  constexpr Colour Them = opponent<Us>;
  // Positions without proper kings still get a pass (setup evaluates every
  // position it is given); the mask keeps the lookups on the board.
  const Square their_king = king_square<Them>(w) & 63;
  const Bitboard king_bit = square_bit[their_king];
  uint8_t *pinner = Us == WHITE ? w.white_pinner : w.black_pinner;
  Bitboard attacks = 0, checkers = 0, xrays = 0;

  // The king's own diagonal and orthogonal attacks are only needed for
  // sliders lined up with it.
  Bitboard king_diagonals = 0, king_orthogonals = 0;
  bool have_diagonals = false, have_orthogonals = false;
  auto diagonals = [&] {
    if (!have_diagonals) king_diagonals = bishop_attacks(w, their_king), have_diagonals = true;
    return king_diagonals;
  };
  auto orthogonals = [&] {
    if (!have_orthogonals) king_orthogonals = rook_attacks(w, their_king), have_orthogonals = true;
    return king_orthogonals;
  };

  for (Bitboard b = w.piece_bb[own<Us>(W_QUEEN)]; b; clear_lowest(b)) {
    const Square s = lowest_square(b);
    const Bitboard d = bishop_attacks(w, s), o = rook_attacks(w, s);
    attacks |= d | o;
    if ((d | o) & king_bit) checkers |= square_bit[s];
    else if (bishop_lines[s] & king_bit) xray(d, diagonals(), s, xrays, pinner);
    else if (rook_lines[s] & king_bit) xray(o, orthogonals(), s, xrays, pinner);
  }
  for (Bitboard b = w.piece_bb[own<Us>(W_ROOK)]; b; clear_lowest(b)) {
    const Square s = lowest_square(b);
    const Bitboard a = rook_attacks(w, s);
    attacks |= a;
    if (a & king_bit) checkers |= square_bit[s];
    else if (rook_lines[s] & king_bit) xray(a, orthogonals(), s, xrays, pinner);
  }
  for (Bitboard b = w.piece_bb[own<Us>(W_LIGHT_BISHOP)] | w.piece_bb[own<Us>(W_DARK_BISHOP)]; b; clear_lowest(b)) {
    const Square s = lowest_square(b);
    const Bitboard a = bishop_attacks(w, s);
    attacks |= a;
    if (a & king_bit) checkers |= square_bit[s];
    else if (bishop_lines[s] & king_bit) xray(a, diagonals(), s, xrays, pinner);
  }
  for (Bitboard b = w.piece_bb[own<Us>(W_KNIGHT)]; b; clear_lowest(b)) {
    const Square s = lowest_square(b);
    attacks |= knight_attacks[s];
    if (knight_attacks[s] & king_bit) checkers |= square_bit[s];
  }
  const Bitboard pawns = w.piece_bb[own<Us>(W_PAWN)];
  attacks |= pawn_attack_set<Us>(pawns);
  if constexpr (Us == WHITE) {
    checkers |= pawns & black_pawn_attacks[their_king];
    ps->white_attacks |= attacks;
    ps->black_king_checkers |= checkers;
    ps->xray_black_king = xrays;
  } else {
    checkers |= pawns & white_pawn_attacks[their_king];
    ps->black_attacks |= attacks;
    ps->white_king_checkers |= checkers;
    ps->xray_white_king = xrays;
  }
}

} // namespace

void attack_pass(Position &w) {
  PlyState *ps = w.cur_ply;
  const Square wk = w.white_king_square & 63, bk = w.black_king_square & 63;
  ps->white_attacks = king_attacks[wk];
  ps->black_attacks = king_attacks[bk];
  const bool kings_touch = (king_attacks[wk] & square_bit[bk]) != 0;
  ps->black_king_checkers = kings_touch ? square_bit[wk] : 0;
  ps->white_king_checkers = kings_touch ? square_bit[bk] : 0;
  side_attacks<WHITE>(w, ps);
  side_attacks<BLACK>(w, ps);
}

// Capture ordering keys and the capture generator: captures, en passant,
// queen promotions and the knight promotions that give check.
#include "movegen/gen_common.h"

uint32_t capture_key[16][16];

namespace {

// Capture words by attacker kind (rows) and victim kind (columns), in the
// order pawn, knight, bishop, rook, queen, king / pawn, knight, bishop,
// rook, queen, empty square. The high byte of the key grows with the victim
// and falls with the attacker; bit 21 marks a cheaper attacker, bit 20 an
// equal one, so the picker can play those without an exchange test.
constexpr uint32_t CAPTURE_WORDS[6][6] = {
    {0xB0100000, 0xB8200000, 0xC0200000, 0xC8200000, 0xD0200000, 0x06008000},
    {0xAF000000, 0xB7100000, 0xBF100000, 0xC7200000, 0xCF200000, 0x05008000},
    {0xAE000000, 0xB6100000, 0xBE100000, 0xC6200000, 0xCE200000, 0x04008000},
    {0xAD000000, 0xB5000000, 0xBD000000, 0xC5100000, 0xCD200000, 0x03008000},
    {0xAC000000, 0xB4000000, 0xBC000000, 0xC4000000, 0xCC100000, 0x02008000},
    {0xAB000000, 0xB3000000, 0xBB000000, 0xC3000000, 0xCB000000, 0x07000000},
};

// Row or column of CAPTURE_WORDS for a piece kind (code & 7); -1 for none.
constexpr int kind_slot(int kind) {
  switch (kind) {
  case W_PAWN: return 0;
  case W_KNIGHT: return 1;
  case W_LIGHT_BISHOP:
  case W_DARK_BISHOP: return 2;
  case W_ROOK: return 3;
  case W_QUEEN: return 4;
  case W_KING: return 5;
  default: return -1;
  }
}

// Promotion keys that are not in the table.
constexpr uint32_t QUEEN_PUSH_WORD = 0xD8000000;
constexpr uint32_t KNIGHT_PUSH_WORD = 0xC2000000;
constexpr uint32_t QUEEN_CAPTURE_BONUS = 0x28000000;
constexpr uint32_t KNIGHT_CAPTURE_BONUS = 0x1A000000;

} // namespace

void init_capture_keys() {
  for (auto &row : capture_key)
    for (auto &cell : row) cell = 0;
  for (int attacker = W_PAWN; attacker <= W_QUEEN; ++attacker) {
    const int r = kind_slot(attacker);
    capture_key[attacker][EMPTY] = capture_key[attacker + 8][EMPTY] = CAPTURE_WORDS[r][5];
    for (int victim = W_PAWN; victim <= W_QUEEN; ++victim) {
      const int c = kind_slot(victim);
      if (c == 5) continue; // a king is never a victim
      capture_key[attacker][victim + 8] = CAPTURE_WORDS[r][c];
      capture_key[attacker + 8][victim] = CAPTURE_WORDS[r][c];
    }
  }
}

template <Colour Us> uint32_t *gen_captures(Position &w, uint32_t *list, Bitboard targets) {
  using S = gen::Side<Us>;
  const Bitboard pawns = w.piece_bb[S::PAWN];
  const uint32_t *pawn_row = capture_key[S::PAWN];

  // En passant needs no target: the victim is not on the to-square. The
  // pawn on the h-side of the square comes first.
  if (const Square e = w.cur_ply->ep_square) {
    const Bitboard from = S::pawn_attackers[e] & pawns;
    if (file_of(e) != 7 && (from & square_bit[e - S::UpWest]))
      *list++ = pawn_row[own<S::Them>(W_PAWN)] | make_move_word(e - S::UpWest, e, MOVE_EN_PASSANT);
    if (file_of(e) != 0 && (from & square_bit[e - S::UpEast]))
      *list++ = pawn_row[own<S::Them>(W_PAWN)] | make_move_word(e - S::UpEast, e, MOVE_EN_PASSANT);
  }

  // Nothing but promotions can capture when no target is attacked at all.
  if (targets & S::our_attacks(w)) {
    const Bitboard capturers = pawns & ~S::RANK_PROMOTE_FROM;
    for (Bitboard t = gen::shift<S::UpWest>(capturers & ~FILE_A) & targets; t; clear_lowest(t)) {
      const Square to = lowest_square(t);
      *list++ = pawn_row[w.board[to]] | make_move_word(to - S::UpWest, to);
    }
    for (Bitboard t = gen::shift<S::UpEast>(capturers & ~FILE_H) & targets; t; clear_lowest(t)) {
      const Square to = lowest_square(t);
      *list++ = pawn_row[w.board[to]] | make_move_word(to - S::UpEast, to);
    }
    list = gen::piece_captures(w, list, w.piece_bb[S::KNIGHT], targets, [](Square s) { return knight_attacks[s]; });
    list = gen::piece_captures(w, list, S::bishops(w), targets, [&w](Square s) { return bishop_attacks(w, s); });
    list = gen::piece_captures(w, list, w.piece_bb[S::ROOK], targets, [&w](Square s) { return rook_attacks(w, s); });
    list = gen::piece_captures(w, list, w.piece_bb[S::QUEEN], targets, [&w](Square s) { return queen_attacks(w, s); });
    // Whether the king would stand in check there is left to the legality test.
    const Square k = king_square<Us>(w);
    for (Bitboard t = king_attacks[k] & targets; t; clear_lowest(t)) {
      const Square to = lowest_square(t);
      *list++ = capture_key[S::KING][w.board[to]] | make_move_word(k, to);
    }
  }

  // Promotions: only to a queen, or to a knight that gives check; the rest
  // are quiet moves.
  const Bitboard their_king = S::their_king(w);
  for (Bitboard p = pawns & S::RANK_PROMOTE_FROM; p; clear_lowest(p)) {
    const Square from = lowest_square(p);
    const Square ahead = from + S::Up;
    if (w.board[ahead] == EMPTY) {
      *list++ = QUEEN_PUSH_WORD | make_move_word(from, ahead, MOVE_PROMOTE_QUEEN);
      if (knight_attacks[ahead] & their_king)
        *list++ = KNIGHT_PUSH_WORD | make_move_word(from, ahead, MOVE_PROMOTE_KNIGHT);
    }
    const Square west = from + S::UpWest, east = from + S::UpEast;
    if (file_of(from) != 0 && (targets & square_bit[west])) {
      *list++ = (pawn_row[w.board[west]] + QUEEN_CAPTURE_BONUS) | make_move_word(from, west, MOVE_PROMOTE_QUEEN);
      if (knight_attacks[west] & their_king)
        *list++ = (pawn_row[w.board[west]] + KNIGHT_CAPTURE_BONUS) | make_move_word(from, west, MOVE_PROMOTE_KNIGHT);
    }
    if (file_of(from) != 7 && (targets & square_bit[east])) {
      *list++ = (pawn_row[w.board[east]] + QUEEN_CAPTURE_BONUS) | make_move_word(from, east, MOVE_PROMOTE_QUEEN);
      if (knight_attacks[east] & their_king)
        *list++ = (pawn_row[w.board[east]] + KNIGHT_CAPTURE_BONUS) | make_move_word(from, east, MOVE_PROMOTE_KNIGHT);
    }
  }
  *list = 0;
  return list;
}

template uint32_t *gen_captures<WHITE>(Position &w, uint32_t *, Bitboard);
template uint32_t *gen_captures<BLACK>(Position &w, uint32_t *, Bitboard);

uint32_t *gen_captures(Position &w, uint32_t *list, Bitboard mask) {
  return with_side_to_move(w, [&]<Colour Us> {
    return gen_captures<Us>(w, list, mask & w.piece_bb[side_set<opponent<Us>>]);
  });
}

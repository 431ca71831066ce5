// Quiet move generation: every pseudo-legal move the capture generator
// leaves out, keyed by history; and the gain-filtered variant for shallow
// searches.
#include "movegen/gen_common.h"

namespace {

// Moves all pieces of one kind, so check_squares must hold the squares from which that same kind
// attacks the enemy king. Masking the attack set with empty drops own pieces and captures alike.
// In each word the history value fills bits 16-31: 2048 (0x0800) gives 0x08000000. At equal
// history the hint in bit 15 outweighs the move bits, so a checking move compares higher.
template <typename Attacks>
uint32_t *piece_quiets(GenContext &w, uint32_t *list, Bitboard pieces, Bitboard empty, Bitboard check_squares,
                       Attacks attacks) {
  for (; pieces; clear_lowest(pieces)) {
    const Square from = lowest_square(pieces);
    // Bishops key by the colour of their square, i.e. their own code.
    const uint16_t *history = w.history_table[w.board[from]];
    for (Bitboard t = attacks(from) & empty; t; clear_lowest(t)) {
      const Square to = lowest_square(t);
      const uint32_t hint = (check_squares & square_bit[to]) ? CHECK_HINT : 0;
      *list++ = gen::key_word(history[to]) | hint | make_move_word(from, to);
    }
  }
  return list;
}

// Works like piece_quiets but looks up the gain by mover, from-square and to-square together,
// where history knows only mover and to-square. Moves below margin are never written, and bit 15
// stays clear because no check hint is computed here.
template <typename Attacks>
uint32_t *piece_gainers(GenContext &w, uint32_t *list, Bitboard pieces, Bitboard empty, int32_t margin, Attacks attacks) {
  for (; pieces; clear_lowest(pieces)) {
    const Square from = lowest_square(pieces);
    const PieceCode p = w.board[from];
    for (Bitboard t = attacks(from) & empty; t; clear_lowest(t)) {
      const Move m = make_move_word(from, lowest_square(t));
      const int16_t g = gain_entry(w, p, m);
      if (g >= margin) *list++ = gen::key_word(static_cast<uint16_t>(g)) | m;
    }
  }
  return list;
}

// The three promotions the capture generator does not make: rook, bishop,
// and the knight unless it checks (that one is a capture-list move).
template <Colour Us> uint32_t *under_promotions(uint32_t *list, Square from, Square to, uint32_t key, Bitboard their_king) {
  // The same test decides which list gets the knight promotion, so dropping it here would list the
  // move twice.
  if (!(knight_attacks[to] & their_king)) *list++ = key | make_move_word(from, to, MOVE_PROMOTE_KNIGHT);
  *list++ = key | make_move_word(from, to, MOVE_PROMOTE_ROOK);
  *list++ = key | make_move_word(from, to, MOVE_PROMOTE_BISHOP);
  return list;
}

} // namespace

// Needs the opponent's attack set in cur_ply to be current, since castling and king steps rely on
// it. Pins are not tested, so a listed move may still expose the king. The list is left unsorted
// and ends with a 0 word, whose address is returned.
template <Colour Us> uint32_t *gen_quiet(GenContext &w, uint32_t *list) {
  using S = gen::Side<Us>;
  constexpr Square SHORT_TO = castle_king_to<Us>(CASTLE_SHORT), LONG_TO = castle_king_to<Us>(CASTLE_LONG);

  const Bitboard empty = ~w.occupied;
  const Bitboard their_attacks = S::their_attacks(w);
  const uint16_t *king_history = w.history_table[S::KING];

  // Castling: the king's own square is not tested (this generator is not
  // used in check); the right implies king and rook at home.
  const Square k = king_square<Us>(w);
  if (castling_open<Us>(w, CASTLE_SHORT))
    *list++ = gen::key_word(king_history[SHORT_TO]) | make_move_word(k, SHORT_TO, MOVE_CASTLE);
  if (castling_open<Us>(w, CASTLE_LONG))
    *list++ = gen::key_word(king_history[LONG_TO]) | make_move_word(k, LONG_TO, MOVE_CASTLE);

  // Squares from which each kind would attack the enemy king.
  const Bitboard their_king = S::their_king(w);
  const Square tk = king_square<S::Them>(w);
  const Bitboard pawn_checks = S::pawn_attackers[tk];
  const Bitboard knight_checks = knight_attacks[tk];
  const Bitboard queens = w.piece_bb[S::QUEEN], rooks = w.piece_bb[S::ROOK], bishops = S::bishops(w);
  // Slider attacks are symmetric: the squares a bishop would reach from the enemy king are those
  // from which a bishop attacks it. With no bishop or queen on the board for Us, nothing reads the
  // set, so the lookup is skipped.
  const Bitboard bishop_checks = (bishops | queens) ? bishop_attacks(w, tk) : 0;
  const Bitboard rook_checks = (rooks | queens) ? rook_attacks(w, tk) : 0;

  // Pawn pushes, by increasing destination; a double step comes before the
  // single step of the same pawn.
  const Bitboard pawns = w.piece_bb[S::PAWN];
  const uint16_t *pawn_history = w.history_table[S::PAWN];
  // Shifting the whole pawn set finds every push at once, and the origin is recovered by stepping
  // back. The last rank is masked out because promotions need a promotion word, made in the loop
  // at the end.
  for (Bitboard t = gen::shift<S::Up>(pawns) & empty & ~S::RANK_LAST; t; clear_lowest(t)) {
    const Square to = lowest_square(t), from = to - S::Up;
    // A white pawn arriving on rank 3 can only have come from rank 2, so this rank test stands in
    // for a start-rank test. With e3 and e4 empty, the pawn on e2 yields e2e4, then e2e3.
    if ((square_bit[to] & S::RANK_DOUBLE_PASS) && w.board[to + S::Up] == EMPTY) {
      const Square two = to + S::Up;
      *list++ = gen::key_word(pawn_history[two]) | ((pawn_checks & square_bit[two]) ? CHECK_HINT : 0) |
                make_move_word(from, two);
    }
    *list++ = gen::key_word(pawn_history[to]) | ((pawn_checks & square_bit[to]) ? CHECK_HINT : 0) |
              make_move_word(from, to);
  }

  // A queen checks along both kinds of line, so it gets the union of the two sets.
  list =
      piece_quiets(w, list, queens, empty, bishop_checks | rook_checks, [&w](Square s) { return queen_attacks(w, s); });
  list = piece_quiets(w, list, rooks, empty, rook_checks, [&w](Square s) { return rook_attacks(w, s); });
  list = piece_quiets(w, list, bishops, empty, bishop_checks, [&w](Square s) { return bishop_attacks(w, s); });
  for (Bitboard t = king_attacks[k] & empty & ~their_attacks; t; clear_lowest(t)) {
    const Square to = lowest_square(t);
    *list++ = gen::key_word(king_history[to]) | make_move_word(k, to);
  }
  list = piece_quiets(w, list, w.piece_bb[S::KNIGHT], empty, knight_checks, [](Square s) { return knight_attacks[s]; });

  // Pushes and captures both take their key from the pawn's history on the to-square, whatever is
  // captured or promoted to.
  for (Bitboard p = pawns & S::RANK_PROMOTE_FROM; p; clear_lowest(p)) {
    const Square from = lowest_square(p);
    const Square ahead = from + S::Up, west = from + S::UpWest, east = from + S::UpEast;
    if (w.board[ahead] == EMPTY)
      list = under_promotions<Us>(list, from, ahead, gen::key_word(pawn_history[ahead]), their_king);
    // The file tests must come before the board reads: a step off the side of the board lands on
    // an unrelated square or outside the array, as when White adds 9 to h7.
    if (file_of(from) != 0 && S::on_their_side(w.board[west]))
      list = under_promotions<Us>(list, from, west, gen::key_word(pawn_history[west]), their_king);
    if (file_of(from) != 7 && S::on_their_side(w.board[east]))
      list = under_promotions<Us>(list, from, east, gen::key_word(pawn_history[east]), their_king);
  }
  *list = 0;
  return list;
}

// Leaves out castling and promotions. The order of the calls below does not affect the result,
// because the finished list is sorted by whole words and no two moves share a word.
template <Colour Us> uint32_t *gen_quiet_gain(GenContext &w, uint32_t *list, int32_t margin) {
  using S = gen::Side<Us>;
  uint32_t *const begin = list;
  const Bitboard empty = ~w.occupied;

  for (Bitboard t = gen::shift<S::Up>(w.piece_bb[S::PAWN]) & empty & ~S::RANK_LAST; t; clear_lowest(t)) {
    const Square to = lowest_square(t), from = to - S::Up;
    // Each step is held against margin on its own, so either one can be listed without the other.
    if ((square_bit[to] & S::RANK_DOUBLE_PASS) && w.board[to + S::Up] == EMPTY) {
      const Move m = make_move_word(from, to + S::Up);
      const int16_t g = gain_entry(w, S::PAWN, m);
      if (g >= margin) *list++ = gen::key_word(static_cast<uint16_t>(g)) | m;
    }
    const Move m = make_move_word(from, to);
    const int16_t g = gain_entry(w, S::PAWN, m);
    if (g >= margin) *list++ = gen::key_word(static_cast<uint16_t>(g)) | m;
  }
  list = piece_gainers(w, list, w.piece_bb[S::KNIGHT], empty, margin, [](Square s) { return knight_attacks[s]; });
  list = piece_gainers(w, list, w.piece_bb[S::LIGHT_BISHOP], empty, margin,
                       [&w](Square s) { return bishop_attacks(w, s); });
  list = piece_gainers(w, list, w.piece_bb[S::DARK_BISHOP], empty, margin,
                       [&w](Square s) { return bishop_attacks(w, s); });
  list = piece_gainers(w, list, w.piece_bb[S::ROOK], empty, margin, [&w](Square s) { return rook_attacks(w, s); });
  list = piece_gainers(w, list, w.piece_bb[S::QUEEN], empty, margin, [&w](Square s) { return queen_attacks(w, s); });
  // Only the king gets this narrower target set; the other pieces may move to attacked squares.
  const Bitboard safe = empty & ~S::their_attacks(w);
  list = piece_gainers(w, list, w.piece_bb[S::KING], safe, margin, [](Square s) { return king_attacks[s]; });

  // Insertion sort, best word first; the lists are short.
  for (uint32_t *i = begin + 1; i < list; ++i) {
    const uint32_t word = *i;
    uint32_t *j = i;
    for (; j > begin && j[-1] < word; --j) *j = j[-1];
    *j = word;
  }
  *list = 0;
  return list;
}

// The header only declares these templates, so other source files link against the instantiations
// made here.
template uint32_t *gen_quiet<WHITE>(GenContext &w, uint32_t *);
template uint32_t *gen_quiet<BLACK>(GenContext &w, uint32_t *);
template uint32_t *gen_quiet_gain<WHITE>(GenContext &w, uint32_t *, int32_t);
template uint32_t *gen_quiet_gain<BLACK>(GenContext &w, uint32_t *, int32_t);

// Turns the side to move into a template argument. The explicit <Us> selects the template; without
// it the call would resolve to this function again.
uint32_t *gen_quiet(GenContext &w, uint32_t *list) {
  return with_side_to_move(w, [&]<Colour Us> { return gen_quiet<Us>(w, list); });
}

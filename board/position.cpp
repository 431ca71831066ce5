// Setting up a position from a filled board: the routines that derive
// from-scratch keys, material and piece-square sums, plausibility messages,
// the new-game reset, and the re-basing that keeps long games on the stack.
#include "board/board.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

bool chess960 = false;

void standard_castling_rooks(Position &pos) {
  static constexpr uint8_t standard[4] = {H1, A1, H8, A8};
  for (int i = 0; i < 4; ++i) pos.castling.rook_from[i] = standard[i];
}

namespace {


void report(const char *reason) {
  std::printf("error positional: %s\n", reason);
  std::fflush(stdout);
}

// The plausibility tests, in the order their messages are printed.
void validate(Position &pos) {
  struct Limit {
    int count, max;
    const char *reason;
  };
  auto n = [&pos](PieceCode c) { return popcount(pos.piece_bb[c]); };
  const Limit limits[] = {
      {n(W_QUEEN), 9, "queen white > 9"},
      {n(B_QUEEN), 9, "queen black > 9"},
      {n(W_ROOK), 10, "rook white > 10"},
      {n(B_ROOK), 10, "rook black > 10"},
      {n(W_LIGHT_BISHOP), 9, "chiaro white > 9"},
      {n(B_LIGHT_BISHOP), 9, "chiaro black > 9"},
      {n(W_DARK_BISHOP), 9, "dark white > 9"},
      {n(B_DARK_BISHOP), 9, "dark black > 9"},
      {n(W_LIGHT_BISHOP) + n(W_DARK_BISHOP), 10, "bishop white > 10"},
      {n(B_LIGHT_BISHOP) + n(B_DARK_BISHOP), 10, "bishop black > 10"},
      {n(W_KNIGHT), 10, "knight white > 10"},
      {n(B_KNIGHT), 10, "knight black > 10"},
      {n(W_PAWN), 8, "pawn white > 8"},
      {n(B_PAWN), 8, "pawn black > 8"},
      {n(WHITE_PIECES), 16, "piece white > 16"},
      {n(BLACK_PIECES), 16, "piece black > 16"},
  };
  if (n(W_KING) != 1) report("king white != 1");
  if (n(B_KING) != 1) report("king black != 1");
  for (const Limit &l : limits)
    if (l.count > l.max) report(l.reason);
  const bool back_rank_pawn = ((pos.piece_bb[W_PAWN] | pos.piece_bb[B_PAWN]) & (RANK_1 | RANK_8)) != 0;
  if (back_rank_pawn) report("pawn rank one or eight");

  // Beyond these the move lists, the material index or the king-square
  // lookups could be driven outside their tables.
  pos.usable = n(W_KING) == 1 && n(B_KING) == 1 && n(WHITE_PIECES) <= 16 && n(BLACK_PIECES) <= 16 && n(W_PAWN) <= 8 &&
               n(B_PAWN) <= 8 && !back_rank_pawn;
}

// Castling rights need their king and rook at home. The generators trust a
// right without looking, so a false one would conjure a rook; it is
// reported and dropped. At home: the king on its back rank (on e1/e8 in
// standard chess) and the right's rook on the same rank, on the side of the
// king the right names.
template <Colour Us> uint8_t consistent_rights(Position &pos, uint8_t rights) {
  const Square k = chess960 ? king_square<Us>(pos) : relative_square<Us>(E1);
  if (relative_rank<Us>(k) != 0 || pos.board[k] != own<Us>(W_KING)) return 0;
  uint8_t ok = 0;
  for (const int side : {CASTLE_SHORT, CASTLE_LONG}) {
    const int i = castle_index<Us>(side);
    const Square r = pos.castling.rook_from[i];
    const bool on_side = side == CASTLE_SHORT ? r > k : r < k;
    if (rank_of(r) == rank_of(k) && on_side && pos.board[r] == own<Us>(W_ROOK)) ok |= static_cast<uint8_t>(1 << i);
  }
  return rights & ok;
}

uint8_t consistent_rights(Position &pos, uint8_t rights) {
  const uint8_t ok = consistent_rights<WHITE>(pos, rights & (WHITE_OO | WHITE_OOO)) |
                     consistent_rights<BLACK>(pos, rights & (BLACK_OO | BLACK_OOO));
  if (rights & ~ok) report("castle illegale");
  return ok;
}

// The squares from a to b on one rank, both included.
Bitboard rank_span(Square a, Square b) {
  Bitboard span = 0;
  for (Square s = std::min(a, b); s <= std::max(a, b); ++s) span |= square_bit[s];
  return span;
}

template <Colour Us> void castling_squares(Position &pos, uint8_t rights) {
  CastlingGeometry &g = pos.castling;
  const Square k = king_square<Us>(pos);
  for (const int side : {CASTLE_SHORT, CASTLE_LONG}) {
    const int i = castle_index<Us>(side);
    g.must_be_empty[i] = g.must_be_safe[i] = g.screened[i] = 0;
    if (!(rights & (1 << i))) continue;
    const Square r = g.rook_from[i];
    const Square king_to = castle_king_to<Us>(side), rook_to = castle_rook_to<Us>(side);
    const Bitboard movers = square_bit[k] | square_bit[r];
    g.must_be_empty[i] = (rank_span(k, king_to) | rank_span(r, rook_to)) & ~movers;
    g.must_be_safe[i] = rank_span(k, king_to) & ~square_bit[k];
    // The rook's own square is then the only shield between the
    // destination and whatever lies beyond it.
    if (side == CASTLE_LONG && r == relative_square<Us>(B1)) g.screened[i] = square_bit[relative_square<Us>(A1)];
    g.mask[k] &= static_cast<uint8_t>(~(3 << castle_index<Us>(0)));
    g.mask[r] &= static_cast<uint8_t>(~(1 << i));
  }
}

// Everything about castling the rights in force imply.
void build_castling_geometry(Position &pos, uint8_t rights) {
  CastlingGeometry &g = pos.castling;
  std::memset(g.mask, 15, sizeof g.mask);
  castling_squares<WHITE>(pos, rights);
  castling_squares<BLACK>(pos, rights);
  for (int v = 0; v < 16; ++v) {
    g.key[v] = 0;
    for (int i = 0; i < 4; ++i)
      if (v & (1 << i)) g.key[v] ^= zobrist_castle_file[i][file_of(g.rook_from[i])];
  }
}

// An en-passant square is only kept when an enemy pawn really stands just
// past it on an empty square of the right rank: the capture removes
// whatever is behind the target square.
template <Colour Us> uint8_t plausible_ep(Position &pos, uint8_t ep) {
  if (ep == 0 || ep >= 64) return 0;
  if (relative_rank<Us>(ep) != 5 || pos.board[ep] != EMPTY) return 0;
  if (pos.board[ep - push<Us>] != own<opponent<Us>>(W_PAWN)) return 0;
  return ep;
}

void rebuild_occupancy(Position &pos) {
  pos.piece_bb[WHITE_PIECES] = pos.piece_bb[BLACK_PIECES] = 0;
  for (PieceCode c = W_PAWN; c <= W_QUEEN; ++c) {
    pos.piece_bb[WHITE_PIECES] |= pos.piece_bb[c];
    pos.piece_bb[BLACK_PIECES] |= pos.piece_bb[c + 8];
  }
  pos.occupied = pos.piece_bb[WHITE_PIECES] | pos.piece_bb[BLACK_PIECES];
  pos.occupied_rot90 = pos.occupied_rot45 = pos.occupied_rot315 = 0;
  for (Bitboard b = pos.occupied; b; clear_lowest(b)) {
    const Square s = lowest_square(b);
    pos.occupied_rot90 |= rot90_bit[s];
    pos.occupied_rot45 |= rot45_bit[s];
    pos.occupied_rot315 |= rot315_bit[s];
  }
}

// More than one piece of a kind per side does not fit the material index.
bool beyond_material_table(Position &pos) {
  for (const int side : {0, 8}) {
    if (popcount(pos.piece_bb[side + W_QUEEN]) > 1 || popcount(pos.piece_bb[side + W_ROOK]) > 2 ||
        popcount(pos.piece_bb[side + W_LIGHT_BISHOP]) > 1 || popcount(pos.piece_bb[side + W_DARK_BISHOP]) > 1 ||
        popcount(pos.piece_bb[side + W_KNIGHT]) > 2 ||
        // Pawns are not a test of their own, but a ninth one would index
        // past the end of the table.
        popcount(pos.piece_bb[side + W_PAWN]) > 8)
      return true;
  }
  return false;
}

} // namespace

bool position_usable(Position &pos) { return pos.usable; }

PackedScore pst_table[16][64];

bool setup_position(Position &pos) {
  PlyState *const rec = pos.cur_ply;
  for (Bitboard &b : pos.piece_bb) b = 0;
  rec->key = rec->pawn_key = 0;
  rec->material = 0;
  rec->pst = 0;

  // 1-2. Every piece into its set and the sums.
  for (Square s = 0; s < 64; ++s) {
    const PieceCode p = pos.board[s];
    if (p == EMPTY) continue;
    rec->pst += pst_table[p][s];
    rec->key ^= zobrist_piece[p][s];
    if ((p & 7) == W_PAWN) rec->pawn_key ^= zobrist_piece[p][s];
    rec->material += material_delta[p];
    pos.piece_bb[p] |= square_bit[s];
  }
  // 3-4. Side sets, occupancies, table range.
  rebuild_occupancy(pos);
  if (beyond_material_table(pos)) rec->material |= MATERIAL_OUT_OF_TABLE;

  // 5. Plausibility messages.
  validate(pos);

  // 6. Kings. Without a king its square would be 64; a1 keeps every lookup
  // in range (such a position is never played from).
  pos.white_king_square = static_cast<uint8_t>(pos.piece_bb[W_KING] ? lowest_square(pos.piece_bb[W_KING]) : A1);
  pos.black_king_square = static_cast<uint8_t>(pos.piece_bb[B_KING] ? lowest_square(pos.piece_bb[B_KING]) : A1);

  // 7. Castling rights and the en-passant square must be playable.
  if (!chess960) standard_castling_rooks(pos);
  rec->castling = consistent_rights(pos, rec->castling & 15);
  build_castling_geometry(pos, rec->castling);
  rec->ep_square = with_side_to_move(pos, [&]<Colour Us> { return plausible_ep<Us>(pos, rec->ep_square); });

  // 8-10. Keys.
  rec->key ^= pos.castling.key[rec->castling];
  if (rec->ep_square) rec->key ^= zobrist_ep[rec->ep_square & 7];
  rec->pawn_key ^= zobrist_piece[B_KING][pos.black_king_square] ^ zobrist_piece[W_KING][pos.white_king_square] ^
                   pos.castling.key[rec->castling] ^ PAWN_KEY_OFFSET;
  if (pos.side_to_move == WHITE) rec->key ^= zobrist_side;

  // A position set up from scratch starts its own repetition history.
  pos.rep_count = 0;
  pos.rep_history[0] = rec->key;

  // 11-12. Attack sets, and the side not to move must not be in check.
  if (!pos.usable) {
    rec->white_attacks = rec->black_attacks = 0;
    rec->xray_black_king = rec->xray_white_king = 0;
    rec->white_king_checkers = rec->black_king_checkers = 0;
    return false;
  }
  attack_pass(pos);
  if (pos.side_to_move == WHITE && (rec->white_attacks & square_bit[pos.black_king_square])) {
    report("white capture re");
    pos.usable = false;
  }
  if (pos.side_to_move == BLACK && (rec->black_attacks & square_bit[pos.white_king_square])) {
    report("black catture re");
    pos.usable = false;
  }
  return true;
}

void place_initial_position(Position &pos) {
  std::memset(pos.board, 0, sizeof pos.board);
  std::memset(pos.ply_stack, 0, sizeof pos.ply_stack);

  static constexpr PieceCode back_rank[8] = {W_ROOK, W_KNIGHT, W_DARK_BISHOP, W_QUEEN,
                                             W_KING, W_LIGHT_BISHOP, W_KNIGHT, W_ROOK};
  for (int f = 0; f < 8; ++f) {
    pos.board[make_square(f, 0)] = back_rank[f];
    pos.board[make_square(f, 1)] = W_PAWN;
    pos.board[make_square(f, 6)] = B_PAWN;
    // The bishops swap colours across the board: c8 is light, f8 dark.
    PieceCode black = static_cast<PieceCode>(back_rank[f] + 8);
    if (black == B_DARK_BISHOP) black = B_LIGHT_BISHOP;
    else if (black == B_LIGHT_BISHOP) black = B_DARK_BISHOP;
    pos.board[make_square(f, 7)] = black;
  }

  pos.cur_ply = pos.ply_stack;
  pos.side_to_move = WHITE;
  pos.full_move_number = 1;
  pos.cur_ply->castling = WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO;
  standard_castling_rooks(pos);
  pos.cur_ply->ep_square = 0;
  pos.cur_ply->fifty_count = 0;

  pos.rep_count = 0;
}

void rebase_ply_stack(Position &pos) {
  const int index = static_cast<int>(pos.cur_ply - pos.ply_stack);
  if (index < PLY_REBASE_AT && pos.rep_count < REP_REBASE_AT) return;
  // Nothing before the last capture, pawn move or castling can recur.
  const int keep = std::min({static_cast<int>(pos.cur_ply->fifty_count), PLY_REBASE_KEEP, index});
  std::memmove(pos.ply_stack, pos.cur_ply - keep, (keep + 1) * sizeof(PlyState));
  std::memset(pos.ply_stack + keep + 1, 0, (PLY_STACK_SIZE - keep - 1) * sizeof(PlyState));
  pos.cur_ply = pos.ply_stack + keep;
  pos.rep_count = keep;
  for (int i = 0; i <= keep; ++i) pos.rep_history[i] = pos.ply_stack[i].key;
}

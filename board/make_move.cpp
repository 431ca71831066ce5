// Making and taking back moves and null moves on a position.
// make pushes a PlyState carrying the incremental fields forward; unmake
// pops it and reverses the board changes, so nothing is recomputed.
#include "board/board.h"

#include <cstring>

SearchPoll search_poll = [](Position &, int) {};

namespace {

// The squares beside a pawn's double-push destination, on the same rank: an
// enemy pawn there is what makes the en-passant square worth recording.
constexpr Bitboard rank_neighbours(Square s) {
  Bitboard b = 0;
  if (file_of(s) > 0) b |= Bitboard{1} << (s - 1);
  if (file_of(s) < 7) b |= Bitboard{1} << (s + 1);
  return b;
}

inline void clear_occupancy(Position &pos, Square s) {
  pos.occupied &= square_clear[s];
  pos.occupied_rot90 &= rot90_clear[s];
  pos.occupied_rot45 &= rot45_clear[s];
  pos.occupied_rot315 &= rot315_clear[s];
}

inline void set_occupancy(Position &pos, Square s) {
  pos.occupied |= square_bit[s];
  pos.occupied_rot90 |= rot90_bit[s];
  pos.occupied_rot45 |= rot45_bit[s];
  pos.occupied_rot315 |= rot315_bit[s];
}

template <Colour Us> inline void lift(Position &pos, PieceCode p, Square s) {
  pos.board[s] = EMPTY;
  pos.piece_bb[side_set<Us>] &= square_clear[s];
  pos.piece_bb[p] &= square_clear[s];
  clear_occupancy(pos, s);
}

template <Colour Us> inline void put(Position &pos, PieceCode p, Square s) {
  pos.board[s] = p;
  pos.piece_bb[side_set<Us>] |= square_bit[s];
  pos.piece_bb[p] |= square_bit[s];
  set_occupancy(pos, s);
}

// Where the castling rook of a king's destination starts and ends.
template <Colour Us> inline Square castle_rook_from(const Position &pos, Square king_to) {
  return pos.castling.rook_from[castle_index<Us>(castle_side_of(king_to))];
}

// The rest of a castling once the king is off its square and its step is in
// the keys and sums: the rook is lifted before either piece lands, so king
// and rook may land on each other's squares or the king on its own.
template <Colour Us> void finish_castling(Position &pos, PlyState *next, Square king_to) {
  constexpr PieceCode KING = own<Us>(W_KING), ROOK = own<Us>(W_ROOK);
  const Square rook_from = castle_rook_from<Us>(pos, king_to), rook_to = castle_rook_to<Us>(castle_side_of(king_to));
  lift<Us>(pos, ROOK, rook_from);
  put<Us>(pos, KING, king_to);
  put<Us>(pos, ROOK, rook_to);
  next->pst += pst_table[ROOK][rook_to] - pst_table[ROOK][rook_from];
  next->key ^= zobrist_piece[ROOK][rook_from] ^ zobrist_piece[ROOK][rook_to];
  next->captured = EMPTY;
  next->fifty_count = 0;
}

template <Colour Us> void take_back_castling(Position &pos, Square king_from, Square king_to) {
  constexpr PieceCode KING = own<Us>(W_KING), ROOK = own<Us>(W_ROOK);
  const Square rook_from = castle_rook_from<Us>(pos, king_to), rook_to = castle_rook_to<Us>(castle_side_of(king_to));
  lift<Us>(pos, KING, king_to);
  lift<Us>(pos, ROOK, rook_to);
  put<Us>(pos, KING, king_from);
  put<Us>(pos, ROOK, rook_from);
  king_square<Us>(pos) = static_cast<uint8_t>(king_from);
}

} // namespace

template <Colour Us> void make_move(Position &pos, Move move) {
  constexpr Colour Them = opponent<Us>;
  constexpr PieceCode OURS = side_set<Us>, THEIRS = side_set<Them>;
  constexpr PieceCode PAWN = own<Us>(W_PAWN), KING = own<Us>(W_KING);
  constexpr PieceCode ENEMY_PAWN = own<Them>(W_PAWN);

  // Only white's moves poll: one side is enough to keep the input answered,
  // and the poller may abandon the search while the board is still intact.
  if constexpr (Us == WHITE) {
    if ((++pos.white_nodes & pos.poll_mask) == 0) search_poll(pos, 0);
  } else {
    ++pos.black_nodes;
  }

  const Square from = move_from(move), to = move_to(move);
  const uint32_t kind = move_kind(move);
  const PieceCode p = pos.board[from];

  PlyState *const next = pos.cur_ply + 1;
  std::memcpy(next, pos.cur_ply, PLY_CARRIED_BYTES);
  pos.cur_ply = next;
  next->fifty_count++;
  next->last_move = static_cast<uint16_t>(move);

  const uint8_t old_rights = next->castling;
  const uint8_t new_rights = old_rights & pos.castling.mask[from] & pos.castling.mask[to];
  next->key ^= pos.castling.key[old_rights ^ new_rights];
  next->pawn_key ^= pos.castling.key[old_rights ^ new_rights];
  next->castling = new_rights;

  if (next->ep_square) {
    next->key ^= zobrist_ep[next->ep_square & 7];
    next->ep_square = 0;
  }

  // Lift the mover.
  lift<Us>(pos, p, from);

  next->pst += pst_table[p][to] - pst_table[p][from];
  const uint64_t step = zobrist_piece[p][from] ^ zobrist_piece[p][to];
  next->key ^= step ^ zobrist_side;
  pos.side_to_move = Them;
  if (p == PAWN || p == KING) next->pawn_key ^= step;
  if (p == KING) {
    king_square<Us>(pos) = static_cast<uint8_t>(to);
    if (kind == MOVE_CASTLE) {
      finish_castling<Us>(pos, next, to);
      pos.rep_history[++pos.rep_count] = next->key;
      return;
    }
  }

  const PieceCode captured = pos.board[to];
  next->captured = captured;
  if (captured) {
    // The destination stays occupied, so the occupancy sets keep it.
    pos.piece_bb[THEIRS] &= square_clear[to];
    pos.piece_bb[captured] &= square_clear[to];
    next->material -= material_delta[captured];
    next->pst -= pst_table[captured][to];
    if (captured == ENEMY_PAWN) next->pawn_key ^= zobrist_piece[captured][to];
    next->key ^= zobrist_piece[captured][to];
    next->fifty_count = 0;
  } else {
    set_occupancy(pos, to);
  }

  pos.board[to] = p;
  pos.piece_bb[OURS] |= square_bit[to];
  pos.piece_bb[p] |= square_bit[to];

  if (p == PAWN) {
    next->fifty_count = 0;
    if (kind == MOVE_EN_PASSANT) {
      const Square s = to ^ 8; // the pawn that just passed stands behind `to`
      lift<Them>(pos, ENEMY_PAWN, s);
      next->material -= material_delta[ENEMY_PAWN];
      next->pst -= pst_table[ENEMY_PAWN][s];
      next->key ^= zobrist_piece[ENEMY_PAWN][s];
      next->pawn_key ^= zobrist_piece[ENEMY_PAWN][s];
    } else if (kind >= MOVE_PROMOTE_KNIGHT) {
      PieceCode q = promotion_piece<Us>[kind];
      if (q == own<Us>(W_LIGHT_BISHOP) && (square_bit[to] & DARK_SQUARES)) q = own<Us>(W_DARK_BISHOP);
      // A second piece of a kind does not fit the material table's radix.
      if (pos.piece_bb[q]) next->material |= MATERIAL_OUT_OF_TABLE;
      pos.board[to] = q;
      pos.piece_bb[PAWN] &= square_clear[to];
      pos.piece_bb[q] |= square_bit[to];
      next->material += material_delta[q] - material_delta[PAWN];
      next->pst += pst_table[q][to] - pst_table[PAWN][to];
      next->key ^= zobrist_piece[q][to] ^ zobrist_piece[PAWN][to];
      next->pawn_key ^= zobrist_piece[PAWN][to];
    } else if ((from ^ to) == 16 && (pos.piece_bb[ENEMY_PAWN] & rank_neighbours(to))) {
      next->ep_square = static_cast<uint8_t>((from + to) / 2);
      next->key ^= zobrist_ep[next->ep_square & 7];
    }
  }

  pos.rep_history[++pos.rep_count] = next->key;
}

template <Colour Us> void unmake_move(Position &pos, Move move) {
  constexpr Colour Them = opponent<Us>;
  constexpr PieceCode OURS = side_set<Us>, THEIRS = side_set<Them>;
  constexpr PieceCode PAWN = own<Us>(W_PAWN), KING = own<Us>(W_KING);
  constexpr PieceCode ENEMY_PAWN = own<Them>(W_PAWN);

  const Square from = move_from(move), to = move_to(move);
  const uint32_t kind = move_kind(move);
  pos.side_to_move = Us;

  PieceCode p = pos.board[to];
  if (is_promotion(move)) {
    pos.piece_bb[p] &= square_clear[to];
    p = PAWN;
  }
  const PieceCode captured = pos.cur_ply->captured;
  if (p == KING) {
    if (kind == MOVE_CASTLE) {
      take_back_castling<Us>(pos, from, to);
      --pos.cur_ply;
      --pos.rep_count;
      return;
    }
    king_square<Us>(pos) = static_cast<uint8_t>(from);
  }
  pos.board[from] = p;
  pos.board[to] = captured;

  pos.piece_bb[OURS] = (pos.piece_bb[OURS] | square_bit[from]) & square_clear[to];
  pos.piece_bb[p] = (pos.piece_bb[p] | square_bit[from]) & square_clear[to];
  set_occupancy(pos, from);

  if (captured) {
    pos.piece_bb[THEIRS] |= square_bit[to];
    pos.piece_bb[captured] |= square_bit[to];
  } else {
    clear_occupancy(pos, to);
    if (kind == MOVE_EN_PASSANT) put<Them>(pos, ENEMY_PAWN, to ^ 8);
  }

  --pos.cur_ply;
  --pos.rep_count;
}

void make_null(Position &pos) {
  PlyState *const parent = pos.cur_ply;
  PlyState *const next = pos.cur_ply + 1;
  parent->saved_material_flags = parent->material_flags;
  ++pos.null_nodes;
  // Passing changes no attack, so the attack and x-ray sets come along.
  std::memcpy(next, parent, PLY_NULL_CARRIED_BYTES);
  pos.side_to_move ^= 1;
  next->key ^= zobrist_side;
  next->fifty_count++;
  pos.cur_ply = next;
  if (next->ep_square) {
    next->key ^= zobrist_ep[next->ep_square & 7];
    next->ep_square = 0;
  }
  // Without the piece flags the child cannot pass again straight away.
  next->material_flags = parent->material_flags & ~(WHITE_HAS_PIECES | BLACK_HAS_PIECES);
  next->static_eval = -parent->static_eval - 5;
  next->positional_eval = parent->positional_eval;
  next->lazy_evals = parent->lazy_evals;
  next->last_move = 0;
  pos.rep_history[++pos.rep_count] = next->key;
}

void unmake_null(Position &pos) {
  --pos.rep_count;
  pos.side_to_move ^= 1;
  --pos.cur_ply;
  pos.cur_ply->material_flags = pos.cur_ply->saved_material_flags;
}

void make_move_uncounted(Position &pos, Move move) {
  with_side_to_move(pos, [&]<Colour Us> {
    // Undo the count in advance; a count already at a polling multiple is
    // left alone, since stepping it back would make the move land on one.
    if constexpr (Us == WHITE) {
      if (pos.white_nodes & pos.poll_mask) --pos.white_nodes;
    } else {
      --pos.black_nodes;
    }
    make_move<Us>(pos, move);
  });
}

void unmake_last(Position &pos, Move move) {
  if (move == 0) unmake_null(pos);
  else with_side_to_move(pos, [&]<Colour Us> { unmake_move<opponent<Us>>(pos, move); });
}

template void make_move<WHITE>(Position &pos, Move);
template void make_move<BLACK>(Position &pos, Move);
template void unmake_move<WHITE>(Position &pos, Move);
template void unmake_move<BLACK>(Position &pos, Move);

// Making and taking back moves and null moves on the one global position.
// make pushes a PlyState carrying the incremental fields forward; unmake
// pops it and reverses the board changes, so nothing is recomputed.
#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"

#include <cstring>

namespace {

// The squares beside a pawn's double-push destination, on the same rank: an
// enemy pawn there is what makes the en-passant square worth recording.
constexpr Bitboard rank_neighbours(Square s) {
  Bitboard b = 0;
  if (file_of(s) > 0) b |= Bitboard{1} << (s - 1);
  if (file_of(s) < 7) b |= Bitboard{1} << (s + 1);
  return b;
}

inline void clear_occupancy(Square s) {
  occupied &= square_clear[s];
  occupied_rot90 &= rot90_clear[s];
  occupied_rot45 &= rot45_clear[s];
  occupied_rot315 &= rot315_clear[s];
}

inline void set_occupancy(Square s) {
  occupied |= square_bit[s];
  occupied_rot90 |= rot90_bit[s];
  occupied_rot45 |= rot45_bit[s];
  occupied_rot315 |= rot315_bit[s];
}

template <Colour Us> inline void lift(PieceCode p, Square s) {
  board[s] = EMPTY;
  piece_bb[side_set<Us>] &= square_clear[s];
  piece_bb[p] &= square_clear[s];
  clear_occupancy(s);
}

template <Colour Us> inline void put(PieceCode p, Square s) {
  board[s] = p;
  piece_bb[side_set<Us>] |= square_bit[s];
  piece_bb[p] |= square_bit[s];
  set_occupancy(s);
}

// Where the castling rook of a king's destination starts and ends.
template <Colour Us> inline Square castle_rook_from(Square king_to) {
  return castling_geometry.rook_from[castle_index<Us>(castle_side_of(king_to))];
}
template <Colour Us> constexpr Square castle_rook_to(Square king_to) {
  return relative_square<Us>(castle_side_of(king_to) == CASTLE_SHORT ? F1 : D1);
}

// The rest of a castling once the king is off its square and its step is in
// the keys and sums: the rook is lifted before either piece lands, so king
// and rook may land on each other's squares or the king on its own.
template <Colour Us> void finish_castling(PlyState *next, Square king_to) {
  constexpr PieceCode KING = own<Us>(W_KING), ROOK = own<Us>(W_ROOK);
  const Square rook_from = castle_rook_from<Us>(king_to), rook_to = castle_rook_to<Us>(king_to);
  lift<Us>(ROOK, rook_from);
  put<Us>(KING, king_to);
  put<Us>(ROOK, rook_to);
  next->pst += pst_table[ROOK][rook_to] - pst_table[ROOK][rook_from];
  next->key ^= zobrist_piece[ROOK][rook_from] ^ zobrist_piece[ROOK][rook_to];
  next->captured = EMPTY;
  next->fifty_count = 0;
}

template <Colour Us> void take_back_castling(Square king_from, Square king_to) {
  constexpr PieceCode KING = own<Us>(W_KING), ROOK = own<Us>(W_ROOK);
  const Square rook_from = castle_rook_from<Us>(king_to), rook_to = castle_rook_to<Us>(king_to);
  lift<Us>(KING, king_to);
  lift<Us>(ROOK, rook_to);
  put<Us>(KING, king_from);
  put<Us>(ROOK, rook_from);
  king_square<Us>() = static_cast<uint8_t>(king_from);
}

} // namespace

template <Colour Us> void make_move(Move move) {
  constexpr Colour Them = opponent<Us>;
  constexpr PieceCode OURS = side_set<Us>, THEIRS = side_set<Them>;
  constexpr PieceCode PAWN = own<Us>(W_PAWN), KING = own<Us>(W_KING);
  constexpr PieceCode ENEMY_PAWN = own<Them>(W_PAWN);

  // Only white's moves poll: one side is enough to keep the input answered,
  // and the poller may abandon the search while the board is still intact.
  if constexpr (Us == WHITE) {
    if ((++white_nodes & WHITE_POLL_MASK) == 0) poll_search(0);
  } else {
    ++black_nodes;
  }

  const Square from = move_from(move), to = move_to(move);
  const uint32_t kind = move_kind(move);
  const PieceCode p = board[from];

  PlyState *const next = cur_ply + 1;
  std::memcpy(next, cur_ply, PLY_CARRIED_BYTES);
  cur_ply = next;
  next->fifty_count++;
  next->last_move = static_cast<uint16_t>(move);

  const uint8_t old_rights = next->castling;
  const uint8_t new_rights = old_rights & castling_geometry.mask[from] & castling_geometry.mask[to];
  next->key ^= castling_geometry.key[old_rights ^ new_rights];
  next->pawn_key ^= castling_geometry.key[old_rights ^ new_rights];
  next->castling = new_rights;

  if (next->ep_square) {
    next->key ^= zobrist_ep[next->ep_square & 7];
    next->ep_square = 0;
  }

  // Lift the mover.
  board[from] = EMPTY;
  piece_bb[OURS] &= square_clear[from];
  piece_bb[p] &= square_clear[from];
  clear_occupancy(from);

  next->pst += pst_table[p][to] - pst_table[p][from];
  const uint64_t step = zobrist_piece[p][from] ^ zobrist_piece[p][to];
  next->key ^= step ^ zobrist_side;
  side_to_move = Them;
  if (p == PAWN || p == KING) next->pawn_key ^= step;
  if (p == KING) {
    king_square<Us>() = static_cast<uint8_t>(to);
    if (kind == MOVE_CASTLE) {
      finish_castling<Us>(next, to);
      rep_history[++rep_count] = next->key;
      return;
    }
  }

  const PieceCode captured = board[to];
  next->captured = captured;
  if (captured) {
    // The destination stays occupied, so the occupancy sets keep it.
    piece_bb[THEIRS] &= square_clear[to];
    piece_bb[captured] &= square_clear[to];
    next->material -= material_delta[captured];
    next->pst -= pst_table[captured][to];
    if (captured == ENEMY_PAWN) next->pawn_key ^= zobrist_piece[captured][to];
    next->key ^= zobrist_piece[captured][to];
    next->fifty_count = 0;
  } else {
    set_occupancy(to);
  }

  board[to] = p;
  piece_bb[OURS] |= square_bit[to];
  piece_bb[p] |= square_bit[to];

  if (p == PAWN) {
    next->fifty_count = 0;
    if (kind == MOVE_EN_PASSANT) {
      const Square s = to ^ 8; // the pawn that just passed stands behind `to`
      piece_bb[THEIRS] &= square_clear[s];
      piece_bb[ENEMY_PAWN] &= square_clear[s];
      clear_occupancy(s);
      next->material -= material_delta[ENEMY_PAWN];
      next->pst -= pst_table[ENEMY_PAWN][s];
      next->key ^= zobrist_piece[ENEMY_PAWN][s];
      next->pawn_key ^= zobrist_piece[ENEMY_PAWN][s];
      board[s] = EMPTY;
    } else if (kind >= MOVE_PROMOTE_KNIGHT) {
      PieceCode q = promotion_piece<Us>[kind];
      if (q == own<Us>(W_LIGHT_BISHOP) && (square_bit[to] & DARK_SQUARES)) q = own<Us>(W_DARK_BISHOP);
      // A second piece of a kind does not fit the material table's radix.
      if (piece_bb[q]) next->material |= MATERIAL_OUT_OF_TABLE;
      board[to] = q;
      piece_bb[PAWN] &= square_clear[to];
      piece_bb[q] |= square_bit[to];
      next->material += material_delta[q] - material_delta[PAWN];
      next->pst += pst_table[q][to] - pst_table[PAWN][to];
      next->key ^= zobrist_piece[q][to] ^ zobrist_piece[PAWN][to];
      next->pawn_key ^= zobrist_piece[PAWN][to];
    } else if ((from ^ to) == 16 && (piece_bb[ENEMY_PAWN] & rank_neighbours(to))) {
      next->ep_square = static_cast<uint8_t>((from + to) / 2);
      next->key ^= zobrist_ep[next->ep_square & 7];
    }
  }

  rep_history[++rep_count] = next->key;
}

template <Colour Us> void unmake_move(Move move) {
  constexpr Colour Them = opponent<Us>;
  constexpr PieceCode OURS = side_set<Us>, THEIRS = side_set<Them>;
  constexpr PieceCode PAWN = own<Us>(W_PAWN), KING = own<Us>(W_KING);
  constexpr PieceCode ENEMY_PAWN = own<Them>(W_PAWN);

  const Square from = move_from(move), to = move_to(move);
  const uint32_t kind = move_kind(move);
  side_to_move = Us;

  PieceCode p = board[to];
  if (is_promotion(move)) {
    piece_bb[p] &= square_clear[to];
    p = PAWN;
  }
  const PieceCode captured = cur_ply->captured;
  if (p == KING) {
    if (kind == MOVE_CASTLE) {
      take_back_castling<Us>(from, to);
      --cur_ply;
      --rep_count;
      return;
    }
    king_square<Us>() = static_cast<uint8_t>(from);
  }
  board[from] = p;
  board[to] = captured;

  piece_bb[OURS] = (piece_bb[OURS] | square_bit[from]) & square_clear[to];
  piece_bb[p] = (piece_bb[p] | square_bit[from]) & square_clear[to];
  set_occupancy(from);

  if (captured) {
    piece_bb[THEIRS] |= square_bit[to];
    piece_bb[captured] |= square_bit[to];
  } else {
    clear_occupancy(to);
    if (kind == MOVE_EN_PASSANT) {
      const Square s = to ^ 8;
      board[s] = ENEMY_PAWN;
      piece_bb[THEIRS] |= square_bit[s];
      piece_bb[ENEMY_PAWN] |= square_bit[s];
      set_occupancy(s);
    }
  }

  --cur_ply;
  --rep_count;
}

void make_null() {
  PlyState *const parent = cur_ply;
  PlyState *const next = cur_ply + 1;
  parent->saved_material_flags = parent->material_flags;
  ++null_nodes;
  // Passing changes no attack, so the attack and x-ray sets come along.
  std::memcpy(next, parent, PLY_NULL_CARRIED_BYTES);
  side_to_move ^= 1;
  next->key ^= zobrist_side;
  next->fifty_count++;
  cur_ply = next;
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
  rep_history[++rep_count] = next->key;
}

void unmake_null() {
  --rep_count;
  side_to_move ^= 1;
  --cur_ply;
  cur_ply->material_flags = cur_ply->saved_material_flags;
}

void make_move_uncounted(Move move) {
  if (side_to_move == WHITE) {
    // Undo the count in advance; a count already at a polling multiple is
    // left alone, since stepping it back would make the move land on one.
    if (white_nodes & WHITE_POLL_MASK) --white_nodes;
    make_move<WHITE>(move);
  } else {
    --black_nodes;
    make_move<BLACK>(move);
  }
}

template void make_move<WHITE>(Move);
template void make_move<BLACK>(Move);
template void unmake_move<WHITE>(Move);
template void unmake_move<BLACK>(Move);

// Fundamental value types shared by every subsystem: squares, sets of
// squares, piece codes, move words, colours and packed two-phase scores.
#pragma once

#include <cstdint>

using Bitboard = uint64_t;
using Square = int;        // 0..63, rank * 8 + file, a1 = 0, h8 = 63
using PieceCode = uint8_t; // 4-bit code, black = white + 8
using Move = uint32_t;     // see the layout below
using PackedScore = int32_t;

// Side to move is stored as 1 for white, 0 for black, so a Colour can be
// compared with it directly.
enum Colour : uint8_t { BLACK = 0, WHITE = 1 };

// Piece codes. Bishops are split by square colour because the material
// signature counts them apart; code & 7 is the kind, code >= 8 is black.
enum : PieceCode {
  EMPTY = 0,
  W_PAWN = 1,
  W_KNIGHT = 2,
  W_KING = 3,
  W_LIGHT_BISHOP = 4,
  W_DARK_BISHOP = 5,
  W_ROOK = 6,
  W_QUEEN = 7,
  BLACK_PIECES = 8, // piece_bb index of the black occupancy
  B_PAWN = 9,
  B_KNIGHT = 10,
  B_KING = 11,
  B_LIGHT_BISHOP = 12,
  B_DARK_BISHOP = 13,
  B_ROOK = 14,
  B_QUEEN = 15,
};
constexpr PieceCode WHITE_PIECES = 0; // piece_bb index of the white occupancy

// Squares by name, for tables and tests.
enum : Square {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8,
};

constexpr int rank_of(Square s) { return s >> 3; }
constexpr int file_of(Square s) { return s & 7; }
constexpr Square make_square(int file, int rank) { return rank * 8 + file; }

// Move word:
//   bits  0-5   to-square
//   bits  6-11  from-square
//   bits 12-14  special kind (MOVE_*)
//   bit  15     0 in a move; a flag in move lists
//   bits 16-31  ordering key attached by the generators (not identity)
enum : uint32_t {
  MOVE_ORDINARY = 0,
  MOVE_CASTLE = 1,
  MOVE_EN_PASSANT = 3,
  MOVE_PROMOTE_KNIGHT = 4,
  MOVE_PROMOTE_BISHOP = 5,
  MOVE_PROMOTE_ROOK = 6,
  MOVE_PROMOTE_QUEEN = 7,
};
constexpr Move NO_MOVE = 0;
constexpr Square move_to(Move m) { return m & 63; }
constexpr Square move_from(Move m) { return (m >> 6) & 63; }
constexpr uint32_t move_kind(Move m) { return (m >> 12) & 7; }
constexpr bool is_promotion(Move m) { return (m & 0x4000) != 0; }
constexpr Move make_move_word(Square from, Square to, uint32_t kind = MOVE_ORDINARY) {
  return static_cast<Move>(to | (from << 6) | (kind << 12));
}

// Castling rights.
enum : uint8_t { WHITE_OO = 1, WHITE_OOO = 2, BLACK_OO = 4, BLACK_OOO = 8 };

// Scores.
constexpr int MATE = 30000;
// Scores beyond this, either way, are mates (within the deepest line the
// search can reach); the rest are ordinary or tablebase scores.
constexpr int MATE_BOUND = 28976;

// PackedScore: opening * 65536 + endgame, both signed 16-bit halves.
constexpr PackedScore pack(int opening, int endgame) {
  return static_cast<PackedScore>(static_cast<uint32_t>(opening) * 65536u + static_cast<uint32_t>(endgame));
}
constexpr int endgame_part(PackedScore s) { return static_cast<int16_t>(static_cast<uint16_t>(s)); }
constexpr int opening_part(PackedScore s) { return (s >> 16) + (endgame_part(s) < 0 ? 1 : 0); }

// ---- Colour mirroring helpers --------------------------------------------
// Every colour-dependent routine is one template on Us; these carry the
// mirror so that the body reads the same for both colours.
template <Colour Us> constexpr Colour opponent = Us == WHITE ? BLACK : WHITE;
// The piece code of a white kind for colour Us.
template <Colour Us> constexpr PieceCode own(PieceCode white_code) {
  return Us == WHITE ? white_code : static_cast<PieceCode>(white_code + 8);
}
// The piece_bb index of all of Us's pieces (0 for white, 8 for black).
template <Colour Us> constexpr PieceCode side_set = Us == WHITE ? WHITE_PIECES : PieceCode(BLACK_PIECES);
// Forward pawn step in squares.
template <Colour Us> constexpr int push = Us == WHITE ? 8 : -8;
// Rank as seen from Us (0 = own back rank).
template <Colour Us> constexpr int relative_rank(Square s) { return Us == WHITE ? rank_of(s) : 7 - rank_of(s); }
// A square mirrored to Us's side of the board (rank flipped for black).
template <Colour Us> constexpr Square relative_square(Square s) { return Us == WHITE ? s : s ^ 56; }

// The engine's text forms: a move as the protocol writes it, a position as
// FEN, and the "d" command's diagram.
#include "driver/driver.h"

#include "board/board.h"
#include "movegen/movegen.h"
#include "search/search.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

// "e3", or "-" for square 0 (a1 is never an en-passant target).
std::string square_or_dash(int s) {
  if (s == 0) return "-";
  return {static_cast<char>('a' + file_of(static_cast<Square>(s))), static_cast<char>('1' + rank_of(static_cast<Square>(s)))};
}

// The FEN letter of a piece code; both bishop codes give the one letter.
char piece_letter(PieceCode p) { return " PNKBBRQ pnkbbrq"[p & 15]; }

} // namespace

const char *move_text(uint32_t move) {
  static char text[6];
  return move_text(move, text);
}

const char *move_text(uint32_t move, char (&text)[6]) {
  move &= MOVE_BITS;
  if (move == 0) return "NULL";
  const Square from = move_from(move);
  Square to = move_to(move);
  // Chess960 writes a castling as the king taking its own rook; moves are
  // written for the GUI's position, whose rooks are the main worker's.
  if (chess960 && move_kind(move) == MOVE_CASTLE)
    to = main_worker().castling.rook_from[(rank_of(from) == 0 ? 0 : 2) + castle_side_of(to)];
  text[0] = static_cast<char>('a' + file_of(from));
  text[1] = static_cast<char>('1' + rank_of(from));
  text[2] = static_cast<char>('a' + file_of(to));
  text[3] = static_cast<char>('1' + rank_of(to));
  text[4] = move_kind(move) >= MOVE_PROMOTE_KNIGHT ? "0123nbrq"[move_kind(move)] : '\0';
  text[5] = '\0';
  return text;
}

namespace {

// The letter of a castling right, by castle_index. In Chess960 it is X-FEN:
// K/Q (k/q) while no other own rook stands further out on that side, for
// then the reader takes the letter for the right rook; the rook's file
// letter otherwise.
char castling_letter(const Position &pos, int index) {
  static constexpr char LETTER[4] = {'K', 'Q', 'k', 'q'};
  if (!chess960) return LETTER[index];
  const bool white = index < 2, short_side = (index & 1) == CASTLE_SHORT;
  const int rook_file = pos.castling.rook_from[index] & 7, base = white ? 0 : 56;
  const PieceCode rook = white ? W_ROOK : B_ROOK;
  for (int f = rook_file + (short_side ? 1 : -1); f >= 0 && f < 8; f += short_side ? 1 : -1)
    if (pos.board[base + f] == rook) return static_cast<char>((white ? 'A' : 'a') + rook_file);
  return LETTER[index];
}

} // namespace

std::string fen_text(const Position &pos) {
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const PieceCode p = pos.board[make_square(file, rank)];
      if (p == EMPTY) {
        ++empty;
        continue;
      }
      if (empty > 0) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += piece_letter(p);
    }
    if (empty > 0) fen += static_cast<char>('0' + empty);
    if (rank > 0) fen += '/';
  }
  fen += pos.side_to_move == WHITE ? " w " : " b ";
  const uint8_t rights = pos.cur_ply->castling;
  for (int index = 0; index < 4; ++index)
    if (rights & (1 << index)) fen += castling_letter(pos, index);
  if (rights == 0) fen += '-';
  fen += ' ' + square_or_dash(pos.cur_ply->ep_square);
  fen += ' ' + std::to_string(pos.cur_ply->fifty_count) + ' ' + std::to_string(pos.full_move_number);
  return fen;
}

void display_command(const Position &pos) {
  std::string out = "   +-----------------+\n";
  for (int rank = 7; rank >= 0; --rank) {
    out += ' ';
    out += static_cast<char>('1' + rank);
    out += " |";
    for (int file = 0; file < 8; ++file) {
      const PieceCode p = pos.board[make_square(file, rank)];
      out += ' ';
      out += p == EMPTY ? '.' : piece_letter(p);
    }
    out += " |\n";
  }
  out += "   +-----------------+\n     a b c d e f g h\n";
  std::printf("%sFen: %s\nKey: %016" PRIx64 "\n", out.c_str(), fen_text(pos).c_str(), pos.cur_ply->key);
  std::fflush(stdout);
}

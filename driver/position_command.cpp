// The "position" command: the FEN reader and the move-list player.
//
// The command is read the way a word scanner reads it: a word is the next
// run of non-blank characters, and reading then moves on by the word's
// length plus one separator from where it started. Nothing here is copied
// into a fixed buffer, and every step stops at the end of the line.
#include "driver/driver.h"

#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char *START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct Word {
  const char *begin;
  size_t length;
};

// The next whitespace-delimited word at or after p; empty at the end.
Word next_word(const char *p) {
  while (is_blank(*p)) ++p;
  const char *begin = p;
  while (*p != '\0' && !is_blank(*p)) ++p;
  return {begin, static_cast<size_t>(p - begin)};
}

// p moved on by `length` characters and one separator, stopping at the end.
const char *skip(const char *p, size_t length) {
  for (size_t i = 0; i <= length && *p != '\0'; ++i) ++p;
  return p;
}

bool word_is(Word w, const char *text) { return w.length == std::strlen(text) && std::memcmp(w.begin, text, w.length) == 0; }

// A square named by a file letter and a rank digit; -1 when they name none.
int square_named(char file, char rank) {
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
  return (file - 'a') + 8 * (rank - '1');
}

// X-FEN and Shredder-FEN, for Chess960: K/Q (k/q) name the outermost rook
// on that side of the king, a file letter names the rook itself, upper case
// for white. Reads the rook squares into the castling geometry; whether
// king and rooks are really there is for setup_position to judge. A field
// with any other character gives no rights, as in standard chess.
uint8_t chess960_castling_rights(Position &pos, Word w) {
  standard_castling_rooks(pos);
  if (word_is(w, "-")) return 0;
  uint8_t rights = 0;
  for (size_t n = 0; n < w.length; ++n) {
    const char c = w.begin[n];
    const bool white = c >= 'A' && c <= 'Z';
    const int base = white ? 0 : 56;
    const PieceCode king = white ? W_KING : B_KING, rook = white ? W_ROOK : B_ROOK;
    int king_file = -1;
    for (int f = 0; f < 8; ++f)
      if (pos.board[base + f] == king) king_file = f;
    const char upper = white ? c : static_cast<char>(c - 'a' + 'A');
    int rook_file = -1;
    if (upper == 'K' || upper == 'Q') {
      // Outermost: searched from the corner inwards.
      for (int i = 0; i < 8 && rook_file < 0; ++i) {
        const int f = upper == 'K' ? 7 - i : i;
        if (pos.board[base + f] == rook && (king_file < 0 || (upper == 'K' ? f > king_file : f < king_file)))
          rook_file = f;
      }
      // No such rook: the corner, for the setup to report and drop.
      if (rook_file < 0) rook_file = upper == 'K' ? 7 : 0;
    } else if (upper >= 'A' && upper <= 'H') {
      rook_file = upper - 'A';
    } else {
      return 0;
    }
    // A file letter on the king's file is on neither side: no right.
    const int side = upper == 'K' ? CASTLE_SHORT
                     : upper == 'Q' ? CASTLE_LONG
                     : rook_file > (king_file < 0 ? 4 : king_file) ? CASTLE_SHORT
                                                                    : CASTLE_LONG;
    const int i = (white ? 0 : 2) + side;
    pos.castling.rook_from[i] = static_cast<uint8_t>(base + rook_file);
    rights |= static_cast<uint8_t>(1 << i);
  }
  return rights;
}

uint8_t castling_rights(Position &pos, Word w) {
  if (chess960) return chess960_castling_rights(pos, w);
  static constexpr const char *TEXTS[16] = {"-",   "K",   "Q",   "KQ",  "k",   "Kk",  "Qk",  "KQk",
                                            "q",   "Kq",  "Qq",  "KQq", "kq",  "Kkq", "Qkq", "KQkq"};
  for (uint8_t v = 0; v < 16; ++v)
    if (word_is(w, TEXTS[v])) return v;
  // Unrecognised: no rights, the one value that cannot conjure a castling.
  return 0;
}

// The half-move clock: leading digits as a decimal number (0 if none), as an
// 8-bit field; accumulating modulo 256 gives that without any overflow.
uint8_t half_move_clock(Word w) {
  const char *p = w.begin, *end = w.begin + w.length;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint8_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) v = static_cast<uint8_t>(v * 10 + (*p - '0'));
  return negative ? static_cast<uint8_t>(-v) : v;
}

// The move number: leading digits, 1 when there are none or they say 0 (a
// FEN without its last two fields is common). Capped where no game reaches.
int32_t move_number(Word w) {
  int32_t v = 0;
  for (size_t i = 0; i < w.length && w.begin[i] >= '0' && w.begin[i] <= '9'; ++i)
    v = std::min<int32_t>(v * 10 + (w.begin[i] - '0'), 999999);
  return v == 0 ? 1 : v;
}

// The en-passant target of the FEN, kept only when a pawn of the side to
// move stands ready to capture onto it.
uint8_t en_passant_square(Worker &w, Word word) {
  if (word_is(word, "-") || word.length < 2) return 0;
  const int s = square_named(word.begin[0], word.begin[1]);
  if (s <= 0) return 0;
  const bool white = w.side_to_move == WHITE;
  const PieceCode capturer = white ? W_PAWN : B_PAWN;
  for (Bitboard from = white ? black_pawn_attacks[s] : white_pawn_attacks[s]; from; clear_lowest(from))
    if (w.board[lowest_square(from)] == capturer) return static_cast<uint8_t>(s);
  return 0;
}

PieceCode piece_of_letter(char c) {
  switch (c) {
  case 'P': return W_PAWN;
  case 'N': return W_KNIGHT;
  case 'B': return W_LIGHT_BISHOP;
  case 'R': return W_ROOK;
  case 'Q': return W_QUEEN;
  case 'K': return W_KING;
  case 'p': return B_PAWN;
  case 'n': return B_KNIGHT;
  case 'b': return B_LIGHT_BISHOP;
  case 'r': return B_ROOK;
  case 'q': return B_QUEEN;
  case 'k': return B_KING;
  default: return EMPTY;
  }
}

template <Colour Us> uint32_t *candidate_moves(Worker &w, uint32_t *list) {
  if (king_attacked<Us>(w)) return gen_evasions<Us>(w, list, ~Bitboard{0});
  return gen_quiet<Us>(w, gen_captures<Us>(w, list, w.piece_bb[side_set<opponent<Us>>]));
}

// Plays `move` if the generators produce it and it does not leave the
// mover's king attacked; anything else leaves the position as it was.
template <Colour Us> void play_if_legal(Worker &w, Move move) {
  MoveList list;
  const uint32_t *end = candidate_moves<Us>(w, list);
  for (const uint32_t *word = list; word < end; ++word) {
    if ((*word & MOVE_BITS) != move) continue;
    make_move_uncounted(w, move);
    attack_pass(w);
    if (king_attacked<Us>(w)) unmake_move<Us>(w, move);
    return;
  }
}

// One word of a move list. The move is read from the characters at p, the
// word itself (found past any blanks) only decides the promotion.
void play_move_text(Worker &w, const char *p, Word word) {
  if (!position_usable(w)) return;
  char c[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && p[i] != '\0'; ++i) c[i] = p[i];
  const int from = square_named(c[0], c[1]), to = square_named(c[2], c[3]);
  if (from < 0 || to < 0) return;
  Move move = static_cast<Move>(from * 64 + to);
  if (move == 0) return;

  rebase_ply_stack(w);
  attack_pass(w);
  const PieceCode piece = w.board[from];
  const int distance = to - from;
  if (chess960) {
    // The king takes its own rook: the word of the castling on that side.
    const bool own_rook = (piece == W_KING && w.board[to] == W_ROOK) || (piece == B_KING && w.board[to] == B_ROOK);
    if (own_rook && rank_of(from) == rank_of(to))
      move = make_move_word(from, make_square(to > from ? 6 : 2, rank_of(from)), MOVE_CASTLE);
  } else if ((piece == W_KING || piece == B_KING) && (distance == 2 || distance == -2)) {
    move += MOVE_CASTLE << 12;
  }
  if (to != A1 && to == w.cur_ply->ep_square && (piece == W_PAWN || piece == B_PAWN)) move += MOVE_EN_PASSANT << 12;
  if (word.length == 5) {
    switch (word.begin[4]) {
    case 'n': move += MOVE_PROMOTE_KNIGHT << 12; break;
    case 'b': move += MOVE_PROMOTE_BISHOP << 12; break;
    case 'r': move += MOVE_PROMOTE_ROOK << 12; break;
    case 'q': move += MOVE_PROMOTE_QUEEN << 12; break;
    default: break;
    }
  }
  with_side_to_move(w, [&]<Colour Us> { play_if_legal<Us>(w, move); });
}

} // namespace

void parse_board(Worker &w, const char *field, int length) {
  std::memset(w.board, 0, sizeof w.board);
  int file = 0, rank = 7;
  for (int i = 0; i < length; ++i) {
    if (rank == 0 && file >= 8) break; // the last square is filled
    const char c = field[i];
    if (c == '/') {
      // Once below rank 1 nothing more can be written; stay there.
      if (rank >= 0) --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file = file + (c - '0') > 8 ? 8 : file + (c - '0');
    } else if (const PieceCode p = piece_of_letter(c)) {
      // Squares past the h-file (or below rank 1) are never written.
      if (file < 8 && rank >= 0) {
        const Square s = make_square(file, rank);
        const bool dark_bishop = (p & 7) == W_LIGHT_BISHOP && (DARK_SQUARES & square_bit[s]);
        w.board[s] = dark_bishop ? static_cast<PieceCode>(p + 1) : p;
        ++file;
      }
    }
  }
}

const char *read_fen(Worker &w, const char *text) {
  const char *p = text;
  Word field[6];
  for (Word &f : field) {
    f = next_word(p);
    p = skip(p, f.length);
  }

  parse_board(w, field[0].begin, static_cast<int>(field[0].length));
  std::memset(static_cast<void *>(w.ply_stack), 0, sizeof w.ply_stack);
  w.cur_ply = w.ply_stack;
  if (field[1].length > 0) {
    if (field[1].begin[0] == 'w') w.side_to_move = WHITE;
    else if (field[1].begin[0] == 'b') w.side_to_move = BLACK;
  }
  w.cur_ply->castling = castling_rights(w, field[2]);
  w.cur_ply->ep_square = en_passant_square(w, field[3]);
  w.cur_ply->fifty_count = half_move_clock(field[4]);
  w.full_move_number = move_number(field[5]);
  setup_and_evaluate(w);
  return p;
}

void apply_moves(Worker &w, const char *text) {
  const char *p = text;
  while (*p != '\0') {
    const Word word = next_word(p);
    const uint8_t mover = w.side_to_move;
    const bool usable = position_usable(w);
    play_move_text(w, p, word);
    // The side to move changes exactly when the move was played. A refused
    // position was reported once already; each move it skips is not.
    if (mover == BLACK && w.side_to_move == WHITE) ++w.full_move_number;
    if (usable && w.side_to_move == mover && word.length > 0)
      info_string("move %.*s skipped: not a legal move here", static_cast<int>(word.length), word.begin);
    p = skip(p, word.length);
    while (*p == ' ') ++p;
  }
}

void position_command(Worker &w, const char *text) {
  w.white_nodes = w.black_nodes = w.null_nodes = 0;
  const Word first = next_word(text);
  const char *rest = text;
  if (word_is(first, "startpos")) {
    read_fen(w, START_FEN);
    rest = skip(text, first.length);
  } else if (word_is(first, "fen")) {
    rest = read_fen(w, skip(text, first.length));
  }
  if (!position_usable(w))
    info_string("position refused: no move is played or searched from it until another position is set");
  // With any other first word, that word itself may be "moves".
  if (*rest != '\0') {
    const Word next = next_word(rest);
    if (word_is(next, "moves")) apply_moves(w, skip(rest, next.length));
  }
}

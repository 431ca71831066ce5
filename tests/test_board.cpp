// The position model: from-scratch setup and its messages, the piece-square
// tables, make/unmake with every incremental field checked against a
// from-scratch rebuild, null moves, and the ply-stack re-basing.
#include "board/board.h"
#include "eval/eval.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- Fixtures ----------------------------------------------------------------

Square sq(const char *t) { return (t[0] - 'a') + 8 * (t[1] - '1'); }

// A small FEN reader of our own (placement, side, castling letters in any
// order, en-passant square, half-move clock), so that these tests depend on
// nothing but the position code. Returns what setup_position printed.
std::string set_fen(const std::string &fen) {
  std::memset(w.board, 0, sizeof w.board);
  std::memset(w.ply_stack, 0, sizeof w.ply_stack);
  w.cur_ply = w.ply_stack;
  size_t i = 0;
  for (int rank = 7, file = 0; i < fen.size() && fen[i] != ' '; ++i) {
    const char c = fen[i];
    if (c == '/') { --rank; file = 0; continue; }
    if (c >= '1' && c <= '8') { file += c - '0'; continue; }
    const char *letters = "PNKBRQ";
    const PieceCode kinds[] = {W_PAWN, W_KNIGHT, W_KING, W_LIGHT_BISHOP, W_ROOK, W_QUEEN};
    const char upper = static_cast<char>(c & ~0x20);
    const int k = static_cast<int>(std::strchr(letters, upper) - letters);
    const Square s = make_square(file++, rank);
    PieceCode p = kinds[k];
    if (p == W_LIGHT_BISHOP && (square_bit[s] & DARK_SQUARES)) p = W_DARK_BISHOP;
    w.board[s] = static_cast<PieceCode>(c == upper ? p : p + 8);
  }
  w.side_to_move = fen[++i] == 'w' ? WHITE : BLACK;
  i += 2;
  for (; fen[i] != ' '; ++i) {
    if (fen[i] == 'K') w.cur_ply->castling |= WHITE_OO;
    if (fen[i] == 'Q') w.cur_ply->castling |= WHITE_OOO;
    if (fen[i] == 'k') w.cur_ply->castling |= BLACK_OO;
    if (fen[i] == 'q') w.cur_ply->castling |= BLACK_OOO;
  }
  ++i;
  if (fen[i] != '-') w.cur_ply->ep_square = static_cast<uint8_t>(sq(&fen[i]));
  const size_t clock = fen.find(' ', i);
  if (clock != std::string::npos) w.cur_ply->fifty_count = static_cast<uint8_t>(std::atoi(&fen[clock + 1]));
  testing::internal::CaptureStdout();
  setup_position(w);
  return testing::internal::GetCapturedStdout();
}

const char *const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The move word for a text, with the special kind the position implies.
Move mv(const char *t) {
  const Square from = sq(t), to = sq(t + 2);
  const int kind = w.board[from] & 7;
  uint32_t special = MOVE_ORDINARY;
  if (kind == W_KING && (from - to == 2 || to - from == 2)) special = MOVE_CASTLE;
  if (kind == W_PAWN && file_of(from) != file_of(to) && w.board[to] == EMPTY) special = MOVE_EN_PASSANT;
  if (t[4]) special = static_cast<uint32_t>(std::strchr("nbrq", t[4]) - "nbrq") + MOVE_PROMOTE_KNIGHT;
  return make_move_word(from, to, special);
}

void play(Move m) { with_side_to_move(w, [&]<Colour Us> { make_move<Us>(w, m); }); }
void take_back(Move m) { unmake_last(w, m); }
void play(const char *t) { play(mv(t)); }

// Everything make/unmake must put back, as one comparable value.
struct Snapshot {
  PieceCode board_copy[64];
  Bitboard bb[16], occ, r90, r45, r315;
  uint8_t side, wk, bk;
  PlyState *ply;
  int32_t reps;
  unsigned char record[PLY_CARRIED_BYTES];
  static Snapshot take() {
    Snapshot s;
    std::memcpy(s.board_copy, w.board, sizeof w.board);
    std::memcpy(s.bb, w.piece_bb, sizeof w.piece_bb);
    s.occ = w.occupied, s.r90 = w.occupied_rot90, s.r45 = w.occupied_rot45, s.r315 = w.occupied_rot315;
    s.side = w.side_to_move, s.wk = w.white_king_square, s.bk = w.black_king_square;
    s.ply = w.cur_ply, s.reps = w.rep_count;
    std::memcpy(s.record, w.cur_ply, PLY_CARRIED_BYTES);
    return s;
  }
  bool operator==(const Snapshot &o) const {
    return !std::memcmp(board_copy, o.board_copy, sizeof board_copy) && !std::memcmp(bb, o.bb, sizeof bb) &&
           occ == o.occ && r90 == o.r90 && r45 == o.r45 && r315 == o.r315 && side == o.side && wk == o.wk &&
           bk == o.bk && ply == o.ply && reps == o.reps && !std::memcmp(record, o.record, sizeof record);
  }
};

// Rebuilds the current position from scratch and reports every field that
// differs from what make_move kept incrementally; the position is left as
// it was.
std::string scratch_mismatch() {
  static PlyState saved_stack[PLY_STACK_SIZE];
  static uint64_t saved_history[REP_HISTORY_SIZE];
  const Snapshot before = Snapshot::take();
  std::memcpy(saved_stack, w.ply_stack, sizeof w.ply_stack);
  std::memcpy(saved_history, w.rep_history, sizeof w.rep_history);

  testing::internal::CaptureStdout();
  setup_position(w);
  testing::internal::GetCapturedStdout();
  const PlyState fresh = *w.cur_ply;
  const Snapshot after = Snapshot::take();

  std::memcpy(w.ply_stack, saved_stack, sizeof w.ply_stack);
  std::memcpy(w.rep_history, saved_history, sizeof w.rep_history);
  w.rep_count = before.reps;

  const PlyState &inc = *w.cur_ply;
  std::string diff;
  if (fresh.key != inc.key) diff += " key";
  if (fresh.pawn_key != inc.pawn_key) diff += " pawn_key";
  if ((fresh.material ^ inc.material) & ~MATERIAL_OUT_OF_TABLE) diff += " material";
  if (fresh.pst != inc.pst) diff += " pst";
  if (fresh.castling != inc.castling) diff += " castling";
  if (fresh.ep_square != inc.ep_square) diff += " ep_square";
  if (std::memcmp(after.bb, before.bb, sizeof before.bb)) diff += " piece_bb";
  if (after.occ != before.occ || after.r90 != before.r90 || after.r45 != before.r45 || after.r315 != before.r315)
    diff += " occupancy";
  if (after.wk != before.wk || after.bk != before.bk) diff += " king squares";
  return diff;
}

// Pseudo-legal moves by plain board walking, independent of the engine's
// generators. Kings are never captured, so both stay on the board.
std::vector<Move> walk_moves() {
  std::vector<Move> out;
  const bool white = w.side_to_move == WHITE;
  auto own_piece = [&](PieceCode p) { return p != EMPTY && (p < 8) == white; };
  for (Square s = 0; s < 64; ++s) {
    const PieceCode p = w.board[s];
    if (!own_piece(p)) continue;
    const int f = file_of(s), r = rank_of(s), kind = p & 7;
    auto target_ok = [&](int tf, int tr) {
      if (tf < 0 || tf > 7 || tr < 0 || tr > 7) return false;
      const PieceCode t = w.board[make_square(tf, tr)];
      return !own_piece(t) && (t & 7) != W_KING;
    };
    auto ray = [&](int df, int dr, bool slide) {
      for (int tf = f + df, tr = r + dr; target_ok(tf, tr); tf += df, tr += dr) {
        out.push_back(make_move_word(s, make_square(tf, tr)));
        if (!slide || w.board[make_square(tf, tr)]) break;
      }
    };
    if (kind == W_PAWN) {
      const int dir = white ? 1 : -1, last = white ? 7 : 0;
      auto pawn_to = [&](Square to) {
        if (rank_of(to) == last) {
          for (uint32_t k = MOVE_PROMOTE_KNIGHT; k <= MOVE_PROMOTE_QUEEN; ++k) out.push_back(make_move_word(s, to, k));
        } else {
          out.push_back(make_move_word(s, to));
        }
      };
      const Square one = make_square(f, r + dir);
      if (w.board[one] == EMPTY) {
        pawn_to(one);
        const Square two = make_square(f, r + 2 * dir);
        if (r == (white ? 1 : 6) && w.board[two] == EMPTY) out.push_back(make_move_word(s, two));
      }
      for (int df : {-1, 1}) {
        if (f + df < 0 || f + df > 7) continue;
        const Square to = make_square(f + df, r + dir);
        if (w.board[to] != EMPTY && target_ok(f + df, r + dir)) pawn_to(to);
        else if (to == w.cur_ply->ep_square && w.board[to] == EMPTY)
          out.push_back(make_move_word(s, to, MOVE_EN_PASSANT));
      }
    } else if (kind == W_KNIGHT) {
      for (auto [df, dr] : {std::pair{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}})
        ray(df, dr, false);
    } else {
      const bool slide = kind != W_KING;
      if (kind != W_ROOK)
        for (auto [df, dr] : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}) ray(df, dr, slide);
      if (kind != W_LIGHT_BISHOP && kind != W_DARK_BISHOP)
        for (auto [df, dr] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) ray(df, dr, slide);
    }
  }
  const int base = white ? 0 : 56;
  const uint8_t oo = white ? WHITE_OO : BLACK_OO, ooo = white ? WHITE_OOO : BLACK_OOO;
  if ((w.cur_ply->castling & oo) && !w.board[base + 5] && !w.board[base + 6])
    out.push_back(make_move_word(base + 4, base + 6, MOVE_CASTLE));
  if ((w.cur_ply->castling & ooo) && !w.board[base + 1] && !w.board[base + 2] && !w.board[base + 3])
    out.push_back(make_move_word(base + 4, base + 2, MOVE_CASTLE));
  return out;
}

class Board : public testing::Test {
protected:
  static void SetUpTestSuite() { init_engine_tables(); }
};

// ---- Piece-square tables -----------------------------------------------------

TEST_F(Board, PieceSquareValues) {
  struct Case {
    PieceCode piece;
    Square s;
    int opening, endgame;
  };
  const Case cases[] = {
      {W_PAWN, E4, 4, -12},       {W_PAWN, A2, -23, -7},      {W_PAWN, D8, 0, 0},
      {W_KNIGHT, A8, -120, -15},  {W_KNIGHT, H8, -120, -15},  {W_KNIGHT, A1, -58, -22},
      {W_KING, G1, 49, -50},      {W_KING, E4, -10, 22},      {W_QUEEN, D1, -7, -7},
      {W_QUEEN, D4, 9, 5},        {W_ROOK, D7, 8, 1},         {W_ROOK, A8, -4, -2},
      {B_KNIGHT, A1, 120, 15},    {W_DARK_BISHOP, C1, -11, -2},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(opening_part(pst_table[c.piece][c.s]), c.opening) << int(c.piece) << " on " << c.s;
    EXPECT_EQ(endgame_part(pst_table[c.piece][c.s]), c.endgame) << int(c.piece) << " on " << c.s;
  }
  EXPECT_EQ(endgame_part(pst_table[W_KING][E5]), 27);
}

TEST_F(Board, PieceSquareSymmetryAndBlackMirror) {
  for (int s = 0; s < 64; ++s) {
    EXPECT_EQ(pst_table[EMPTY][s], 0);
    EXPECT_EQ(pst_table[BLACK_PIECES][s], 0);
    for (PieceCode c = W_PAWN; c <= W_QUEEN; ++c) {
      EXPECT_EQ(pst_table[c][s], pst_table[c][s ^ 7]) << int(c) << " " << s;
      EXPECT_EQ(opening_part(pst_table[c + 8][s]), -opening_part(pst_table[c][63 - s]));
      EXPECT_EQ(endgame_part(pst_table[c + 8][s]), -endgame_part(pst_table[c][63 - s]));
    }
  }
  EXPECT_EQ(pst_table[W_LIGHT_BISHOP][E4], pst_table[W_DARK_BISHOP][E4]);
}

// ---- Setup and new game ------------------------------------------------------

TEST_F(Board, NewGameGivesTheKnownInitialPosition) {
  testing::internal::CaptureStdout();
  new_game(w);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(w.cur_ply, w.ply_stack);
  EXPECT_EQ(w.side_to_move, WHITE);
  EXPECT_EQ(w.cur_ply->material, 0x6683F20u);
  EXPECT_EQ(material_index(w.cur_ply->material), 419903u);
  EXPECT_EQ(material_phase(w.cur_ply->material), 32);
  EXPECT_EQ(w.cur_ply->castling, 15);
  EXPECT_EQ(w.cur_ply->key, 0x9A06F9C22B5AD318ull);
  EXPECT_EQ(w.cur_ply->pawn_key, 0x148305DB2ED790FAull);
  EXPECT_EQ(w.cur_ply->pst, 0); // the black rows mirror the white ones
  EXPECT_EQ(w.board[C1], W_DARK_BISHOP);
  EXPECT_EQ(w.board[F1], W_LIGHT_BISHOP);
  EXPECT_EQ(w.board[C8], B_LIGHT_BISHOP);
  EXPECT_EQ(w.board[F8], B_DARK_BISHOP);
  EXPECT_EQ(w.white_king_square, E1);
  EXPECT_EQ(w.black_king_square, E8);
  EXPECT_EQ(popcount(w.occupied), 32);
  EXPECT_EQ(w.rep_count, 0);
  EXPECT_TRUE(position_usable(w));
  // The same position read as text agrees field for field.
  const uint64_t key = w.cur_ply->key;
  EXPECT_EQ(set_fen(START), "");
  EXPECT_EQ(w.cur_ply->key, key);
}

TEST_F(Board, ValidationMessagesAndUsability) {
  struct Case {
    const char *fen;
    const char *printed;
    bool usable;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", true},
      {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "error positional: pawn rank one or eight\n", false},
      {"4k3/8/8/8/8/8/8/8 w - - 0 1", "error positional: king white != 1\n", false},
      {"8/8/8/8/8/8/8/8 b - - 0 1", "error positional: king white != 1\nerror positional: king black != 1\n",
       false},
      {"4k3/8/8/8/8/8/8/K3K3 w - - 0 1", "error positional: king white != 1\n", false},
      // Three knights leave the material table but are a legal position.
      {"4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1", "", true},
      {"4k3/8/8/8/8/8/QQQQQQQQ/QQQQ1K2 b - - 0 1", "error positional: queen white > 9\n", true},
      {"QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/4K2k w - - 0 1",
       "error positional: queen white > 9\nerror positional: piece white > 16\n", false},
      {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", "error positional: pawn black > 8\n", false},
      // Castling claimed with the rook on g1.
      {"4k3/8/8/8/8/8/8/4K1R1 w K - 0 1", "error positional: castle illegale\n", true},
      // The side to move may be in check, the other one not.
      {"4k3/8/8/8/4R3/8/8/4K3 b - - 0 1", "", true},
      {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "error positional: white capture re\n", false},
      {"4k3/8/8/8/8/8/8/r3K3 b - - 0 1", "error positional: black catture re\n", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(set_fen(c.fen), c.printed) << c.fen;
    EXPECT_EQ(position_usable(w), c.usable) << c.fen;
  }
  set_fen("4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1");
  EXPECT_TRUE(w.cur_ply->material & MATERIAL_OUT_OF_TABLE);
  set_fen("4k3/8/8/8/8/8/8/NN2K3 w - - 0 1");
  EXPECT_FALSE(w.cur_ply->material & MATERIAL_OUT_OF_TABLE);
}

// Rights without their king and rook, and an en-passant square with no pawn
// to take, would let a generator produce a move that corrupts the board.
TEST_F(Board, UnplayableRightsAndEnPassantSquaresAreDropped) {
  set_fen("r3k3/8/8/8/8/8/8/4K1R1 w KQkq - 0 1");
  EXPECT_EQ(w.cur_ply->castling, BLACK_OOO);
  set_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_EQ(w.cur_ply->castling, 15);

  // White to move, target on rank 6 with the black pawn below it: kept.
  set_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(w.cur_ply->ep_square, D6);
  const uint64_t with_ep = w.cur_ply->key;
  set_fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(with_ep ^ w.cur_ply->key, zobrist_ep[3]);
  // Wrong rank, or no pawn that could have passed: dropped, no key part.
  for (const char *fen : {"4k3/8/8/8/8/8/3P4/4K3 w - e3 0 1", "4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1",
                          "4k3/8/8/8/3Pp3/8/8/4K3 b - e3 0 1"}) {
    set_fen(fen);
    EXPECT_EQ(w.cur_ply->ep_square, 0) << fen;
  }
  // Black to move, target on rank 3 above a white pawn: kept.
  set_fen("4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1");
  EXPECT_EQ(w.cur_ply->ep_square, D3);
}

// ---- Make and unmake ---------------------------------------------------------

TEST_F(Board, OpeningMovesGiveTheKnownKeys) {
  set_fen(START);
  const Move e2e4 = mv("e2e4");
  play(e2e4);
  EXPECT_EQ(w.cur_ply->key, 0xF86D95A9E5A2DC23ull);
  EXPECT_EQ(w.cur_ply->pawn_key, 0x64C8C23C6DBD22FCull);
  EXPECT_EQ(w.cur_ply->ep_square, 0); // no black pawn on d4 or f4
  EXPECT_EQ(w.cur_ply->fifty_count, 0);
  EXPECT_EQ(w.cur_ply->last_move, e2e4);
  for (const char *m : {"d7d5", "e4e5", "f7f5"}) play(m);
  EXPECT_EQ(w.cur_ply->ep_square, F6);
  EXPECT_EQ(w.cur_ply->key, 0xB7D8A563F602C180ull);
  EXPECT_EQ(w.rep_count, 4);
  EXPECT_EQ(w.cur_ply - w.ply_stack, 4);
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(w.rep_history[i], w.ply_stack[i].key);
  EXPECT_EQ(scratch_mismatch(), "");
}

TEST_F(Board, CastlingMovesTheRookAndDropsRights) {
  set_fen("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 5 1");
  play("e1g1");
  EXPECT_EQ(w.cur_ply->castling, BLACK_OO | BLACK_OOO);
  EXPECT_EQ(w.board[F1], W_ROOK);
  EXPECT_EQ(w.board[H1], EMPTY);
  EXPECT_EQ(w.board[G1], W_KING);
  EXPECT_EQ(w.white_king_square, G1);
  EXPECT_EQ(w.cur_ply->fifty_count, 0);
  EXPECT_EQ(scratch_mismatch(), "");
  play("e8c8");
  EXPECT_EQ(w.cur_ply->castling, 0);
  EXPECT_EQ(w.board[D8], B_ROOK);
  EXPECT_EQ(w.board[A8], EMPTY);
  EXPECT_EQ(scratch_mismatch(), "");
}

TEST_F(Board, CapturesAndRookMovesClearTheRightsOfTheirSquares) {
  // A bishop takes the rook on h8: black loses the short castle.
  set_fen("r3k2r/8/8/8/8/8/1B6/R3K2R w KQkq - 0 1");
  play("b2h8");
  EXPECT_EQ(w.cur_ply->castling, WHITE_OO | WHITE_OOO | BLACK_OOO);
  EXPECT_EQ(w.cur_ply->captured, B_ROOK);
  EXPECT_EQ(w.cur_ply->fifty_count, 0);
  EXPECT_EQ(scratch_mismatch(), "");
  play("a8a1"); // a rook takes a rook: both queen-side rights go
  EXPECT_EQ(w.cur_ply->castling, WHITE_OO);
  EXPECT_EQ(scratch_mismatch(), "");
  // Losing both white rights in one move changes both keys by entry 3.
  set_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const PlyState before = *w.cur_ply;
  play("e1e2");
  const uint64_t king_step = zobrist_piece[W_KING][E1] ^ zobrist_piece[W_KING][E2];
  EXPECT_EQ(w.cur_ply->pawn_key ^ before.pawn_key, zobrist_castle[3] ^ king_step);
  EXPECT_EQ(w.cur_ply->key ^ before.key, zobrist_castle[3] ^ king_step ^ zobrist_side);
}

TEST_F(Board, EnPassantCaptureAndItsTakeBack) {
  set_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  const Snapshot before = Snapshot::take();
  const Move ep = mv("e5d6");
  ASSERT_EQ(move_kind(ep), MOVE_EN_PASSANT);
  play(ep);
  EXPECT_EQ(w.cur_ply->captured, EMPTY);
  EXPECT_EQ(w.board[D5], EMPTY);
  EXPECT_EQ(w.board[D6], W_PAWN);
  EXPECT_EQ(w.piece_bb[B_PAWN], 0u);
  EXPECT_EQ(w.occupied & square_bit[D5], 0u);
  EXPECT_EQ(scratch_mismatch(), "");
  take_back(ep);
  EXPECT_TRUE(Snapshot::take() == before);
  EXPECT_EQ(w.board[D5], B_PAWN);
}

TEST_F(Board, DoublePushRecordsEnPassantOnlyWithAPawnBeside) {
  set_fen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
  play("e2e4");
  EXPECT_EQ(w.cur_ply->ep_square, E3);
  EXPECT_EQ(scratch_mismatch(), "");
  play("e8e7"); // the chance passes and the square with it
  EXPECT_EQ(w.cur_ply->ep_square, 0);
  EXPECT_EQ(scratch_mismatch(), "");
  // A pawn on the other wing does not count, nor one across the board edge.
  set_fen("4k3/8/8/8/p7/8/7P/4K3 w - - 0 1");
  play("h2h4");
  EXPECT_EQ(w.cur_ply->ep_square, 0);
  EXPECT_EQ(scratch_mismatch(), "");
}

TEST_F(Board, PromotionsPickTheBishopByColourAndFlagSecondPieces) {
  struct Case {
    const char *fen, *move;
    PieceCode made;
    bool out_of_table;
  };
  const Case cases[] = {
      {"4k3/P6P/8/8/8/8/8/K7 w - - 0 1", "h7h8b", W_DARK_BISHOP, false},
      {"4k3/P6P/8/8/8/8/8/K7 w - - 0 1", "a7a8b", W_LIGHT_BISHOP, false},
      {"k7/8/8/8/8/8/p7/7K b - - 0 1", "a2a1b", B_DARK_BISHOP, false},
      {"k7/8/8/8/8/8/p7/7K b - - 0 1", "a2a1n", B_KNIGHT, false},
      {"4k3/P7/8/8/8/8/8/3QK3 w - - 0 1", "a7a8q", W_QUEEN, true},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", W_KNIGHT, false},
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8r", W_ROOK, false}, // capturing
  };
  for (const Case &c : cases) {
    set_fen(c.fen);
    const Snapshot before = Snapshot::take();
    const Move m = mv(c.move);
    play(m);
    EXPECT_EQ(w.board[move_to(m)], c.made) << c.move;
    EXPECT_EQ((w.cur_ply->material & MATERIAL_OUT_OF_TABLE) != 0, c.out_of_table) << c.move;
    EXPECT_EQ(w.cur_ply->fifty_count, 0);
    EXPECT_EQ(scratch_mismatch(), "") << c.move;
    take_back(m);
    EXPECT_TRUE(Snapshot::take() == before) << c.move;
  }
}

TEST_F(Board, NullMoveAndItsTakeBack) {
  set_fen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 7 1");
  play("e2e4");
  w.cur_ply->material_flags = WHITE_HAS_PIECES | BLACK_HAS_PIECES | 0x40;
  w.cur_ply->static_eval = 33;
  w.cur_ply->positional_eval = -12;
  w.cur_ply->lazy_evals = 2;
  w.cur_ply->white_attacks = 0x1234;
  PlyState parent;
  std::memcpy(&parent, w.cur_ply, sizeof parent);
  const Snapshot before = Snapshot::take();
  const uint64_t nulls = w.null_nodes;

  make_null(w);
  EXPECT_EQ(w.null_nodes, nulls + 1);
  EXPECT_EQ(w.side_to_move, WHITE);
  EXPECT_EQ(w.cur_ply->key, parent.key ^ zobrist_side ^ zobrist_ep[4]);
  EXPECT_EQ(w.cur_ply->pawn_key, parent.pawn_key);
  EXPECT_EQ(w.cur_ply->ep_square, 0);
  EXPECT_EQ(w.cur_ply->fifty_count, parent.fifty_count + 1);
  EXPECT_EQ(w.cur_ply->captured, parent.captured);
  EXPECT_EQ(w.cur_ply->white_attacks, parent.white_attacks);
  EXPECT_EQ(w.cur_ply->material_flags, 0x40);
  EXPECT_EQ(w.cur_ply->static_eval, -38);
  EXPECT_EQ(w.cur_ply->positional_eval, -12);
  EXPECT_EQ(w.cur_ply->lazy_evals, 2);
  EXPECT_EQ(w.cur_ply->last_move, 0);
  EXPECT_EQ(w.rep_history[w.rep_count], w.cur_ply->key);
  EXPECT_EQ(scratch_mismatch(), "");

  unmake_null(w);
  EXPECT_TRUE(Snapshot::take() == before);
  EXPECT_EQ(std::memcmp(w.cur_ply, &parent, offsetof(PlyState, saved_material_flags)), 0);
  EXPECT_EQ(w.cur_ply->material_flags, parent.material_flags);
}

TEST_F(Board, UncountedMovesNeverLandOnAPollingCount) {
  set_fen(START);
  const Move e2e4 = make_move_word(E2, E4), e7e5 = make_move_word(E7, E5);
  for (uint64_t start : {uint64_t{0}, uint64_t{1}, WHITE_POLL_MASK, WHITE_POLL_MASK + 1, 2 * WHITE_POLL_MASK + 1}) {
    w.white_nodes = start;
    make_move_uncounted(w, e2e4);
    EXPECT_NE(w.white_nodes & WHITE_POLL_MASK, 0u) << start;
    EXPECT_LE(w.white_nodes, start + 1);
    w.black_nodes = 10;
    make_move_uncounted(w, e7e5);
    EXPECT_EQ(w.black_nodes, 10u);
    take_back(e7e5);
    take_back(e2e4);
  }
}

// Long random games through every kind of move: after each move the
// incremental fields equal a from-scratch rebuild, and taking everything
// back restores the start exactly.
TEST_F(Board, RandomGamesKeepIncrementalFieldsExact) {
  const char *const fens[] = {
      START,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
  };
  std::mt19937 rng(12345);
  for (const char *fen : fens) {
    for (int game = 0; game < 20; ++game) {
      set_fen(fen);
      const Snapshot start = Snapshot::take();
      std::vector<Move> line;
      for (int ply = 0; ply < 120; ++ply) {
        const std::vector<Move> moves = walk_moves();
        if (moves.empty()) break;
        const Move m = moves[rng() % moves.size()];
        play(m);
        line.push_back(m);
        ASSERT_EQ(scratch_mismatch(), "") << fen << " game " << game << " ply " << ply;
        ASSERT_EQ(w.rep_history[w.rep_count], w.cur_ply->key);
        ASSERT_EQ(w.board[w.white_king_square], W_KING);
        ASSERT_EQ(w.board[w.black_king_square], B_KING);
      }
      while (!line.empty()) {
        take_back(line.back());
        line.pop_back();
      }
      ASSERT_TRUE(Snapshot::take() == start) << fen << " game " << game;
    }
  }
}

// ---- Long games --------------------------------------------------------------

TEST_F(Board, RebasingKeepsLongGamesOnTheStack) {
  set_fen(START);
  // Knights out and back for ever: every position is reversible after the
  // opening pawn moves, so the kept window is the capped one.
  const char *const shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  play("e2e4");
  play("e7e5");
  for (int i = 0; i < 1000; ++i) {
    rebase_ply_stack(w);
    ASSERT_LE(w.cur_ply - w.ply_stack, PLY_REBASE_AT);
    ASSERT_LE(w.rep_count, REP_REBASE_AT);
    play(shuffle[i % 4]);
  }
  rebase_ply_stack(w);
  EXPECT_EQ(scratch_mismatch(), "");
  EXPECT_EQ(w.rep_history[w.rep_count], w.cur_ply->key);
  for (int i = 0; i <= w.rep_count; ++i) ASSERT_EQ(w.rep_history[i], w.ply_stack[i].key);
  // The kept records still chain: a take-back lands on the recorded parent.
  const uint64_t parent_key = (w.cur_ply - 1)->key;
  take_back(make_move_word(sq(shuffle[3]), sq(shuffle[3] + 2)));
  EXPECT_EQ(w.cur_ply->key, parent_key);
  EXPECT_EQ(scratch_mismatch(), "");

  // After an irreversible move only the positions since then are kept.
  set_fen(START);
  for (int i = 0; i < PLY_REBASE_AT - 2; ++i) play(shuffle[i % 4]);
  play("e2e4");
  play("e7e5");
  ASSERT_EQ(w.cur_ply - w.ply_stack, PLY_REBASE_AT);
  rebase_ply_stack(w);
  EXPECT_EQ(w.cur_ply - w.ply_stack, 0);
  EXPECT_EQ(w.rep_count, 0);
  EXPECT_EQ(scratch_mismatch(), "");
}

TEST_F(Board, RebasingBoundsTheRepetitionHistoryToo) {
  set_fen(START);
  // A few moves on top of a deep repetition count, as after a search.
  w.rep_count = REP_REBASE_AT;
  play("g1f3");
  rebase_ply_stack(w);
  EXPECT_EQ(w.rep_count, 1);
  EXPECT_EQ(w.rep_history[1], w.cur_ply->key);
  EXPECT_EQ(w.cur_ply - w.ply_stack, 1);
  // Below both limits nothing moves.
  const Snapshot before = Snapshot::take();
  rebase_ply_stack(w);
  EXPECT_TRUE(Snapshot::take() == before);
}

// Whole sessions through the binary: broken positions and games far
// longer than the ply stack must leave the engine answering (the sanitizer
// build turns any stray read or write into a failure here).
TEST(BoardSession, BrokenPositionsAndLongGamesStayAnswerable) {
  std::string in;
  for (const char *fen : {"8/8/8/8/8/8/8/8 w - - 0 1", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
                          "4k3/8/8/8/8/8/8/K3K3 w - - 0 1", "QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/4K2k w - - 0 1",
                          "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1"}) {
    in += std::string("position fen ") + fen + " moves e1e2 a8a7 e2e3\ngo depth 3\neval\nperft 2\n";
  }
  in += "isready\n";
  // 600 plies of knight shuffling in one command, then more of it in
  // commands that only append moves.
  std::string shuffle;
  for (int i = 0; i < 150; ++i) shuffle += " g1f3 g8f6 f3g1 f6g8";
  in += "position startpos moves e2e4 e7e5" + shuffle + "\n";
  for (int i = 0; i < 40; ++i) in += "position moves" + shuffle + "\n";
  in += "go depth 3\n";
  const std::string out = run_engine(in);
  EXPECT_NE(out.find("error positional: king white != 1\n"), std::string::npos);
  EXPECT_NE(out.find("error positional: pawn rank one or eight\n"), std::string::npos);
  EXPECT_NE(out.find("error positional: white capture re\n"), std::string::npos);
  EXPECT_NE(out.find("readyok\n"), std::string::npos);
  const size_t last = out.rfind("bestmove ");
  ASSERT_NE(last, std::string::npos);
  // The long game ends with white to move in a sound position: a real move.
  EXPECT_NE(out.compare(last, 13, "bestmove NULL"), 0) << out.substr(last);
}

} // namespace

// The position command and FEN reader: its word rules, its failure rules,
// hostile input, move text, the perft command through the real binary, and
// the replay of inputs the fuzzer once crashed on.
#include "fuzz/fuzz_input.h"
#include "tests/movegen_helpers.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>

namespace {

constexpr const char *START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

class PositionCommand : public ::testing::Test {
protected:
  static void SetUpTestSuite() { init_engine_tables(); }
  void SetUp() override { position_command(w, "startpos"); }
};

void position(const std::string &text) { position_command(w, text.c_str()); }

TEST_F(PositionCommand, StartposAndEnPassantOnlyWhenCapturable) {
  position("startpos");
  EXPECT_EQ(w.cur_ply, w.ply_stack);
  EXPECT_EQ(w.cur_ply->castling, 15);
  EXPECT_EQ(w.cur_ply->ep_square, 0);
  EXPECT_EQ(w.side_to_move, WHITE);
  EXPECT_EQ(w.cur_ply->key, 0x9A06F9C22B5AD318ull);
  position("startpos moves e2e4");
  EXPECT_EQ(w.cur_ply->ep_square, 0); // no black pawn on d4 or f4
  EXPECT_EQ(w.board[E4], W_PAWN);
  position("startpos moves e2e4 d7d5 e4e5 f7f5");
  EXPECT_EQ(w.cur_ply, w.ply_stack + 4);
  EXPECT_EQ(w.cur_ply->ep_square, F6);
  EXPECT_EQ(w.cur_ply->key, 0xB7D8A563F602C180ull);
  position("startpos moves e2e4 d7d5 e4e5 f7f5 e5f6");
  EXPECT_EQ(w.board[F6], W_PAWN);
  EXPECT_EQ(w.board[F5], EMPTY);
}

TEST_F(PositionCommand, FenFields) {
  const struct {
    const char *tail;
    uint8_t castling, ep, fifty;
    Colour side;
  } cases[] = {
      {"w KQkq - 0 1", 15, 0, 0, WHITE},
      {"b Kq - 7 1", 9, 0, 7, BLACK},
      {"w kqKQ - 0 1", 0, 0, 0, WHITE},  // letters out of order: not recognised
      {"w KQkqx - 0 1", 0, 0, 0, WHITE}, // nor with anything added
      {"w - - 300 1", 0, 0, 44, WHITE},  // the clock is an 8-bit field
      {"w - - -1 1", 0, 0, 255, WHITE},
      {"w - - 12abc 1", 0, 0, 12, WHITE},
      {"w - - 99999999999999999999 1", 0, 0, 255, WHITE},
      {"w - - x 1", 0, 0, 0, WHITE},
      {"w - z9 0 1", 0, 0, 0, WHITE}, // squares off the board are ignored
      {"w - i6 0 1", 0, 0, 0, WHITE},
      {"w - e 0 1", 0, 0, 0, WHITE},
      {"w - e6 0 1", 0, 0, 0, WHITE}, // no pawn can take there
  };
  for (const auto &c : cases) {
    position(std::string("fen ") + START + " " + c.tail);
    EXPECT_EQ(w.cur_ply->castling, c.castling) << c.tail;
    EXPECT_EQ(w.cur_ply->ep_square, c.ep) << c.tail;
    EXPECT_EQ(w.cur_ply->fifty_count, c.fifty) << c.tail;
    EXPECT_EQ(w.side_to_move, c.side) << c.tail;
  }
  // An unknown active-colour letter keeps the side to move.
  position("fen 4k3/8/8/8/8/8/8/4K3 b - - 0 1");
  position("fen 4k3/8/8/8/8/8/8/4K3 x - - 0 1");
  EXPECT_EQ(w.side_to_move, BLACK);
  position("fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(w.cur_ply->ep_square, D6);
}

TEST_F(PositionCommand, PlacementField) {
  position("fen 2b1kb2/8/8/8/8/8/8/2B1KB2 w - - 0 1");
  EXPECT_EQ(w.board[C1], W_DARK_BISHOP);
  EXPECT_EQ(w.board[F1], W_LIGHT_BISHOP);
  EXPECT_EQ(w.board[C8], B_LIGHT_BISHOP);
  EXPECT_EQ(w.board[F8], B_DARK_BISHOP);
  // Squares past the h-file are not written, and do not spill into the
  // next rank; neither does an extra rank below rank 1, nor a '9'.
  position("fen 4k3PPPP/8/8/8/8/8/8/4K3/PPPP w - - 0 1");
  EXPECT_EQ(w.piece_bb[W_PAWN], 0u);
  EXPECT_EQ(w.board[E8], B_KING);
  position("fen 4k3/9p7/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(w.board[A7], B_PAWN);
  // Unknown characters are skipped without advancing.
  position("fen 4k3/xyzp7/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(w.board[A7], B_PAWN);
}

TEST_F(PositionCommand, MoveWords) {
  const struct {
    const char *command;
    Square square;
    PieceCode piece;
  } cases[] = {
      // A promotion needs its lower-case letter.
      {"fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8", B7, W_PAWN},
      {"fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8Q", B7, W_PAWN},
      {"fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8q", B8, W_QUEEN},
      {"fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8n", B8, W_KNIGHT},
      {"fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7b8b", B8, W_DARK_BISHOP},
      // Castling is the king's two-square move, not king takes rook.
      {"fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1h1", E1, W_KING},
      {"fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1", F1, W_ROOK},
      {"fen r3k3/8/8/8/8/8/8/4K3 b q - 0 1 moves e8c8", D8, B_ROOK},
      // Two spaces after "moves": the first move is unreadable, the rest count.
      {"startpos moves  e2e4 d2d4", E2, W_PAWN},
      {"startpos moves  e2e4 d2d4", D4, W_PAWN},
      // Several spaces between moves are fine.
      {"startpos moves e2e4   e7e5", E5, B_PAWN},
      // A FEN with five fields takes "moves" as its sixth: nothing is played.
      {"fen 4k3/8/8/8/8/8/4P3/4K3 w - - moves e2e4", E2, W_PAWN},
      {"fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 moves e2e4", E2, W_PAWN},
      // Unreadable and unknown words are skipped; later ones still play.
      {"startpos moves z9z9 i1a1 a0a1 e7 e2e5 e2e4", E4, W_PAWN},
      // A move that leaves the mover's king attacked is not played.
      {"fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1 moves e2c3", E2, W_KNIGHT},
      {"fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1 moves e2c3 e1d1", D1, W_KING},
      {"fen 4k3/4r3/8/8/8/8/8/3K4 w - - 0 1 moves d1e1", D1, W_KING},
      // Not in check: the list is captures, then quiet moves; in check, evasions.
      {"fen 4k3/8/8/8/8/8/3q4/4K3 w - - 0 1 moves e1d2", D2, W_KING},
      {"fen 4k3/8/8/8/8/8/3q4/4K3 w - - 0 1 moves e1e2", E1, W_KING},
  };
  for (const auto &c : cases) {
    position(c.command);
    EXPECT_EQ(w.board[c.square], c.piece) << c.command;
  }
}

TEST_F(PositionCommand, FirstWordRules) {
  position("startpos moves e2e4");
  position("moves e7e5"); // played on the current position
  EXPECT_EQ(w.board[E5], B_PAWN);
  EXPECT_EQ(w.cur_ply, w.ply_stack + 2);
  position("nonsense moves g1f3"); // neither startpos nor fen: unchanged
  EXPECT_EQ(w.board[G1], W_KNIGHT);
  EXPECT_EQ(w.board[E5], B_PAWN);
  w.white_nodes = 5;
  position("");
  EXPECT_EQ(w.white_nodes, 0u);
  EXPECT_EQ(w.board[E5], B_PAWN);
}

TEST_F(PositionCommand, HostileTextIsHarmless) {
  // Under the sanitizers these catch any read past the line or write past
  // a table; here the engine must also still work afterwards.
  const std::string long_word(100000, 'P');
  const std::string texts[] = {
      "fen", "fen ", "fen 4k3/8", "fen 4k3/8/8/8/8/8/8/4K3 w", "fen 4k3/8/8/8/8/8/8/4K3 w KQ", "startpos moves",
      "startpos moves ", "startpos moves e", "startpos moves e2", "startpos moves e2e", "fen " + long_word,
      "fen 8/8/8/8/8/8/8/8 w - - 0 1 moves e2e4", "fen " + long_word + " w " + long_word + " " + long_word,
      "startpos moves " + long_word, "fen 4k3/8/8/8/8/8/8/4K3 w - " + long_word, "moves \t\v\r", std::string(5000, ' '),
      "fen kkkkkkkk/KKKKKKKK/8/8/8/8/8/8 w KQkq - 0 1 moves a7a8 h7h8q",
      "fen QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQk3/8/8/8/4K3 w - - 0 1 moves e1e2",
  };
  for (const auto &t : texts) position(t);
  position("startpos");
  EXPECT_EQ(perft(w, 2), 400u);
}

TEST_F(PositionCommand, LongMoveListsStayWithinTheStack) {
  std::string command = "startpos moves";
  for (int i = 0; i < 150; ++i) command += " g1f3 g8f6 f3g1 f6g8";
  for (int repeat = 0; repeat < 8; ++repeat) position(command);
  EXPECT_EQ(w.cur_ply->key, 0x9A06F9C22B5AD318ull);
  // Thinning the stack loses no move of the count; the 8-bit half-move
  // clock has wrapped (600 plies without a capture or pawn move).
  EXPECT_EQ(fen_text(w), std::string(START) + " w KQkq - 88 301");
  EXPECT_EQ(w.side_to_move, WHITE);
  EXPECT_LT(w.cur_ply - w.ply_stack, PLY_STACK_SIZE);
  EXPECT_LT(w.rep_count, REP_HISTORY_SIZE);
  EXPECT_EQ(perft(w, 3), 8902u);
}

struct FenCase {
  const char *command, *fen;
};

// The position after `command` writes `fen`, and `fen` read back gives the
// same text and the same key (incremental key against from-scratch key).
void expect_round_trips(const FenCase *begin, const FenCase *end) {
  for (const FenCase *c = begin; c < end; ++c) {
    SCOPED_TRACE(c->command);
    position(c->command);
    EXPECT_EQ(fen_text(w), c->fen);
    const uint64_t key = w.cur_ply->key;
    position(std::string("fen ") + c->fen);
    EXPECT_EQ(fen_text(w), c->fen);
    EXPECT_EQ(w.cur_ply->key, key);
  }
}

// FENs checked with another engine's board display.
TEST_F(PositionCommand, FenWriterRoundTrips) {
  const FenCase cases[] = {
      {"startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"startpos moves e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"startpos moves e2e4 d7d5 e4e5 f7f5", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"},
      {"startpos moves e2e4 c7c5 g1f3 d7d6 e1e2", "rnbqkbnr/pp2pppp/3p4/2p5/4P3/5N2/PPPPKPPP/RNBQ1B1R b kq - 1 3"},
      // Rook moves take one right each; the counters run on.
      {"startpos moves a2a4 h7h5 a1a3 h8h6 a3b3 h6g6", "rnbqkbn1/ppppppp1/6r1/7p/P7/1R6/1PPPPPPP/1NBQKBNR w Kq - 4 4"},
      // Castling restarts this engine's half-move clock (no earlier position
      // can recur), where the usual FEN count runs on.
      {"startpos moves g1f3 g8f6 e2e3 e7e6 f1e2 f8e7 e1g1 e8g8 f1e1",
       "rnbq1rk1/ppppbppp/4pn2/8/8/4PN2/PPPPBPPP/RNBQR1K1 b - - 1 5"},
      // A capture on a rook's home square takes the other side's right.
      {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 20 moves a1a8 e8d7", "R6r/3k4/8/8/8/8/8/4K2R w K - 1 21"},
      {"fen 4k3/1P6/8/8/8/8/6p1/4K3 b - - 3 60 moves g2g1n b7b8q", "1Q2k3/8/8/8/8/8/8/4K1n1 b - - 0 61"},
      {"fen 8/8/8/2k5/3pP3/8/8/4K3 b - e3 0 41", "8/8/8/2k5/3pP3/8/8/4K3 b - e3 0 41"},
      {"fen 4k3/8/8/8/8/8/8/4K2R w K - 99 140 moves h1h8", "4k2R/8/8/8/8/8/8/4K3 b - - 100 140"},
      {"fen 2kr4/8/8/8/8/8/8/R3K3 w Q - 0 1", "2kr4/8/8/8/8/8/8/R3K3 w Q - 0 1"},
      {"fen r3k3/8/8/8/8/8/8/4K2R b Kq - 0 7", "r3k3/8/8/8/8/8/8/4K2R b Kq - 0 7"},
      // What the reader drops or fills in: an en-passant square no pawn can
      // use, a right without its rook, missing counters, move number 0.
      {"fen 4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1"},
      {"fen 4k3/8/8/8/8/8/8/4K3 w K - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"fen 4k3/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"fen 4k3/8/8/8/8/8/8/4K3 b - - 3 0", "4k3/8/8/8/8/8/8/4K3 b - - 3 1"},
  };
  expect_round_trips(std::begin(cases), std::end(cases));
}

// In Chess960 the rights are written as X-FEN: a rook's file letter only
// where another rook stands further out on that side.
TEST_F(PositionCommand, FenWriterRoundTripsInChess960) {
  const FenCase cases[] = {
      {"fen bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
       "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1"},
      {"fen 1r2k1r1/8/8/8/8/8/8/RR2K2R w BHg - 0 1", "1r2k1r1/8/8/8/8/8/8/RR2K2R w KBk - 0 1"},
      {"fen rr2k3/8/8/8/8/8/8/4K3 b b - 4 30", "rr2k3/8/8/8/8/8/8/4K3 b b - 4 30"},
      // The king takes its own rook; the other side's rights stay.
      {"fen nrbbqkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKRN w GBgb - 2 9 moves f1g1",
       "nrbbqkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBBQRKN b kq - 0 9"},
  };
  chess960 = true;
  expect_round_trips(std::begin(cases), std::end(cases));
  chess960 = false;
}

TEST(MoveText, Forms) {
  EXPECT_STREQ(move_text(make_move_word(E7, E8, MOVE_PROMOTE_QUEEN)), "e7e8q");
  EXPECT_STREQ(move_text(make_move_word(A2, A1, MOVE_PROMOTE_KNIGHT)), "a2a1n");
  EXPECT_STREQ(move_text(make_move_word(B7, C8, MOVE_PROMOTE_BISHOP)), "b7c8b");
  EXPECT_STREQ(move_text(make_move_word(H7, H8, MOVE_PROMOTE_ROOK)), "h7h8r");
  EXPECT_STREQ(move_text(0), "NULL");
  EXPECT_STREQ(move_text(make_move_word(E1, G1, MOVE_CASTLE)), "e1g1");
  EXPECT_STREQ(move_text(make_move_word(E5, D6, MOVE_EN_PASSANT) | 0xB0100000), "e5d6");
  EXPECT_STREQ(move_text(make_move_word(H8, A1) | 0xFFFF8000), "h8a1");
}

// ---- Chess960: castling fields and castling moves ------------------------

class Chess960Position : public PositionCommand {
protected:
  void SetUp() override { chess960 = true; }
  void TearDown() override { chess960 = false; }
};

TEST_F(Chess960Position, CastlingFieldsNameTheirRooks) {
  const struct {
    const char *fen;
    uint8_t rights;
    uint8_t rooks[4]; // for the rights present: white short, white long, black short, black long
  } cases[] = {
      // Shredder-FEN and X-FEN of the same start position.
      {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", 15, {H1, F1, H8, F8}},
      {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1", 15, {H1, F1, H8, F8}},
      // K is the outermost rook; a file letter picks the inner one.
      {"4k3/8/8/8/8/8/8/1R2K1RR w KQ - 0 1", 3, {H1, B1}},
      {"4k3/8/8/8/8/8/8/1R2K1RR w GB - 0 1", 3, {G1, B1}},
      {"r3k1r1/8/8/8/8/8/8/4K3 b ga - 0 1", 12, {0, 0, G8, A8}},
      // Rights whose rook or king is not there are dropped.
      {"r3k3/8/8/8/8/8/8/4K2R w HAha - 0 1", WHITE_OO | BLACK_OOO, {H1, 0, 0, A8}},
      {"4k3/8/8/8/8/8/4K3/R6R w HA - 0 1", 0, {}},          // king off its rank
      {"4k3/8/8/8/8/8/8/R3K2R w E - 0 1", 0, {}},           // a letter on the king's file
      {"4k3/8/8/8/8/8/8/R3K2R w KQx - 0 1", 0, {}},         // an unknown letter
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", 0, {}},
  };
  for (const auto &c : cases) {
    position(std::string("fen ") + c.fen);
    EXPECT_EQ(w.cur_ply->castling, c.rights) << c.fen;
    for (int i = 0; i < 4; ++i) {
      if (c.rights & (1 << i)) {
        EXPECT_EQ(w.castling.rook_from[i], c.rooks[i]) << c.fen << " right " << i;
      }
    }
  }
}

// The same placement with the rights on other rook files is another
// position: other keys, so neither the repetition test nor the hash table
// can mix them up.
TEST_F(Chess960Position, KeysFollowTheRookFiles) {
  position("fen 4k3/8/8/8/8/8/8/1R2K1RR w KB - 0 1");
  const uint64_t outer = w.cur_ply->key;
  position("fen 4k3/8/8/8/8/8/8/1R2K1RR w GB - 0 1");
  EXPECT_NE(w.cur_ply->key, outer);
  chess960 = false;
  position("fen 4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  const uint64_t standard = w.cur_ply->key;
  chess960 = true;
  position("fen 4k3/8/8/8/8/8/8/R3K2R w HA - 0 1");
  EXPECT_EQ(w.cur_ply->key, standard);
}

TEST_F(Chess960Position, CastlingIsTheKingTakingItsRook) {
  const struct {
    const char *fen, *move;
    Square king, rook;         // where they end
    const char *written;       // the castling as move_text writes it afterwards
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", G1, F1, "e1h1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", C1, D1, "e1a1"},
      {"1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w GBgb - 0 1", "f1g1", G1, F1, "f1g1"}, // a swap
      {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1", "g1h1", G1, F1, "g1h1"},     // the king stays
      {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/2R1K1R1 b GCgc - 0 1", "e8c8", C8, D8, "e8c8"}, // rook on the destination
      {"rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R b HAha - 0 1", "b8a8", C8, D8, "b8a8"},
  };
  for (const auto &c : cases) {
    position(std::string("fen ") + c.fen + " moves " + c.move);
    EXPECT_EQ(w.board[c.king] & 7, W_KING) << c.fen << " " << c.move;
    EXPECT_EQ(w.board[c.rook] & 7, W_ROOK) << c.fen << " " << c.move;
    EXPECT_EQ(w.cur_ply - w.ply_stack, 1) << c.fen << " " << c.move;
    EXPECT_EQ(w.cur_ply->castling & (w.side_to_move == BLACK ? 3 : 12), 0) << c.fen;
    EXPECT_STREQ(move_text(w.cur_ply->last_move), c.written) << c.fen;
  }
  // The standard form is no castling with the option on.
  position("fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1");
  EXPECT_EQ(w.cur_ply, w.ply_stack);
  // Nor the king-takes-rook form with it off.
  chess960 = false;
  position("fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1h1");
  EXPECT_EQ(w.cur_ply, w.ply_stack);
  position("fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1");
  EXPECT_EQ(w.board[G1], W_KING);
  EXPECT_STREQ(move_text(w.cur_ply->last_move), "e1g1");
}

// ---- The perft command, through the binary -------------------------------

TEST(PerftCommand, OutputAndIgnoredLines) {
  const std::string out = run_engine("position startpos moves e2e4\nperft 2\nperft 0\nperft 11\nperft x\n"
                                     "perft 2 3\nperft -1\nperft\nisready\n"
                                     "position fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 1\nperft 1\nquit\n");
  const size_t first = out.find("a7a6: ");
  ASSERT_NE(first, std::string::npos) << out;
  // Exactly one table per valid line, each in the form stockfish prints.
  EXPECT_NE(out.find("\n\nNodes searched: 600\n\nreadyok\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Nodes searched", out.find("Nodes searched") + 1),
            out.rfind("Nodes searched")); // two tables in all
  const std::string last = out.substr(out.find("readyok\n") + 8);
  EXPECT_EQ(last.substr(last.size() - 21), "\nNodes searched: 15\n\n");
  EXPECT_NE(last.find("a1a8: 1\n"), std::string::npos);
}

// ---- Inputs that once crashed the fuzz target ----------------------------

TEST(FuzzRegressions, SavedInputsReplayCleanly) {
  init_engine_tables();
  const std::string dir = std::string(VESPIN_TEST_DATA) + "/fuzz-regressions";
  DIR *d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  int replayed = 0;
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzz_input::run(reinterpret_cast<const uint8_t *>(data.data()), data.size());
    ++replayed;
  }
  closedir(d);
  EXPECT_GT(replayed, 0);
  position_command(w, "startpos");
  EXPECT_EQ(perft(w, 3), 8902u);
}

} // namespace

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
  EXPECT_EQ(w.side_to_move, WHITE);
  EXPECT_LT(w.cur_ply - w.ply_stack, PLY_STACK_SIZE);
  EXPECT_LT(w.rep_count, REP_HISTORY_SIZE);
  EXPECT_EQ(perft(w, 3), 8902u);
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

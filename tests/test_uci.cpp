// Whole UCI sessions through pipes to the real binary, and the dispatcher,
// option parsing and score text in-process.
#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The last "bestmove" word of the output.
std::string last_bestmove(const std::string &out) {
  size_t p = out.rfind("bestmove ");
  if (p == std::string::npos) return "";
  size_t e = out.find('\n', p);
  return out.substr(p + 9, e - p - 9);
}

// The texts of the legal moves of a position, by the engine's own
// generators, with legality decided after making each move.
std::vector<std::string> legal_moves(const std::string &position) {
  init_engine_tables();
  position_command(w, position.c_str());
  evaluate(w, -0x7FFF0000, 0x7FFF0000, 0);
  Bitboard enemy = w.side_to_move == WHITE ? w.cur_ply->black_attacks : w.cur_ply->white_attacks;
  Square king = w.side_to_move == WHITE ? w.white_king_square : w.black_king_square;
  static MoveList list;
  uint32_t *end;
  if ((enemy >> king) & 1) {
    end = gen_evasions(w, list);
  } else {
    end = gen_captures(w, list, ~0ull);
    end = gen_quiet(w, end);
  }
  std::vector<std::string> legal;
  for (uint32_t *p = list; p < end; ++p) {
    Move m = *p & 0x7fff;
    bool white_moves = w.side_to_move == WHITE;
    make_move_uncounted(w, m);
    evaluate(w, -0x7FFF0000, 0x7FFF0000, m);
    bool ok = (white_moves ? w.cur_ply->white_king_checkers : w.cur_ply->black_king_checkers) == 0;
    if (white_moves) unmake_move<WHITE>(w, m);
    else unmake_move<BLACK>(w, m);
    if (ok) legal.push_back(move_text(m));
  }
  return legal;
}

bool is_legal(const std::string &position, const std::string &move) {
  for (const std::string &m : legal_moves(position))
    if (m == move) return true;
  return false;
}

const std::regex FULL_INFO(R"(info time \d+ nodes \d+ nps \d+ score (cp -?\d+|mate -?\d+) depth (\d+) seldepth \d+ pv \S+( \S+)*)");

std::string temp_dir() {
  char tmpl[] = "/tmp/vespin_uci_XXXXXX";
  const char *d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

// ---- Start-up and identification --------------------------------------------

const char *const IDENTITY_TAIL =
    "id author The Vespin developers\n"
    "id copyright Copyright (C) 2026 The Vespin developers\n"
    "id dedication To everyone who keeps playing over the board\n"
    "option name Hash type spin default 64 min 4 max 16384\n"
    "option name Threads type spin default 1 min 1 max 512\n"
    "option name UCI_Chess960 type check default false\n"
// The tablebase options exist only in a build with the probing library.
#ifdef VESPIN_SYZYGY
    "option name SyzygyPath type string default <empty>\n"
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100\n"
    "option name Syzygy50MoveRule type check default true\n"
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7\n"
#endif
    "uciok\n";

TEST(Uci, IdentifyWithAndWithoutNameFile) {
  const std::string long_name(70, 'n');
  struct Case {
    const char *label;
    bool file;
    std::string contents, id_line;
  };
  const Case cases[] = {
      {"no file", false, "", "id name Vespin 1.0\n"},
      {"empty file", true, "", "id name Vespin 1.0\n"},
      // The line is printed as read, with its line feed: an empty line follows.
      {"one line", true, "My Engine\nsecond line\n", "id name My Engine\n\n"},
      {"crlf", true, "My Engine\r\n", "id name My Engine\n\n"},
      {"no line feed", true, "Bare", "id name Bare\n"},
      {"long line", true, long_name + "\n", "id name " + long_name.substr(0, 63) + "\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::string dir = temp_dir();
    if (c.file) {
      FILE *f = std::fopen((dir + "/Vespin.txt").c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fwrite(c.contents.data(), 1, c.contents.size(), f);
      std::fclose(f);
    }
    std::string out = run_engine("uci\nquit\n", dir);
    EXPECT_EQ(out, "Vespin 1.0\nby the Vespin developers\n" + c.id_line + IDENTITY_TAIL);
  }
}

TEST(Uci, UnknownLinesAreIgnoredAndQuitEnds) {
  // Near-misses of real commands are not commands; nothing after "quit" runs.
  std::string out = run_engine(
      "foo\nisready \nISREADY\nuci \nstop\nucinewgamex\n\n"
      "setoption name Hash\nperftx 3\nisready\r\nquit\nisready\n");
  EXPECT_EQ(out, "Vespin 1.0\nby the Vespin developers\nreadyok\n");
}

TEST(Uci, OverlongLineArrivesInPieces) {
  // 65535 characters make one read; what follows is the next line.
  std::string out = run_engine(std::string(65535, 'x') + "isready\n" + std::string(200000, 'y') + "\nisready\n");
  EXPECT_EQ(count_of(out, "readyok\n"), 2);
}

TEST(Uci, SetoptionHashIsParsedAndRangeChecked) {
  init_engine_tables();
  struct Case {
    const char *line;
    uint64_t megabytes; // table size afterwards
  };
  const Case cases[] = {
      {"setoption name Hash value 8", 8},
      {"setoption name Hash value 3", 8},
      {"setoption name Hash value 16385", 8},
      {"setoption name Hash value -64", 8},
      {"setoption name Hash value abc", 8},
      {"setoption name Hash value", 8},          // no "value "
      {"setoption value 16 name Hash", 8},       // wrong order
      {"setoption name hash value 16", 8},       // case matters
      {"setoption name Threads value 16", 8},
      {"setoption name Hash value 4", 4},
      {"setoption name Hashes value 16", 16},    // only four letters compared
      {"setoption name Hash value 100", 64},     // a power of two below
      {"setoptionname Hash value 32", 32},
      {"setoption name Hash value 16384", 16384},
      {"setoption name Hash value 64", 64},
  };
  dispatch_command(const_cast<char *>(std::string("setoption name Hash value 8").data()));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    dispatch_command(line.data());
    EXPECT_EQ(tt_entries, c.megabytes * 65536);
  }
}

// ---- Searches ------------------------------------------------------------------

TEST(Uci, DepthLimitedSearchThenEndOfInput) {
  // The input ends while the search runs: it finishes, answers and exits.
  std::string out = run_engine("position startpos moves e2e4\ngo depth 4\n");
  EXPECT_NE(out.find("info depth 4\n"), std::string::npos);
  EXPECT_EQ(out.find("info depth 5\n"), std::string::npos);
  std::smatch m;
  std::vector<std::string> lines = lines_of(out);
  ASSERT_GE(lines.size(), 2u);
  const std::string &final_info = lines[lines.size() - 2];
  ASSERT_TRUE(std::regex_match(final_info, m, FULL_INFO)) << final_info;
  EXPECT_EQ(m[2], "4");
  EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
  EXPECT_TRUE(is_legal("startpos moves e2e4", last_bestmove(out))) << out;
}

TEST(Uci, InfiniteSearchEndsAtEndOfInput) {
  std::string out = run_engine("position startpos\ngo infinite\n", "", 20);
  EXPECT_TRUE(is_legal("startpos", last_bestmove(out))) << out;
}

TEST(Uci, NoLegalMoveAnswersNull) {
  struct Case {
    const char *position, *score;
  };
  const Case cases[] = {
      {"fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "mate 0"}, // mated
      {"fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "cp 0"},                                  // stalemate
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.position);
    std::string out = run_engine(std::string("position ") + c.position + "\ngo depth 3\n");
    std::vector<std::string> lines = lines_of(out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], FULL_INFO));
    EXPECT_NE(lines[lines.size() - 2].find(std::string("score ") + c.score + " depth 0 "), std::string::npos)
        << lines[lines.size() - 2];
    EXPECT_NE(lines[lines.size() - 2].find(" pv NULL"), std::string::npos);
    EXPECT_EQ(lines.back(), "bestmove NULL");
  }
}

// ---- Chess960 ----------------------------------------------------------------

// The root moves of a perft table, sorted.
std::vector<std::string> perft_moves(const std::string &out) {
  std::vector<std::string> moves;
  for (const std::string &line : lines_of(out))
    if (line.size() > 6 && line[4] == ':' && line.rfind("Nodes", 0) != 0) moves.push_back(line.substr(0, 4));
  std::sort(moves.begin(), moves.end());
  return moves;
}

// Start position 707 (BRKQNNRB): the king on c1 castles long without moving,
// written c1b1. The same game through Shredder-FEN and X-FEN, checked
// against stockfish's list of the legal replies, and a search from there.
TEST(Uci, Chess960GameInBothFenNotations) {
  const std::vector<std::string> expected = {
      "a7a5", "a7a6", "b7b5", "b7b6", "c7c5", "c7c6", "c8b8", "c8d7", "c8d8", "d6a3", "d6a6", "d6b4", "d6b6",
      "d6c5", "d6c6", "d6d7", "d6d8", "d6e5", "d6e6", "d6f4", "d6f6", "d6g3", "d6g6", "d6h2", "d6h6", "e7e5",
      "e7e6", "e8f6", "f7f5", "f7f6", "f8d7", "f8e6", "f8g6", "g7g5", "g7g6", "h7h5", "h7h6"};
  for (const char *castling : {"GBgb", "KQkq"}) {
    SCOPED_TRACE(castling);
    const std::string position = std::string("position fen brkqnnrb/pppppppp/8/8/8/8/PPPPPPPP/BRKQNNRB w ") +
                                 castling + " - 0 1 moves d2d4 d7d5 d1d3 d8d6 c1b1\n";
    const std::string out = run_engine("setoption name UCI_Chess960 value true\n" + position + "perft 1\n" +
                                       "position startpos\n" + position + "go depth 6\n");
    const std::vector<std::string> got = perft_moves(out);
    EXPECT_EQ(got, expected) << out;
    const std::string best = last_bestmove(out);
    EXPECT_TRUE(std::find(got.begin(), got.end(), best) != got.end()) << out;
  }
}

TEST(Uci, Chess960CastlingIsPlayedAndWrittenAsKingTakesRook) {
  // Black castles long with the rook on the king's destination c8, white
  // short with the rook on g1; perft 2 from there as stockfish counts it.
  const std::string out = run_engine(
      "setoption name UCI_Chess960 value true\n"
      "position fen 2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/2R1K1R1 b GCgc - 0 1 moves e8c8 e1g1\nperft 2\n"
      "position fen r3k3/8/8/8/8/8/8/4K2R w HAha - 0 1\nperft 1\n"
      "setoption name UCI_Chess960 value false\n"
      "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\nperft 1\n");
  // Black's king now on c8 and its rook on d8.
  EXPECT_NE(out.find("c8b8: "), std::string::npos) << out;
  EXPECT_NE(out.find("d8e8: "), std::string::npos) << out;
  EXPECT_NE(out.find("Nodes searched: 506\n"), std::string::npos) << out;
  // A right without its rook is dropped with the usual message; the other
  // is written as the king taking the h1 rook.
  EXPECT_NE(out.find("error positional: castle illegale\n"), std::string::npos) << out;
  EXPECT_NE(out.find("e1h1: 1\n"), std::string::npos) << out;
  // With the option off again, the standard form.
  EXPECT_NE(out.find("e1g1: 1\ne1c1: 1\n"), std::string::npos) << out;
}

TEST(Uci, UnusablePositionIsNotSearched) {
  std::string out = run_engine("position fen 8/8/8/8/8/8/8/8 w - - 0 1\ngo depth 3\nisready\n");
  EXPECT_NE(out.find("bestmove NULL\nreadyok\n"), std::string::npos) << out;
}

TEST(Uci, MovetimeAnswersInTime) {
  Session s;
  s.send("position startpos");
  s.send("isready");
  ASSERT_TRUE(s.wait_for("readyok"));
  auto t0 = Clock::now();
  s.send("go movetime 300");
  ASSERT_TRUE(s.wait_for("bestmove "));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_GE(ms, 290);
  EXPECT_LT(ms, 1500); // generous: a loaded machine, a sanitizer build
  ASSERT_TRUE(s.wait_for("\n"));
  EXPECT_TRUE(is_legal("startpos", last_bestmove(s.output)));
}

TEST(Uci, IsreadyDuringSearchThenStop) {
  Session s;
  s.send("position startpos moves d2d4");
  s.send("go infinite");
  ASSERT_TRUE(s.wait_for("info depth 5"));
  s.send("isready");
  ASSERT_TRUE(s.wait_for("readyok\n"));
  // The search goes on after answering.
  ASSERT_TRUE(s.wait_for("info depth"));
  EXPECT_EQ(s.output.find("bestmove"), std::string::npos);
  s.send("stop");
  ASSERT_TRUE(s.wait_for("bestmove ", 2000));
  ASSERT_TRUE(s.wait_for("\n"));
  EXPECT_TRUE(is_legal("startpos moves d2d4", last_bestmove(s.output)));
  s.send("quit");
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Uci, SeveralLinesInOnePoll) {
  // Both lines are waiting at the first poll: the answer, then the end.
  std::string out = run_engine("position startpos\ngo infinite\nisready\nstop\nquit\n");
  size_t ready = out.find("readyok\n");
  ASSERT_NE(ready, std::string::npos);
  EXPECT_GT(out.find("bestmove "), ready);
}

TEST(Uci, QuitDuringSearchPrintsNoBestmove) {
  Session s;
  s.send("position startpos");
  s.send("go infinite");
  ASSERT_TRUE(s.wait_for("info depth 4"));
  s.send("quit");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.output.find("bestmove"), std::string::npos);
}

TEST(Uci, OnlyFourCommandsActDuringSearch) {
  Session s;
  s.send("position startpos moves e2e4");
  s.send("go infinite");
  ASSERT_TRUE(s.wait_for("info depth 4"));
  // Ignored while searching: no reply, no new position, no second search.
  s.send("uci");
  s.send("position startpos moves g1f3");
  s.send("go depth 1");
  s.send("setoption name Hash value 4");
  s.send("isready");
  ASSERT_TRUE(s.wait_for("readyok\n"));
  // Ends the search without resetting the game.
  s.send("ucinewgame");
  ASSERT_TRUE(s.wait_for("bestmove "));
  ASSERT_TRUE(s.wait_for("\n"));
  EXPECT_TRUE(is_legal("startpos moves e2e4", last_bestmove(s.output)));
  s.send("go depth 2");
  ASSERT_TRUE(s.wait_for("bestmove "));
  ASSERT_TRUE(s.wait_for("\n"));
  EXPECT_TRUE(is_legal("startpos moves e2e4", last_bestmove(s.output))) << s.output;
  EXPECT_EQ(s.output.find("uciok"), std::string::npos);
  EXPECT_EQ(count_of(s.output, "bestmove "), 2);
  s.close_input();
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Uci, StatisticsLineAboutOncePerSecond) {
  std::string out = run_engine("position startpos\ngo movetime 2300\n");
  std::regex stats(R"(info time (\d+) nodes \d+ nps \d+ cpuload (\d+))");
  int n = 0;
  for (const std::string &l : lines_of(out)) {
    std::smatch m;
    if (std::regex_match(l, m, stats)) {
      ++n;
      EXPECT_GE(std::stoi(m[1]), 1000 * n);
      EXPECT_NEAR(std::stoi(m[2]), 1000, 50);
    }
  }
  EXPECT_EQ(n, 2) << out;
}

// ---- Search driver, in-process ----------------------------------------------

// Searches with an empty, open standard input, so the poller reads nothing.
class Driver : public ::testing::Test {
protected:
  int saved_stdin = -1, fds[2] = {-1, -1};
  void SetUp() override {
    init_engine_tables();
    ASSERT_EQ(pipe(fds), 0);
    saved_stdin = dup(0);
    dup2(fds[0], 0);
    new_game(w);
  }
  void TearDown() override {
    dup2(saved_stdin, 0);
    close(saved_stdin);
    close(fds[0]);
    close(fds[1]);
  }
  void search(const char *position, const char *go) {
    position_command(w, position);
    go_command(w, go);
    start_search(w);
  }
};

TEST_F(Driver, RepetitionHistoryIsThinnedOnlyWithoutClock) {
  // Game: start, g1f3, g8f6, f3g1, f6g8 (the start again), g1f3 (the root).
  const char *game = "startpos moves g1f3 g8f6 f3g1 f6g8 g1f3";
  search(game, "go depth 1");
  uint64_t start_key = w.rep_history[0];
  EXPECT_NE(start_key, 0u); // seen twice with white to move: kept
  for (int j = 1; j < 5; ++j) EXPECT_EQ(w.rep_history[j], 0u) << j;
  EXPECT_NE(w.rep_history[5], 0u);
  EXPECT_EQ(w.ply_stack[1].last_move, 0);
  EXPECT_EQ(w.cur_ply, &w.ply_stack[1]);

  search(game, "go depth 1 wtime 100000 btime 100000");
  for (int j = 0; j < 6; ++j) EXPECT_NE(w.rep_history[j], 0u) << j;
  EXPECT_EQ(w.rep_history[4], start_key);
  EXPECT_EQ(w.ply_stack[1].last_move, make_move_word(G1, F3) & 0xffff);
}

TEST_F(Driver, InstantMoveFromAStoredExactResult) {
  // Rxd5 wins a queen; nothing else comes close.
  const char *position = "fen 4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1";
  const Move capture = make_move_word(D2, D5);
  position_command(w, position);
  tt_new_search();
  tt_store_exact(w, capture, 13, 900);
  prev_search_depth = 18;
  instant_move_allowed = true;
  search(position, "go wtime 100000 btime 100000");
  // An odd depth cannot come from the iterations.
  EXPECT_EQ(w.best_depth, 13);
  EXPECT_EQ(w.best_move, capture);
  EXPECT_FALSE(instant_move_allowed);
  EXPECT_EQ(prev_search_depth, 13);

  // The next search deepens normally again, and so does one without a clock.
  prev_search_depth = 18;
  search(position, "go depth 3 wtime 100000 btime 100000");
  EXPECT_EQ(w.best_depth, 6);
  EXPECT_TRUE(instant_move_allowed);
  search(position, "go depth 3");
  EXPECT_EQ(w.best_depth, 6);
  EXPECT_EQ(w.best_move, capture);
}

// ---- Reporting --------------------------------------------------------------------

TEST(Report, ScoreText) {
  struct Case {
    int v;
    const char *text;
  };
  const Case cases[] = {
      {29999, "mate 1"}, {29998, "mate 1"}, {29997, "mate 2"}, {28977, "mate 512"},
      {28976, "cp 28976"}, {0, "cp 0"}, {-28976, "cp -28976"}, {-28977, "mate -511"},
      {-29998, "mate -1"}, {-30000, "mate 0"},
  };
  for (const Case &c : cases) EXPECT_STREQ(score_text(c.v), c.text) << c.v;
}

} // namespace

// Whole UCI sessions through pipes to the real binary, and the dispatcher,
// option parsing and score text in-process.
#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tests/legal_moves.h"
#include "tests/uci_session.h"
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


const std::regex FULL_INFO(R"(info time \d+ nodes \d+ nps \d+ score (cp -?\d+|mate -?\d+) depth (\d+) seldepth \d+ pv \S+( \S+)*)");

// ---- Start-up and identification --------------------------------------------

const char *const IDENTITY_TAIL =
    "id author The Vespin developers\n"
    "id copyright Copyright (C) 2026 The Vespin developers\n"
    "id dedication To everyone who keeps playing over the board\n"
    "option name Hash type spin default 64 min 4 max 16384\n"
    "option name Threads type spin default 1 min 1 max 512\n"
    "option name UCI_Chess960 type check default false\n"
    "option name MultiPV type spin default 1 min 1 max 256\n"
    "option name Ponder type check default false\n"
    "option name Clear Hash type button\n"
    "option name Move Overhead type spin default 100 min 0 max 5000\n"
// The tablebase options exist only in a build with the probing library.
#ifdef VESPIN_SYZYGY
    "option name SyzygyPath type string default <empty>\n"
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100\n"
    "option name Syzygy50MoveRule type check default true\n"
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7\n"
#endif
    "option name UCI_LimitStrength type check default false\n"
    "option name UCI_Elo type spin default 1350 min 1350 max 2315\n"
    "option name UCI_ShowWDL type check default false\n"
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
    std::string dir = temp_dir("vespin_uci");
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
  // The later in-process searches of this binary expect one thread.
  dispatch_command(const_cast<char *>(std::string("setoption name Threads value 1").data()));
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
  // The engine has just searched a root with many moves: an empty root list
  // must not take up what that search left behind.
  Session s;
  s.send("position startpos\ngo depth 5");
  ASSERT_TRUE(s.wait_for("bestmove "));
  ASSERT_TRUE(s.wait_for("\n"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.position);
    const size_t from = s.output.size();
    s.send(std::string("position ") + c.position + "\ngo depth 3");
    ASSERT_TRUE(s.wait_for("bestmove ")) << s.output.substr(from);
    ASSERT_TRUE(s.wait_for("\n"));
    std::vector<std::string> lines = lines_of(s.output.substr(from));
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

TEST(Uci, RefusalsAndSkippedMovesAreInfoStrings) {
  std::string out = run_engine("position fen 8/8/8/8/8/8/8/8 w - - 0 1 moves e2e4\n"
                               "position startpos moves e2e4 e2e4 e7e5 xyz g1f3\nd\nisready\n");
  EXPECT_NE(out.find("info string position refused"), std::string::npos) << out;
  // Each word the list skips is named once; a refused position's are not.
  EXPECT_EQ(count_of(out, "info string move e2e4 skipped"), 1) << out;
  EXPECT_EQ(count_of(out, "info string move xyz skipped"), 1) << out;
  EXPECT_NE(out.find("Fen: rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2\n"), std::string::npos);
}

TEST(Uci, DisplayCommand) {
  // The same position reached by moves and read from the FEN that "d"
  // printed: the same diagram, FEN and key.
  const std::string diagram = "   +-----------------+\n"
                              " 8 | r . b q k b . r |\n"
                              " 7 | p p p p . p p p |\n"
                              " 6 | . . n . . n . . |\n"
                              " 5 | . B . . p . . . |\n"
                              " 4 | . . . . P . . . |\n"
                              " 3 | . . . . . N . . |\n"
                              " 2 | P P P P . P P P |\n"
                              " 1 | R N B Q . R K . |\n"
                              "   +-----------------+\n"
                              "     a b c d e f g h\n"
                              "Fen: r1bqkb1r/pppp1ppp/2n2n2/1B2p3/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 0 4\n"
                              "Key: ";
  const std::string out = run_engine("position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 g8f6 e1g1\nd\n"
                                     "position fen r1bqkb1r/pppp1ppp/2n2n2/1B2p3/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 0 4\nd\n");
  const size_t first = out.find(diagram), second = out.find(diagram, first + 1);
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  const std::string key = out.substr(first + diagram.size(), 17);
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{16}\n"))) << key;
  EXPECT_EQ(out.substr(second + diagram.size()), key);
}

// Milliseconds from sending `go` on the start position (after the `setup`
// lines) to its bestmove, which must be legal.
int64_t timed_startpos_search(const std::string &setup, const std::string &go) {
  Session s;
  if (!setup.empty()) s.send(setup);
  s.send("position startpos");
  s.send("isready");
  EXPECT_TRUE(s.wait_for("readyok"));
  auto t0 = Clock::now();
  s.send(go);
  EXPECT_TRUE(s.wait_for("bestmove "));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_TRUE(s.wait_for("\n"));
  EXPECT_TRUE(is_legal("startpos", last_bestmove(s.output)));
  return ms;
}

TEST(Uci, MoveOverheadShortensAClockSearch) {
  // One move to make in 1 s: without overhead the search may take about
  // 900 ms, with 500 ms of overhead about half of that.
  const char *go = "go wtime 1000 btime 1000 movestogo 1";
  const int64_t without = timed_startpos_search("setoption name Move Overhead value 0", go);
  const int64_t with = timed_startpos_search("setoption name Move Overhead value 500", go);
  EXPECT_LE(with, 450 + 300) << without; // generous: a loaded machine, a sanitizer build
  EXPECT_LT(with + 150, without);
}

TEST(Uci, MovetimeAnswersInTime) {
  const int64_t ms = timed_startpos_search("", "go movetime 300");
  EXPECT_GE(ms, 290);
  EXPECT_LT(ms, 1500); // generous: a loaded machine, a sanitizer build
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
  // Ends the search, then starts a new game as it always does.
  s.send("ucinewgame");
  ASSERT_TRUE(s.wait_for("bestmove "));
  ASSERT_TRUE(s.wait_for("\n"));
  EXPECT_TRUE(is_legal("startpos moves e2e4", last_bestmove(s.output)));
  s.send("go depth 2");
  ASSERT_TRUE(s.wait_for("bestmove "));
  ASSERT_TRUE(s.wait_for("\n"));
  EXPECT_TRUE(is_legal("startpos", last_bestmove(s.output))) << s.output;
  EXPECT_EQ(s.output.find("uciok"), std::string::npos);
  EXPECT_EQ(count_of(s.output, "bestmove "), 2);
  s.close_input();
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(Uci, StatisticsLineAboutOncePerSecond) {
  std::string out = run_engine("position startpos\ngo movetime 2300\n");
  std::regex stats(R"(info time (\d+) nodes \d+ nps \d+ hashfull (\d+) cpuload (\d+))");
  int n = 0, last_hashfull = 0;
  for (const std::string &l : lines_of(out)) {
    std::smatch m;
    if (std::regex_match(l, m, stats)) {
      ++n;
      EXPECT_GE(std::stoi(m[1]), 1000 * n);
      // A second of search fills part of the default table, more with time.
      EXPECT_GT(std::stoi(m[2]), last_hashfull);
      EXPECT_LE(std::stoi(m[2]), 1000);
      last_hashfull = std::stoi(m[2]);
      EXPECT_NEAR(std::stoi(m[3]), 1000, 50);
    }
  }
  EXPECT_EQ(n, 2) << out;
}

// ---- MultiPV, pondering, go nodes / mate / searchmoves ----------------------------

// A mate in two (1.Nf6+ gxf6 2.Bxf7#, the only one) and its colour-flipped twin.
const char *const MATE_IN_TWO = "fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1";
const char *const MATE_IN_TWO_BLACK = "fen r2Bk2r/ppp2ppp/3p4/2bNp3/2Pnn1b1/3P4/PP2NPPP/R2QKB1R b KQkq - 1 1";

// The position text after `move` is played from `position`.
std::string after(const std::string &position, const std::string &move) {
  return position + (position.find(" moves ") == std::string::npos ? " moves " : " ") + move;
}

// Sends the position and the go line, and returns what the engine printed
// from then to the end of the bestmove line.
std::string search_output(Session &s, const std::string &position, const std::string &go) {
  s.send("position " + position);
  s.send("isready");
  EXPECT_TRUE(s.wait_for("readyok\n"));
  const size_t from = s.output.size();
  s.send(go);
  EXPECT_TRUE(s.wait_for("bestmove ", 60000));
  EXPECT_TRUE(s.wait_for("\n"));
  return s.output.substr(from);
}


// The bestmove line's move and ponder move ("" when absent).
std::pair<std::string, std::string> bestmove_words(const std::string &out) {
  std::istringstream in(last_bestmove(out));
  std::string best, word, reply;
  in >> best >> word >> reply;
  EXPECT_TRUE(word.empty() || word == "ponder") << out;
  return {best, reply};
}

// Checks the bestmove (and its ponder move, when there is one) is legal.
void expect_legal_answer(const std::string &position, const std::string &out) {
  auto [best, reply] = bestmove_words(out);
  EXPECT_TRUE(is_legal(position, best)) << out;
  if (!reply.empty()) EXPECT_TRUE(is_legal(after(position, best), reply)) << out;
}

struct PvLine {
  int multipv, depth;
  std::string score;
  std::vector<std::string> pv;
};

// Every info line with a score, in order; multipv 0 for a line without the word.
std::vector<PvLine> multipv_lines(const std::string &out) {
  static const std::regex line(
      R"(info time \d+ nodes \d+ nps \d+(?: tbhits \d+)?(?: multipv (\d+))? score (\S+ -?\d+)(?: wdl \d+ \d+ \d+)? depth (\d+) seldepth \d+ pv (.+))");
  std::vector<PvLine> found;
  for (const std::string &l : lines_of(out)) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    std::istringstream pv(m[4].str());
    std::vector<std::string> moves;
    for (std::string w; pv >> w;) moves.push_back(w);
    found.push_back({m[1].matched ? std::stoi(m[1]) : 0, std::stoi(m[3]), m[2], moves});
  }
  return found;
}

// cp scores as numbers, mates far above them, so that "best first" can be checked.
int score_order(const std::string &score) {
  int v = std::stoi(score.substr(score.find(' ') + 1));
  if (score.rfind("mate", 0) != 0) return v;
  return v > 0 ? 100000 - v : -100000 - v;
}

TEST(MultiPv, LinesPerIterationBestFirstEachWithItsOwnPv) {
  struct Case {
    const char *position;
    int multipv;
    const char *go;
    size_t lines;
    std::vector<std::string> allowed; // first moves the lines may have (empty: any)
    int threads;
  };
  const Case cases[] = {
      {"startpos", 3, "go depth 7", 3, {}, 1},
      {"startpos", 3, "go depth 7 searchmoves e2e4 d2d4", 2, {"e2e4", "d2d4"}, 1},
      {"fen k7/8/8/8/8/8/8/q6K w - - 0 1", 5, "go depth 6", 2, {"h1g2", "h1h2"}, 1}, // two evasions
      {MATE_IN_TWO, 4, "go depth 7", 4, {}, 1},
      // The helpers search deeper; the lines and the answer stay the main thread's.
      {"startpos", 3, "go depth 8 searchmoves e2e4 d2d4 g1f3", 3, {"e2e4", "d2d4", "g1f3"}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.position) + " / " + c.go + " / threads " + std::to_string(c.threads));
    Session s;
    s.send("setoption name Threads value " + std::to_string(c.threads));
    s.send("setoption name MultiPV value " + std::to_string(c.multipv));
    const std::string out = search_output(s, c.position, c.go);
    std::vector<PvLine> lines = multipv_lines(out);
    ASSERT_FALSE(lines.empty()) << out;
    EXPECT_EQ(out.find("multipv " + std::to_string(c.lines + 1)), std::string::npos) << out;
    // Iterations print lines 1..n in order, with distinct first moves and
    // scores best first; every variation is legal from its first move on.
    ASSERT_EQ(lines.size() % c.lines, 0u) << out;
    for (size_t i = 0; i < lines.size(); i += c.lines) {
      std::vector<std::string> firsts;
      for (size_t j = 0; j < c.lines; ++j) {
        const PvLine &l = lines[i + j];
        ASSERT_EQ(l.multipv, static_cast<int>(j + 1)) << out;
        EXPECT_EQ(l.depth, lines[i].depth);
        if (j > 0) EXPECT_GE(score_order(lines[i + j - 1].score), score_order(l.score)) << out;
        EXPECT_EQ(std::count(firsts.begin(), firsts.end(), l.pv[0]), 0) << out;
        firsts.push_back(l.pv[0]);
        if (!c.allowed.empty())
          EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), l.pv[0]), c.allowed.end()) << l.pv[0];
        std::string pos = c.position;
        for (const std::string &m : l.pv) {
          ASSERT_TRUE(is_legal(pos, m)) << pos << " " << m;
          pos = after(pos, m);
        }
      }
    }
    EXPECT_EQ(bestmove_words(out).first, lines[lines.size() - c.lines].pv[0]);
    expect_legal_answer(c.position, out);
  }
}

TEST(MultiPv, SecondLineIsSearchedNotBounded) {
  // Only Nf6+ mates; the second line is the best of the rest, a real loss
  // of material, not a bound copied from the first.
  Session s;
  s.send("setoption name MultiPV value 2");
  const std::vector<PvLine> lines = multipv_lines(search_output(s, MATE_IN_TWO, "go depth 8"));
  ASSERT_GE(lines.size(), 2u);
  const PvLine &first = lines[lines.size() - 2], &second = lines.back();
  EXPECT_EQ(first.score, "mate 2");
  EXPECT_EQ(first.pv[0], "d5f6");
  ASSERT_EQ(second.score.rfind("cp ", 0), 0u) << second.score;
  EXPECT_LT(std::stoi(second.score.substr(3)), -200);
}

TEST(Defaults, OutputAsBeforeAndNoStateCarriesOver) {
  // Explicit defaults, and a session that used every new word before its
  // "ucinewgame", search exactly as a fresh engine does.
  const char *position = "fen r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3";
  Session fresh;
  const std::string expected = without_times(search_output(fresh, position, "go depth 9"));
  EXPECT_EQ(expected.find("multipv"), std::string::npos);
  EXPECT_EQ(expected.find("ponder"), std::string::npos);
  EXPECT_NE(expected.find("\nbestmove "), std::string::npos);

  Session used;
  used.send("setoption name MultiPV value 3");
  used.send("setoption name Ponder value true");
  used.send("setoption name UCI_LimitStrength value true");
  used.send("setoption name UCI_Elo value 2000");
  search_output(used, "startpos", "go depth 6 searchmoves e2e4 d2d4 nodes 20000");
  used.send("go ponder mate 3 wtime 1000 btime 1000");
  used.send("stop");
  ASSERT_TRUE(used.wait_for("bestmove "));
  used.send("setoption name MultiPV value 1");
  used.send("setoption name Ponder value false");
  used.send("setoption name UCI_LimitStrength value false");
  used.send("ucinewgame");
  EXPECT_EQ(without_times(search_output(used, position, "go depth 9")), expected);
  // Search moves of which none is legal here: all moves are searched.
  used.send("ucinewgame");
  EXPECT_EQ(without_times(search_output(used, position, "go depth 9 searchmoves e2e4 zz")), expected);
}

TEST(GoLimits, SearchmovesRestrictTheRoot) {
  struct Case {
    const char *go;
    std::vector<std::string> allowed;
  };
  const Case cases[] = {
      {"go depth 6 searchmoves a2a3", {"a2a3"}},
      {"go searchmoves h2h4 g2g4 e7e5 depth 6", {"h2h4", "g2g4"}},
      {"go searchmoves b1a3 movetime 200", {"b1a3"}},
  };
  for (int threads : {1, 3}) {
  Session s;
  s.send("setoption name Threads value " + std::to_string(threads));
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.go) + " / threads " + std::to_string(threads));
    const std::string out = search_output(s, "startpos", c.go);
    const std::string best = bestmove_words(out).first;
    EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), best), c.allowed.end()) << out;
    // Every variation printed starts with an allowed move.
    std::smatch m;
    for (const std::string &l : lines_of(out))
      if (std::regex_match(l, m, FULL_INFO)) {
        const std::string first = l.substr(l.find(" pv ") + 4, 4);
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), first), c.allowed.end()) << l;
      }
  }
  }
}

TEST(GoLimits, NodesStopsNearTheCountAndFirstLimitWins) {
  struct Case {
    const char *go;
    int64_t min_nodes, max_nodes; // of the final info line
    int max_depth;                // 0: any
    int threads;
  };
  const Case cases[] = {
      {"go nodes 3000", 3000, 8000, 0, 1},
      {"go nodes 100000", 100000, 105000, 0, 1},
      {"go nodes 40000 wtime 100000 btime 100000", 40000, 45000, 0, 1},
      {"go depth 3 nodes 100000000", 0, 100000000, 3, 1}, // the depth comes first
      // Every thread's nodes count; each thread looks at the count on its
      // own rhythm, so the overshoot grows with the threads.
      {"go nodes 100000", 100000, 115000, 0, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.go) + " / threads " + std::to_string(c.threads));
    Session s;
    s.send("setoption name Threads value " + std::to_string(c.threads));
    const std::string out = search_output(s, "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", c.go);
    std::vector<std::string> lines = lines_of(out);
    ASSERT_GE(lines.size(), 2u);
    std::smatch m;
    const std::string &final_info = lines[lines.size() - 2];
    ASSERT_TRUE(std::regex_match(final_info, m, FULL_INFO)) << final_info;
    const int64_t nodes = std::stoll(final_info.substr(final_info.find(" nodes ") + 7));
    EXPECT_GE(nodes, c.min_nodes);
    EXPECT_LE(nodes, c.max_nodes);
    if (c.max_depth) EXPECT_EQ(std::stoi(m[2]), c.max_depth);
    expect_legal_answer("fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", out);
  }
}

TEST(GoLimits, MateStopsOnceProvenForTheSideToMove) {
  struct Case {
    const char *position, *go, *score, *best;
    int depth; // of the final line; 0: below 30
    int threads;
  };
  const Case cases[] = {
      {MATE_IN_TWO, "go mate 2", "mate 2", "d5f6", 0, 1},
      {MATE_IN_TWO_BLACK, "go mate 2", "mate 2", "d4f3", 0, 1},
      {MATE_IN_TWO, "go mate 5 depth 40", "mate 2", "d5f6", 0, 1},
      // No mate in one: the depth limit ends it.
      {MATE_IN_TWO, "go mate 1 depth 6", "mate 2", "d5f6", 6, 1},
      {MATE_IN_TWO_BLACK, "go mate 2", "mate 2", "d4f3", 0, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.position) + " / " + c.go + " / threads " + std::to_string(c.threads));
    Session s;
    s.send("setoption name Threads value " + std::to_string(c.threads));
    const std::string out = search_output(s, c.position, c.go);
    std::vector<std::string> lines = lines_of(out);
    ASSERT_GE(lines.size(), 2u);
    std::smatch m;
    const std::string &final_info = lines[lines.size() - 2];
    ASSERT_TRUE(std::regex_match(final_info, m, FULL_INFO)) << final_info;
    EXPECT_EQ(m[1], c.score);
    if (c.depth) EXPECT_EQ(std::stoi(m[2]), c.depth);
    else EXPECT_LT(std::stoi(m[2]), 30);
    EXPECT_EQ(bestmove_words(out).first, c.best);
  }
}

TEST(Ponder, PonderhitStartsTheClock) {
  struct Case {
    const char *go;
    int min_ms, max_ms; // from the ponderhit to the bestmove
    int threads;
  };
  const Case cases[] = {
      {"go ponder movetime 600", 550, 3000, 1},
      // Half a second of hard limit: long past when the ponderhit comes.
      {"go ponder wtime 1000 btime 1000", 0, 1500, 1},
      {"go ponder movetime 600", 550, 3000, 3},
  };
  const std::string position = "startpos moves e2e4";
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.go) + " / threads " + std::to_string(c.threads));
    Session s;
    s.send("setoption name Threads value " + std::to_string(c.threads));
    s.send("setoption name Ponder value true");
    s.send("position " + position);
    s.send(c.go);
    ASSERT_TRUE(s.wait_for("info depth 4"));
    // Pondering has no time limit.
    ASSERT_FALSE(s.wait_for("bestmove", 1200)) << s.output;
    auto t0 = Clock::now();
    s.send("ponderhit");
    ASSERT_TRUE(s.wait_for("bestmove ", 5000));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    ASSERT_TRUE(s.wait_for("\n"));
    EXPECT_GE(ms, c.min_ms);
    EXPECT_LE(ms, c.max_ms);
    EXPECT_FALSE(bestmove_words(s.output).second.empty()) << s.output;
    expect_legal_answer(position, s.output);
  }
}

TEST(Ponder, PonderhitAfterLongEnoughAnswersAtOnce) {
  // Two seconds of pondering, and iterations well past the first that the
  // time marks may end, are far past an ordinary search's plan for a 10 s
  // clock (about 0.2 s); the next iteration here once ran on for 1.5 s.
  const std::string position = "fen r1b1kbnr/ppqp1ppp/2n1p3/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 3 6 moves h2h4 g8f6 f1e2";
  Session s;
  s.send("setoption name Ponder value true");
  s.send("position " + position);
  s.send("go ponder wtime 10000 winc 0 btime 10000 binc 0");
  ASSERT_FALSE(s.wait_for("bestmove", 2000)) << s.output;
  ASSERT_TRUE(s.wait_for("info depth 12", 30000)) << s.output;
  auto t0 = Clock::now();
  s.send("ponderhit");
  ASSERT_TRUE(s.wait_for("bestmove ", 6000));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 500);
  ASSERT_TRUE(s.wait_for("\n"));
  expect_legal_answer(position, s.output);
}

TEST(Ponder, NoBestmoveBeforePonderhitOrStop) {
  // Searches that end by themselves wait; the word that ends the wait gets
  // the bestmove at once, and a second one afterwards does nothing.
  struct Case {
    const char *position, *go, *end;
    bool reply; // a ponder move is expected
    int threads;
  };
  const Case cases[] = {
      {"startpos", "go ponder", "stop", true, 1},
      {"startpos", "go ponder wtime 100 btime 100", "stop", true, 1},
      {"startpos", "go ponder depth 3", "ponderhit", true, 1},
      {"startpos", "go ponder nodes 5000 wtime 100000 btime 100000", "ponderhit", true, 1},
      {"fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go ponder mate 1", "stop", false, 1},
      {"fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go ponder", "ponderhit", false, 1}, // stalemate: nothing to search
      {"startpos", "go ponder", "stop", true, 3},
      {"startpos", "go ponder depth 3", "ponderhit", true, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.go) + " / " + c.end + " / threads " + std::to_string(c.threads));
    Session s;
    s.send("setoption name Threads value " + std::to_string(c.threads));
    s.send("setoption name Ponder value true");
    s.send(std::string("position ") + c.position);
    s.send(c.go);
    ASSERT_FALSE(s.wait_for("bestmove", 700)) << s.output;
    s.send("isready");
    ASSERT_TRUE(s.wait_for("readyok\n"));
    auto t0 = Clock::now();
    s.send(c.end);
    ASSERT_TRUE(s.wait_for("bestmove ", 1000));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 500);
    ASSERT_TRUE(s.wait_for("\n"));
    EXPECT_EQ(bestmove_words(s.output).second.empty(), !c.reply) << s.output;
    if (last_bestmove(s.output) != "NULL") expect_legal_answer(c.position, s.output);
    s.send("ponderhit");
    s.send("stop");
    s.send("isready");
    ASSERT_TRUE(s.wait_for("readyok\n"));
    EXPECT_EQ(count_of(s.output, "bestmove "), 1);
  }
}

TEST(Ponder, OptionOffMeansNoPonderMove) {
  Session s;
  const std::string out = search_output(s, "startpos", "go depth 6");
  EXPECT_EQ(out.find("ponder"), std::string::npos) << out;
  s.send("setoption name Ponder value true");
  expect_legal_answer("startpos", search_output(s, "startpos", "go depth 6"));
  EXPECT_FALSE(bestmove_words(s.output).second.empty());
}

// ---- Playing levels: UCI_LimitStrength and UCI_Elo --------------------------

TEST(Strength, OptionsParseAndClampLikeTheOtherOptions) {
  init_engine_tables();
  struct Case {
    const char *line;
    const char *name;
    int64_t value;      // afterwards
    const char *answer; // the info string, "" for none
  };
  const Case cases[] = {
      {"setoption name UCI_Elo value 2000", "UCI_Elo", 2000, ""},
      {"setoption name uci_elo value 1600", "UCI_Elo", 1600, ""},
      {"setoption name UCI_Elo value 1000", "UCI_Elo", 1350,
       "info string option UCI_Elo ranges from 1350 to 2315; 1000 is taken as 1350\n"},
      {"setoption name UCI_Elo value 99999", "UCI_Elo", 2315,
       "info string option UCI_Elo ranges from 1350 to 2315; 99999 is taken as 2315\n"},
      {"setoption name UCI_Elo value strong", "UCI_Elo", 2315, "info string option UCI_Elo takes a number, not 'strong'\n"},
      {"setoption name UCI_Elo", "UCI_Elo", 2315, ""},
      {"setoption name UCI_LimitStrength value true", "UCI_LimitStrength", 1, ""},
      {"setoption name UCI_LimitStrength value yes", "UCI_LimitStrength", 1,
       "info string option UCI_LimitStrength takes true or false, not 'yes'\n"},
      {"setoption name UCI_LimitStrength value FALSE", "UCI_LimitStrength", 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    testing::internal::CaptureStdout();
    dispatch_command(line.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.answer);
    EXPECT_EQ(option_value(c.name), c.value);
  }
}

TEST(Strength, HigherRatingsNeverPlayWeakerAndTheTopIsTheFullEngine) {
  StrengthLevel before = strength_level(STRENGTH_MIN_ELO);
  for (int elo = STRENGTH_MIN_ELO; elo <= STRENGTH_MAX_ELO; ++elo) {
    const StrengthLevel l = strength_level(elo);
    ASSERT_GE(l.nodes, before.nodes) << elo;
    ASSERT_LE(l.lines, before.lines) << elo;
    ASSERT_LE(l.temperature, before.temperature) << elo;
    ASSERT_LE(l.max_loss, before.max_loss) << elo;
    before = l;
  }
  EXPECT_EQ(before.lines, 1);
  EXPECT_EQ(strength_level(STRENGTH_MAX_ELO + 500).nodes, before.nodes);
}

// The lines printed last before the bestmove.
std::vector<PvLine> final_block(const std::string &out) {
  std::vector<PvLine> all = multipv_lines(out);
  size_t first = all.size();
  while (first > 0 && all[first - 1].multipv > 1) --first;
  if (first > 0) --first;
  return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
}

// Self-play from the start at one rating with `go` on every move; the moves.
std::vector<std::string> limited_game(Session &s, int elo, const std::string &go, int plies,
                                      std::vector<std::vector<PvLine>> *blocks = nullptr, int multipv = 1) {
  s.send("setoption name UCI_LimitStrength value true");
  s.send("setoption name UCI_Elo value " + std::to_string(elo));
  s.send("setoption name MultiPV value " + std::to_string(multipv));
  s.send("ucinewgame");
  std::vector<std::string> moves;
  std::string position = "startpos";
  for (int i = 0; i < plies; ++i) {
    const std::string out = search_output(s, position, go);
    expect_legal_answer(position, out);
    moves.push_back(bestmove_words(out).first);
    if (blocks) blocks->push_back(final_block(out));
    position = after(position, moves.back());
  }
  return moves;
}

TEST(Strength, SameSeedSameMovesAndTheChoiceIsNoisyButBounded) {
  // A bug report is replayed from "ucinewgame": the same commands give the
  // same moves, in a new process, after a second "ucinewgame" and with
  // Threads set alike.
  struct Case {
    int elo;
    int max_loss; // below the first line, in centipawns: less than a minor piece from 2000 on
  };
  for (const Case c : {Case{1350, 100000}, Case{2000, 250}, Case{2200, 250}}) {
    SCOPED_TRACE(c.elo);
    Session first, second;
    const std::vector<std::string> moves = limited_game(first, c.elo, "go nodes 4000", 16);
    EXPECT_EQ(limited_game(first, c.elo, "go nodes 4000", 16), moves);
    EXPECT_EQ(limited_game(second, c.elo, "go nodes 4000", 16), moves);
    // A level plays on one thread whatever Threads says, so its games replay too.
    Session threaded;
    threaded.send("setoption name Threads value 4");
    EXPECT_EQ(limited_game(threaded, c.elo, "go nodes 4000", 16), moves);
    // Shown all its candidate lines, the level plays the same moves, each
    // one of those lines.
    Session shown;
    std::vector<std::vector<PvLine>> blocks;
    const int lines = strength_level(c.elo).lines;
    EXPECT_EQ(limited_game(shown, c.elo, "go nodes 4000", 16, &blocks, lines), moves);
    int not_first = 0;
    for (size_t i = 0; i < moves.size(); ++i) {
      ASSERT_FALSE(blocks[i].empty());
      auto chosen = std::find_if(blocks[i].begin(), blocks[i].end(), [&](const PvLine &l) { return l.pv[0] == moves[i]; });
      ASSERT_NE(chosen, blocks[i].end()) << "move " << moves[i] << " is none of the lines";
      not_first += chosen != blocks[i].begin();
      EXPECT_LE(score_order(blocks[i][0].score) - score_order(chosen->score), c.max_loss) << moves[i];
    }
    if (c.elo == 1350) {
      EXPECT_GT(not_first, 0) << "the weakest level always played the first line";
    }
  }
}

TEST(Strength, GuiSeesTheLinesItAskedForNotTheCandidates) {
  // A GUI's analysis panel: with MultiPV 1 one unnumbered line per depth,
  // depths never going back, the last line the move played; with MultiPV k
  // k numbered lines per depth, the move played among the last k.
  struct Case {
    int elo, multipv;
  };
  for (const Case c : {Case{1350, 1}, Case{2000, 1}, Case{1350, 2}, Case{2000, 5}}) {
    SCOPED_TRACE(std::to_string(c.elo) + " / MultiPV " + std::to_string(c.multipv));
    ASSERT_GT(strength_level(c.elo).lines, 1);
    Session s;
    s.send("setoption name UCI_LimitStrength value true");
    s.send("setoption name UCI_Elo value " + std::to_string(c.elo));
    s.send("setoption name MultiPV value " + std::to_string(c.multipv));
    std::string position = "startpos";
    for (int ply = 0; ply < 8; ++ply) {
      const std::string out = search_output(s, position, "go nodes 30000");
      expect_legal_answer(position, out);
      const std::string best = bestmove_words(out).first;
      const std::vector<PvLine> lines = multipv_lines(out);
      ASSERT_FALSE(lines.empty()) << out;
      if (c.multipv == 1) {
        EXPECT_EQ(out.find(" multipv "), std::string::npos) << out;
        for (size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i - 1].depth, lines[i].depth) << out;
        // One line per depth, and a last one when the budget broke off a depth.
        for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_LT(lines[i - 1].depth, lines[i].depth) << out;
        EXPECT_EQ(lines.back().pv[0], best) << out;
      } else {
        EXPECT_EQ(out.find("multipv " + std::to_string(c.multipv + 1) + " "), std::string::npos) << out;
        ASSERT_EQ(lines.size() % c.multipv, 0u) << out;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].multipv, static_cast<int>(i % c.multipv) + 1) << out;
        bool listed = false;
        for (size_t i = lines.size() - c.multipv; i < lines.size(); ++i) listed |= lines[i].pv[0] == best;
        EXPECT_TRUE(listed) << out;
      }
      position = after(position, best);
    }
  }
}

TEST(Strength, AtBothEndsLegalMovesOnTheClockAndStopAnswers) {
  for (int elo : {STRENGTH_MIN_ELO, STRENGTH_MAX_ELO}) {
    SCOPED_TRACE(elo);
    Session s;
    s.send("setoption name UCI_LimitStrength value true");
    s.send("setoption name UCI_Elo value " + std::to_string(elo));
    // A short game on a 3 s + 30 ms clock for both sides: every move legal
    // and no clock ever runs out.
    int64_t clock_ms[2] = {3000, 3000};
    std::string position = "startpos";
    for (int ply = 0; ply < 12; ++ply) {
      const std::string go =
          "go wtime " + std::to_string(clock_ms[0]) + " btime " + std::to_string(clock_ms[1]) + " winc 30 binc 30";
      auto t0 = Clock::now();
      const std::string out = search_output(s, position, go);
      const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
      clock_ms[ply % 2] -= ms;
      ASSERT_GT(clock_ms[ply % 2], 0) << "out of time at ply " << ply;
      clock_ms[ply % 2] += 30;
      expect_legal_answer(position, out);
      position = after(position, bestmove_words(out).first);
    }
    // Analysis has no budget: only "stop" ends it, and at once.
    s.send("position " + position);
    s.send("go infinite");
    ASSERT_FALSE(s.wait_for("bestmove", 1500)) << "a limited analysis answered by itself";
    auto t0 = Clock::now();
    s.send("stop");
    ASSERT_TRUE(s.wait_for("bestmove ", 1000));
    ASSERT_TRUE(s.wait_for("\n"));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 500);
    expect_legal_answer(position, s.output);
  }
}

TEST(Strength, WeakestLevelStillMatesInOne) {
  Session s;
  s.send("setoption name UCI_LimitStrength value true");
  const std::string position = "fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bestmove_words(search_output(s, position, "go wtime 5000 btime 5000")).first, "d1d8");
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

TEST(Report, WdlModelIsMonotoneMirroredAndPerMille) {
  for (int material : {0, 12, 40, 78, 90}) {
    SCOPED_TRACE(material);
    Wdl before = wdl_model(-3000, material);
    for (int v = -3000; v <= 3000; v += 5) {
      const Wdl f = wdl_model(v, material), mirror = wdl_model(-v, material);
      ASSERT_EQ(f.win + f.draw + f.loss, 1000) << v;
      ASSERT_GE(f.draw, 0) << v;
      ASSERT_GE(f.win, before.win) << v;
      ASSERT_LE(f.loss, before.loss) << v;
      ASSERT_EQ(f.win, mirror.loss) << v;
      ASSERT_EQ(f.draw, mirror.draw) << v;
      before = f;
    }
    EXPECT_EQ(wdl_model(0, material).win, wdl_model(0, material).loss);
    EXPECT_GT(wdl_model(3000, material).win, 990);
  }
}

TEST(Report, WdlOfDecidedScores) {
  struct Case {
    int v;
    bool known; // the tables' result (or a stalemate)
    int win, draw, loss;
  };
  const Case cases[] = {
      {29999, false, 1000, 0, 0}, {28977, false, 1000, 0, 0},  // mates
      {-29998, false, 0, 0, 1000}, {-30000, false, 0, 0, 1000}, // mated
      {27973, true, 1000, 0, 0}, {-27972, true, 0, 0, 1000},   // tablebase win and loss
      {0, true, 0, 1000, 0}, {1, true, 0, 1000, 0}, {-1, true, 0, 1000, 0}, // draws, spoilt by the fifty-move rule too
  };
  for (const Case &c : cases) {
    const Wdl f = wdl_of(c.v, 40, c.known);
    EXPECT_EQ(std::vector<int>({f.win, f.draw, f.loss}), std::vector<int>({c.win, c.draw, c.loss})) << c.v;
  }
  // Off the tables a draw score is only likely a draw.
  const Wdl f = wdl_of(0, 40, false), model = wdl_model(0, 40);
  EXPECT_EQ(std::vector<int>({f.win, f.draw, f.loss}), std::vector<int>({model.win, model.draw, model.loss}));
  EXPECT_GT(f.win, 0);
}

TEST(Report, ShowWdlAddsTheFiguresAfterEveryScoreAndNothingElse) {
  // With the option on the same searches print the same lines, each score
  // followed by its figures; the option's default prints none.
  auto searches = [](const char *setting) {
    Session s;
    if (*setting) s.send(setting);
    std::string out = search_output(s, "startpos", "go depth 9");
    s.send("setoption name MultiPV value 3");
    out += search_output(s, "fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 6");
    return without_times(out);
  };
  const std::string off = searches(""), on = searches("setoption name UCI_ShowWDL value true");
  EXPECT_EQ(off.find(" wdl "), std::string::npos);
  EXPECT_EQ(searches("setoption name UCI_ShowWDL value false"), off);
  static const std::regex figures(R"( wdl (\d+) (\d+) (\d+))");
  int scores = 0;
  for (const std::string &l : lines_of(on)) {
    if (l.find(" score ") == std::string::npos) continue;
    ++scores;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(l, m, std::regex(R"( score (cp|mate) -?\d+ wdl (\d+) (\d+) (\d+) depth )"))) << l;
    EXPECT_EQ(std::stoi(m[2]) + std::stoi(m[3]) + std::stoi(m[4]), 1000) << l;
    if (m[1] == "mate") {
      EXPECT_EQ(l.find(" mate 1 wdl 1000 0 0 "), l.find(" mate ")) << l;
    }
  }
  EXPECT_GT(scores, 5);
  EXPECT_EQ(std::regex_replace(on, figures, ""), off);
}

} // namespace

// ---- Searches after a mate is found -----------------------------------------

TEST(MateFound, EverySearchStillAnswersAtOnce) {
  // Mate in one is found at depth 1; the deeper iterations once nested the
  // internal deepening of the mated node without counting or polling.
  const std::string position = "fen r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
  for (int threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Session s;
    s.send("setoption name Threads value " + std::to_string(threads));
    s.send("position " + position);
    for (const char *go : {"go movetime 3000", "go nodes 100000"}) {
      SCOPED_TRACE(go);
      s.send(go);
      EXPECT_NE(s.until_line("bestmove", 4500).find("bestmove h5f7"), std::string::npos);
    }
    // Analysis runs out of iterations at once here, yet answers only "stop".
    s.send("go infinite");
    EXPECT_TRUE(s.until_line("bestmove", 2000).empty());
    s.send("isready");
    EXPECT_FALSE(s.until_line("readyok", 100).empty());
    auto t0 = Clock::now();
    s.send("stop");
    EXPECT_NE(s.until_line("bestmove", 1000).find("bestmove h5f7"), std::string::npos);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 100);
    s.send("quit");
    EXPECT_EQ(s.wait_exit(), 0);
  }
}

TEST(NewGame, DuringASearchClearsOnceItHasEnded) {
  // After "ucinewgame" the next search starts as cold as in a fresh process.
  const std::string kiwipete = "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  auto nodes_of = [](const std::string &text) {
    const size_t at = text.rfind("info time ");
    if (at == std::string::npos) return std::string();
    const size_t from = text.find(" nodes ", at);
    return text.substr(from, text.find(" nps", from) - from);
  };
  Session cold;
  cold.send(kiwipete);
  cold.send("go depth 8");
  const std::string expected = nodes_of(cold.until_line("bestmove"));
  ASSERT_FALSE(expected.empty());
  Session s;
  s.send(kiwipete);
  s.send("go infinite");
  ASSERT_TRUE(s.wait_for("info depth 9"));
  s.send("ucinewgame");
  ASSERT_FALSE(s.until_line("bestmove", 2000).empty());
  s.send(kiwipete);
  s.send("go depth 8");
  EXPECT_EQ(nodes_of(s.until_line("bestmove")), expected);
}

TEST(Parsing, TabsEmptyValuesAndNegativeLimits) {
  struct Case {
    const char *input, *expected, *unexpected;
  };
  const Case cases[] = {
      {"position startpos\ngo\tdepth\t3\n", " depth 3 seldepth ", " depth 4 seldepth "},
      {"setoption\tname\tHash\tvalue\t1\n", "info string option Hash ranges from 4 to 16384; '1' is ignored\n", ""},
      {"setoption name MultiPV value\n", "info string option MultiPV takes a number, not ''\n", "no such option"},
      {"setoption name Ponder value \n", "info string option Ponder takes true or false, not ''\n", "no such option"},
      {"position startpos\ngo nodes -1\nisready\nstop\n", "info string go nodes -1 is negative: no node limit\n", ""},
      {"position startpos\ngo mate -3\nisready\nstop\n", "info string go mate -3 is negative: no mate limit\n", ""},
      {"position startpos\ngo nodes 0\nisready\nstop\n", "bestmove", "info string"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    const std::string out = run_engine(c.input);
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    if (*c.unexpected) EXPECT_EQ(out.find(c.unexpected), std::string::npos) << out;
  }
}

TEST(Perft, LongCountAnswersIsreadyAndStop) {
  Session s;
  s.send("position startpos");
  s.send("perft 9");
  s.send("isready");
  // Generous: a sanitizer build on a loaded machine. Unpolled, perft 9
  // answers nothing for minutes.
  ASSERT_TRUE(s.wait_for("readyok\n", 5000));
  auto t0 = Clock::now();
  s.send("stop");
  EXPECT_FALSE(s.until_line("info string perft stopped", 5000).empty());
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 2000);
  EXPECT_EQ(s.output.find("Nodes searched"), std::string::npos);
  // The board is back where it was.
  s.send("perft 2");
  EXPECT_FALSE(s.until_line("Nodes searched: 400", 2000).empty()) << s.output;
  // A quit sent during a count is taken once the count has ended.
  s.send("perft 5");
  s.send("quit");
  EXPECT_EQ(s.wait_exit(10000), 0);
  EXPECT_NE(s.output.find("Nodes searched: 4865609"), std::string::npos) << s.output;
}

TEST(Perft, APipedSessionKeepsTheCommandsThatArriveDuringAPerft) {
  // The whole session is in the pipe before the first perft ends: only the
  // urgent commands are taken while it runs, the rest wait their turn.
  const std::string out = run_engine(
      "position startpos\nperft 5\nisready\n"
      "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\nperft 4\n"
      "isready\nucinewgame\nposition startpos moves e2e4\nperft 3\nquit\n");
  const size_t first = out.find("Nodes searched: 4865609"), second = out.find("Nodes searched: 4085603"),
               third = out.find("Nodes searched: 13160");
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  ASSERT_NE(third, std::string::npos) << out;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  size_t ready = 0;
  for (size_t at = out.find("readyok"); at != std::string::npos; at = out.find("readyok", at + 1)) ++ready;
  EXPECT_EQ(ready, 2u);
}

TEST(MateDistance, AMateStoredByTheLastSearchIsCountedFromTheNewRoot) {
  // A Chess960 game: the first search stores the mate it sees four plies
  // ahead; after two more moves it is a mate in one against the engine.
  const std::string game = "position fen bnqrnkrb/pppppppp/8/8/8/8/PPPPPPPP/BNQRNKRB w GDgd - 0 1 moves "
                           "g2g4 g7g6 b1c3 c7c5 e1d3 d7d6 b2b4 b8c6 b4c5 d6c5 d3c5 c6e5 c1a3 e5g4 c5d3 g4h2 f1e1 b7b6 a3a7 a8h1 g1h1 c8g4 a7a4 h8d4 e2e3 h2f3 e1f1 f8g8 a4b4 e7e5 e3d4 e5d4 c3e2 e8f6 b4b1 f8e8 d3c1 d8d5 e2g3 f6e4 f1g2 e4g3 f2g3 d5g5 h1h3 f3h4 g2h2 e8e2";
  Session s;
  s.send("setoption name UCI_Chess960 value true");
  s.send("ucinewgame");
  s.send(game);
  s.send("go wtime 2467 winc 1000 btime 20523 binc 1000");
  ASSERT_FALSE(s.until_line("bestmove", 10000).empty());
  s.send(game + " c1e2 g4e2");
  s.send("go wtime 2001 winc 1000 btime 20523 binc 1000");
  const std::string out = s.until_line("bestmove", 10000);
  ASSERT_FALSE(out.empty());
  static const std::regex score(R"( score (\S+ -?\d+) )");
  int lines = 0;
  for (std::sregex_iterator i(out.begin(), out.end(), score), e; i != e; ++i, ++lines) EXPECT_EQ((*i)[1], "mate -1");
  EXPECT_GT(lines, 0) << out;
}

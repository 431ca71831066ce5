// The parallel search through whole UCI sessions: several threads on every
// kind of "go", stop, quit and ucinewgame in the middle of a search, the
// thread count changed between searches, tablebases probed from eight
// threads, and one thread printing exactly what the single-threaded engine
// printed. A sanitizer build of the engine reports races and leaks through
// its exit status, so every session ends with "quit" and checks that status.
#include "tests/legal_moves.h"
#include "tests/uci_session.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sends "go ..." and returns the bestmove it answers with ("" on timeout).
std::string search(Session &s, const std::string &go, int timeout_ms = 30000) {
  const size_t from = s.output.size();
  s.send(go);
  if (!s.wait_for("bestmove ", timeout_ms)) return "";
  s.wait_for("\n", 1000);
  return last_bestmove(s.output.substr(from));
}

void quit_cleanly(Session &s) {
  s.send("quit");
  EXPECT_EQ(s.wait_exit(10000), 0) << "the engine must end at once and cleanly";
}

struct GoCase {
  const char *position;
  const char *go;
};

TEST(Threads, EveryKindOfGoAnswersALegalMove) {
  const GoCase cases[] = {
      {"startpos", "go depth 9"},
      {"startpos moves e2e4 c7c5 g1f3 d7d6", "go movetime 300"},
      {"fen r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "go wtime 2000 btime 2000 winc 20 binc 20"},
      {"fen 8/8/8/3k4/8/8/3R4/3K4 b - - 0 1", "go wtime 500 btime 500 movestogo 5"},
      {"fen 4k3/8/8/8/8/8/4P3/4K3 w - - 5 39", "go depth 7"},
  };
  for (int threads : {4, 8}) {
    Session s;
    s.send("setoption name Threads value " + std::to_string(threads));
    for (const GoCase &c : cases) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + c.position + ", " + c.go);
      s.send(std::string("position ") + c.position);
      const std::string move = search(s, c.go);
      EXPECT_TRUE(is_legal(c.position, move)) << "bestmove '" << move << "'";
    }
    quit_cleanly(s);
  }
}

TEST(Threads, MatesKeepTheirDistance) {
  struct Mate {
    const char *fen;
    int depth;
    const char *score;
    const char *move;
  };
  const Mate mates[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 6, "mate 1", "d1d8"},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", 8, "mate 2", "d5f6"},
      {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 10, "mate 3", "f6a6"},
      {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 6, "mate 1", "d8d1"},
  };
  Session s;
  s.send("setoption name Threads value 4");
  for (const Mate &m : mates) {
    SCOPED_TRACE(m.fen);
    s.send(std::string("position fen ") + m.fen);
    const size_t from = s.output.size();
    EXPECT_EQ(search(s, "go depth " + std::to_string(m.depth)), m.move);
    // The final info line, the one right before bestmove, carries the score.
    const std::string tail = s.output.substr(from);
    const size_t last_info = tail.rfind("info time");
    ASSERT_NE(last_info, std::string::npos);
    EXPECT_NE(tail.find(std::string("score ") + m.score + " ", last_info), std::string::npos) << tail;
  }
  quit_cleanly(s);
}

// Short searches one after another along a game, at thread counts whose
// helpers start at different depths and whose answers the main thread may
// take over: every search answers with a legal move, and the answer the
// threads settle on is the one the final info line shows.
TEST(Threads, BackToBackSearchesAnswerTheMoveTheirLastLineShows) {
  const std::vector<std::string> game = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6",
                                         "b5a4", "g8f6", "e1g1", "f8e7", "f1e1", "b7b5"};
  const char *goes[] = {"go movetime 40", "go depth 11", "go nodes 30000", "go wtime 400 btime 400 winc 10 binc 10"};
  static const std::regex final_pv(R"(info time \d+ .* pv (\S+))");
  for (int threads : {2, 3, 7}) {
    Session s;
    s.send("setoption name Threads value " + std::to_string(threads));
    std::string position = "startpos moves";
    for (size_t ply = 0; ply < game.size(); ++ply) {
      const char *go = goes[ply % 4];
      SCOPED_TRACE(std::to_string(threads) + " threads, " + position + ", " + go);
      s.send("position " + position);
      const size_t from = s.output.size();
      const std::string move = search(s, go);
      EXPECT_TRUE(is_legal(position, move)) << "bestmove '" << move << "'";
      const std::string out = s.output.substr(from);
      std::string shown;
      for (std::sregex_iterator i(out.begin(), out.end(), final_pv), e; i != e; ++i) shown = (*i)[1];
      EXPECT_EQ(shown, move);
      position += " " + game[ply];
    }
    quit_cleanly(s);
  }
}

TEST(Threads, InfiniteSearchWaitsForStop) {
  Session s;
  s.send("setoption name Threads value 8");
  s.send("position startpos moves d2d4");
  s.send("go infinite");
  // The engine answers isready at once while the helpers search.
  s.send("isready");
  ASSERT_TRUE(s.wait_for("readyok", 5000));
  EXPECT_FALSE(s.wait_for("bestmove", 1500)) << "no bestmove before stop";
  s.send("stop");
  ASSERT_TRUE(s.wait_for("bestmove ", 5000));
  s.wait_for("\n", 1000);
  EXPECT_TRUE(is_legal("startpos moves d2d4", last_bestmove(s.output)));
  quit_cleanly(s);
}

TEST(Threads, QuitDuringASearchEndsEveryThread) {
  for (const char *go : {"go infinite", "go wtime 60000 btime 60000", "go depth 40"}) {
    SCOPED_TRACE(go);
    Session s;
    s.send("setoption name Threads value 8");
    s.send("position startpos");
    s.send(go);
    ASSERT_TRUE(s.wait_for("info depth 6", 20000));
    s.send("quit");
    EXPECT_EQ(s.wait_exit(5000), 0);
    EXPECT_EQ(s.output.find("bestmove"), std::string::npos);
  }
}

TEST(Threads, UcinewgameDuringASearchStopsItAndTheNextGameSearches) {
  Session s;
  s.send("setoption name Threads value 4");
  s.send("position startpos moves e2e4 e7e5");
  s.send("go infinite");
  ASSERT_TRUE(s.wait_for("info depth 6", 20000));
  s.send("ucinewgame");
  ASSERT_TRUE(s.wait_for("bestmove ", 5000));
  s.send("isready");
  ASSERT_TRUE(s.wait_for("readyok", 5000));
  s.send("ucinewgame");
  s.send("position startpos moves g1f3");
  EXPECT_TRUE(is_legal("startpos moves g1f3", search(s, "go depth 8")));
  quit_cleanly(s);
}

TEST(Threads, CountChangesBetweenSearches) {
  Session s;
  const char *position = "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5";
  s.send(std::string("position ") + position);
  for (int threads : {4, 8, 1, 3, 2, 512}) {
    SCOPED_TRACE(threads);
    s.send("setoption name Threads value " + std::to_string(threads));
    EXPECT_TRUE(is_legal(position, search(s, threads == 512 ? "go depth 5" : "go depth 8", 60000)));
  }
  // Out of range is clamped, as for every spin option.
  s.send("setoption name Threads value 1000");
  ASSERT_TRUE(s.wait_for("info string option Threads ranges from 1 to 512; 1000 is taken as 512", 60000));
  s.send("setoption name Threads value 0");
  ASSERT_TRUE(s.wait_for("0 is taken as 1", 60000));
  // During a search the option is left alone, like every other command.
  s.send("setoption name Threads value 8");
  s.send("go infinite");
  s.send("setoption name Threads value 2");
  s.send("setoption name Hash value 16");
  s.send("stop");
  ASSERT_TRUE(s.wait_for("bestmove ", 5000));
  EXPECT_TRUE(is_legal(position, search(s, "go depth 6")));
  quit_cleanly(s);
}

#ifdef VESPIN_SYZYGY
TEST(Threads, EightThreadsProbeTablesSetUpAgainForEachSearch) {
  // Each load leaves every table to be set up by its first probe, which all
  // eight threads reach at once: under the sanitizers no race and no leak.
  Session s;
  s.send("setoption name Threads value 8");
  const char *position = "fen 8/K7/8/8/4k3/6r1/3Q4/8 w - - 0 1";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    s.send("setoption name SyzygyPath value " + std::string(VESPIN_TEST_DATA) + "/syzygy");
    s.send("ucinewgame");
    s.send(std::string("position ") + position);
    const size_t from = s.output.size();
    EXPECT_TRUE(is_legal(position, search(s, "go movetime 700", 60000)));
    const std::string out = s.output.substr(from);
    static const std::regex hit_count(" tbhits (\\d+) ");
    std::string last;
    for (std::sregex_iterator i(out.begin(), out.end(), hit_count), e; i != e; ++i) last = (*i)[1];
    ASSERT_FALSE(last.empty()) << out;
    EXPECT_GT(std::stoll(last), 1) << out;
  }
  quit_cleanly(s);
}
#endif

TEST(Threads, InfoLinesCountTheNodesOfEveryThread) {
  // In-process, so that the main thread's own count can be read after the
  // search: the final line must report every thread's nodes, not just its.
  init_engine_tables();
  set_search_threads(4);
  char position[] = "position startpos moves e2e4";
  char go[] = "go depth 9";
  dispatch_command(position);
  testing::internal::CaptureStdout();
  dispatch_command(go);
  const std::string out = testing::internal::GetCapturedStdout();
  const uint64_t main_only = w.white_nodes + w.black_nodes + w.null_nodes;
  const uint64_t all = total_nodes(w);
  set_search_threads(1);
  static const std::regex nodes(R"(info time \d+ nodes (\d+) )");
  std::string last;
  for (std::sregex_iterator i(out.begin(), out.end(), nodes), e; i != e; ++i) last = (*i)[1];
  ASSERT_FALSE(last.empty()) << out;
  // The ponder reply is looked up after the final line with uncounted moves,
  // but one that lands on a polling multiple still counts (once in about a
  // thousand white moves), so the total may have gained a node or two since.
  const uint64_t printed = std::stoull(last);
  EXPECT_LE(printed, all);
  EXPECT_GE(printed + 4, all);
  EXPECT_GT(printed, main_only);
}

// The normalised output of the reference file's commands, one Threads 1
// engine that first ran with more threads.
TEST(Threads, OneThreadPrintsWhatTheSingleThreadedEngineDid) {
  std::ifstream in(std::string(VESPIN_TEST_DATA) + "/single_thread_searches.txt");
  ASSERT_TRUE(in.good());
  std::vector<std::string> commands;
  std::vector<std::vector<std::string>> expected;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("> ", 0) == 0) {
      if (line.rfind("> position", 0) == 0) expected.emplace_back();
      commands.push_back(line.substr(2));
    } else {
      expected.back().push_back(line);
    }
  }
  ASSERT_EQ(expected.size(), 3u);

  Session s;
  s.send("setoption name Threads value 4");
  s.send("position startpos");
  search(s, "go depth 6");
  s.send("setoption name Threads value 1");
  size_t next = 0;
  for (const std::vector<std::string> &want : expected) {
    s.send("ucinewgame");
    s.send(commands[next++]);
    const size_t from = s.output.size();
    ASSERT_NE(search(s, commands[next++]), "");
    std::vector<std::string> got;
    std::istringstream out(without_times(s.output.substr(from)));
    for (std::string line; std::getline(out, line);) got.push_back(line);
    EXPECT_EQ(got, want);
  }
  quit_cleanly(s);
}

} // namespace

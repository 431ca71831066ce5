// The go command's limits and time arithmetic, and the poller's stop rules.
#include "driver/driver.h"
#include "search/search.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// The examples below are the bare arithmetic, before any reserve for
// latency; Move Overhead is set wherever a case depends on it.
void set_move_overhead(int64_t ms) { find_option("Move Overhead")->value = ms; }

struct Budget {
  const char *line;
  uint8_t side; // side to move
  int64_t hard, target, easy, stable;
};

TEST(GoCommand, TimeArithmetic) {
  const Budget cases[] = {
      {"go wtime 1000 btime 1000", WHITE, 490000, 22272, 5568, 16704},
      {"go wtime 60000 btime 1 winc 1000 binc 0", WHITE, 29990000, 2363181, 590795, 1772385},
      {"go wtime 300000 movestogo 40", WHITE, 152061224, 12000000, 3000000, 9000000},
      {"go wtime 10000 movestogo 1", WHITE, 9000000, 9000000, 2250000, 6750000},
      {"go wtime 100", WHITE, 40000, 5000, 1250, 3750},
      // Black's clock and increment for black; the other side's are ignored.
      {"go wtime 5 btime 1000 winc 100000", BLACK, 490000, 22272, 5568, 16704},
      // Unknown words are skipped and the words after them still read.
      {"go hello e2e4 wtime 1000 world 5 btime 9", WHITE, 490000, 22272, 5568, 16704},
      // searchmoves ends at the next keyword.
      {"go searchmoves e2e4 wtime 1000 nodes 5 btime 9", WHITE, 490000, 22272, 5568, 16704},
      // The clock overrides movetime; a repeated keyword takes its last value.
      {"go movetime 50 wtime 9999 wtime 1000", WHITE, 490000, 22272, 5568, 16704},
      // Runs of spaces separate like one.
      {"go   wtime   1000  ", WHITE, 490000, 22272, 5568, 16704},
  };
  set_move_overhead(0);
  for (const Budget &c : cases) {
    SCOPED_TRACE(c.line);
    w.side_to_move = c.side;
    go_command(w, c.line);
    EXPECT_FALSE(no_time_limit);
    EXPECT_EQ(hard_time_limit, c.hard);
    EXPECT_EQ(target_time, c.target);
    EXPECT_EQ(easy_move_time, c.easy);
    EXPECT_EQ(stable_time, c.stable);
    EXPECT_EQ(max_depth, 255);
  }
}

TEST(GoCommand, MoveOverheadComesOffTheOwnClockFirst) {
  struct Case {
    int64_t overhead;
    const char *line;
    int64_t hard, target;
  };
  const Case cases[] = {
      // 1000 - 30 ms left: 970000 / 2 - 10000 = 475000, / 22 = 21590.
      {30, "go wtime 1000 btime 1000", 475000, 21590},
      {30, "go wtime 1000 btime 1000 winc 100", 475000, 121590},
      // The increment is not reduced, nor the other side's clock used; 1 ms
      // is left, and a move gets a twentieth of it, not the usual 5 ms.
      {30, "go wtime 9 btime 1000", 50, 50},
      // With movestogo: 9970 ms over one move.
      {30, "go wtime 10000 movestogo 1", 8973000, 8973000},
      // A clock smaller than the overhead keeps 1 ms, not less, and one
      // already below 1 ms is not raised; an empty one still gives the
      // search 1 us, so that it ends at its first look.
      {5000, "go wtime 1000", 50, 50},
      {5000, "go wtime 0", 1, 1},
      // Sudden death near the end of the clock, at the default overhead:
      // 50 ms left gives 15 ms at most and 2.5 ms as the target.
      {100, "go wtime 150", 15000, 2500},
      {100, "go wtime 60", 50, 50},
      {5000, "go wtime 300000 movestogo 40", 149510204, 11800000},
  };
  w.side_to_move = WHITE;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    set_move_overhead(c.overhead);
    go_command(w, c.line);
    EXPECT_EQ(hard_time_limit, c.hard);
    EXPECT_EQ(target_time, c.target);
  }
  // Without a clock there is nothing to reduce.
  go_command(w, "go movetime 300");
  EXPECT_EQ(hard_time_limit, 300000);
  set_move_overhead(0);
}

TEST(GoCommand, NoClockForTheSideToMove) {
  struct Case {
    const char *line;
    int depth;
    int64_t hard;
  };
  const Case cases[] = {
      {"go infinite", 255, NO_TIME_LIMIT},
      {"go depth 6", 6, NO_TIME_LIMIT},
      {"go depth 0", 1, NO_TIME_LIMIT},
      {"go depth -3", 1, NO_TIME_LIMIT},
      {"go depth x", 1, NO_TIME_LIMIT},
      {"go depth 3 depth 7", 7, NO_TIME_LIMIT},
      {"go movetime 300", 255, 300000},
      {"go movetime 1", 255, 1000},
      {"go movetime 0", 255, 1000},
      {"go btime 1000 binc 50", 255, NO_TIME_LIMIT},
      // A keyword without its value word counts as not given.
      {"go depth", 255, NO_TIME_LIMIT},
      {"go movetime", 255, NO_TIME_LIMIT},
      {"go wtime", 255, NO_TIME_LIMIT},
      {"go", 255, NO_TIME_LIMIT},
  };
  w.side_to_move = WHITE;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    go_command(w, "go wtime 1000 btime 1000 depth 3"); // nothing carries over
    go_command(w, c.line);
    EXPECT_TRUE(no_time_limit);
    EXPECT_EQ(max_depth, c.depth);
    EXPECT_EQ(hard_time_limit, c.hard);
    EXPECT_EQ(target_time, NO_TIME_LIMIT);
    EXPECT_EQ(easy_move_time, NO_TIME_LIMIT);
    EXPECT_EQ(stable_time, NO_TIME_LIMIT);
    EXPECT_EQ(last_info_time, 0);
  }
}

TEST(GoCommand, NodesMateSearchmovesPonder) {
  struct Case {
    const char *line;
    int64_t nodes;
    int mate;
    bool ponder;
    const char *moves; // the search moves, space-separated
    int depth;
  };
  const Case cases[] = {
      {"go nodes 5000 mate 3", 5000, 3, false, "", 255},
      {"go nodes -5 mate -2", 0, 0, false, "", 255},
      {"go nodes", 0, 0, false, "", 255},
      {"go mate", 0, 0, false, "", 255},
      {"go ponder", 0, 0, true, "", 255},
      {"go wtime 10 ponder btime 10", 0, 0, true, "", 255},
      {"go searchmoves", 0, 0, false, "", 255},
      {"go searchmoves e2e4 d7d8q xyz e2e4e2e4 depth 4", 0, 0, false, "e2e4 d7d8q xyz", 4},
      {"go depth 4 searchmoves a2a3 ponder", 0, 0, true, "a2a3", 4},
      // A value word is taken whatever it says.
      {"go depth ponder", 0, 0, false, "", 1},
  };
  w.side_to_move = WHITE;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    go_command(w, "go nodes 7 mate 7 ponder searchmoves h2h3"); // nothing carries over
    go_command(w, c.line);
    EXPECT_EQ(node_limit, c.nodes);
    EXPECT_EQ(mate_limit, c.mate);
    EXPECT_EQ(pondering, c.ponder);
    EXPECT_EQ(max_depth, c.depth);
    std::string moves;
    for (int i = 0; i < search_move_count; ++i) moves += (i ? " " : "") + std::string(search_moves[i]);
    EXPECT_EQ(moves, c.moves);
  }
  pondering = false;
}

TEST(GoCommand, PonderDefersTheClockToPonderhit) {
  set_move_overhead(0);
  w.side_to_move = WHITE;
  go_command(w, "go ponder wtime 1000 btime 1000");
  EXPECT_FALSE(no_time_limit); // the search is a timed one, only later
  EXPECT_EQ(hard_time_limit, NO_TIME_LIMIT);
  EXPECT_EQ(target_time, NO_TIME_LIMIT);
  EXPECT_EQ(easy_move_time, NO_TIME_LIMIT);
  EXPECT_EQ(stable_time, NO_TIME_LIMIT);
  // The ponderhit comes 2 s into the search: every mark moves by that.
  search_start_time = clock_micros() - 2000000;
  ponder_hit();
  EXPECT_FALSE(pondering);
  EXPECT_NEAR(hard_time_limit, 2000000 + 490000, 20000);
  EXPECT_EQ(target_time - hard_time_limit, 22272 - 490000);
  EXPECT_EQ(easy_move_time - hard_time_limit, 5568 - 490000);
  EXPECT_EQ(stable_time - hard_time_limit, 16704 - 490000);
  // A second ponderhit changes nothing; nor does one without pondering.
  const int64_t hard = hard_time_limit;
  ponder_hit();
  EXPECT_EQ(hard_time_limit, hard);
  go_command(w, "go ponder");
  ponder_hit();
  EXPECT_EQ(hard_time_limit, NO_TIME_LIMIT);
}

TEST(GoCommand, PonderhitAfterSearchingEnoughEndsTheSearchAtOnce) {
  // Not at the next poll: on an empty clock that wait cost three times what
  // an ordinary "go" costs, move after move.
  set_move_overhead(100);
  w.side_to_move = WHITE;
  for (const char *go : {"go ponder wtime 10000 btime 10000", "go ponder wtime 60 btime 60"}) {
    SCOPED_TRACE(go);
    go_command(w, go);
    ponder_searched_enough = true;
    EXPECT_THROW(ponder_hit(), SearchAborted);
    EXPECT_FALSE(pondering);
  }
  go_command(w, "go ponder wtime 10000 btime 10000");
  EXPECT_NO_THROW(ponder_hit());
  EXPECT_FALSE(pondering);
}

TEST(GoCommand, ExtremeValuesStayInRange) {
  // Values that would overflow the microsecond arithmetic (undefined
  // behaviour, caught by the sanitizer build) give sane limits.
  w.side_to_move = WHITE;
  set_move_overhead(0);
  go_command(w, "go wtime 99999999999999999999 winc 99999999999999999999 movestogo 25");
  EXPECT_FALSE(no_time_limit);
  EXPECT_GT(hard_time_limit, 0);
  EXPECT_LE(target_time, hard_time_limit);
  go_command(w, "go wtime 1000 movestogo -3");
  EXPECT_EQ(hard_time_limit, 490000);
  go_command(w, "go wtime -5000");
  EXPECT_EQ(hard_time_limit, 1);
  EXPECT_EQ(target_time, 1);
  go_command(w, "go movetime 99999999999999999999 depth 99999999999");
  EXPECT_GT(hard_time_limit, 0);
  EXPECT_GT(max_depth, 0);
}

// Polling with an empty, open standard input: nothing to read, no waiting.
class Poll : public ::testing::Test {
protected:
  int saved_stdin = -1, pipe_fds[2] = {-1, -1};
  void SetUp() override {
    ASSERT_EQ(pipe(pipe_fds), 0);
    saved_stdin = dup(0);
    dup2(pipe_fds[0], 0);
    go_command(w, "go infinite");
    searching = true;
    search_start_time = clock_micros();
    stats_start_time = search_start_time;
    w.fail_low_panic = w.easy_move = w.best_move_changed = false;
  }
  void TearDown() override {
    searching = false;
    dup2(saved_stdin, 0);
    close(saved_stdin);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
  }
  // Pretends the search began `us` microseconds ago.
  void elapsed(int64_t us) { search_start_time = clock_micros() - us; }
};

TEST_F(Poll, DepthLimitEndsTheSearch) {
  max_depth = 4;
  EXPECT_NO_THROW(poll_search(w, 3));
  EXPECT_THROW(poll_search(w, 4), SearchAborted);
  EXPECT_NO_THROW(poll_search(w, 0));
  searching = false;
  EXPECT_NO_THROW(poll_search(w, 4)); // no search, no stop
}

TEST_F(Poll, HardLimitCutsAtEveryPoll) {
  hard_time_limit = 100000;
  last_info_time = 1000000000; // keep the statistics line out of the output
  elapsed(50000);
  EXPECT_NO_THROW(poll_search(w, 0));
  elapsed(150000);
  EXPECT_THROW(poll_search(w, 0), SearchAborted);
  EXPECT_THROW(poll_search(w, 3), SearchAborted);
}

TEST_F(Poll, SoftMarksOnlyFromEightPlies) {
  hard_time_limit = 1000000000;
  target_time = 400000;
  easy_move_time = 100000;
  stable_time = 300000;
  last_info_time = 1000000000;

  elapsed(500000); // past the target
  EXPECT_NO_THROW(poll_search(w, 7));
  EXPECT_NO_THROW(poll_search(w, 0));
  EXPECT_THROW(poll_search(w, 8), SearchAborted);
  w.fail_low_panic = true; // a falling score buys time
  w.best_move_changed = true;
  EXPECT_NO_THROW(poll_search(w, 8));

  w.fail_low_panic = false;
  elapsed(350000); // past the stable mark only
  EXPECT_NO_THROW(poll_search(w, 9)); // the best move changed
  w.best_move_changed = false;
  EXPECT_THROW(poll_search(w, 9), SearchAborted);

  w.best_move_changed = true;
  elapsed(150000); // past the easy-move mark only
  EXPECT_NO_THROW(poll_search(w, 10));
  w.easy_move = true;
  EXPECT_THROW(poll_search(w, 10), SearchAborted);
}

TEST_F(Poll, NodeAndMateLimits) {
  last_info_time = 1000000000;
  node_limit = 5000;
  w.white_nodes = w.black_nodes = 2000;
  w.null_nodes = 999;
  EXPECT_NO_THROW(poll_search(w, 0));
  w.null_nodes = 1000;
  EXPECT_THROW(poll_search(w, 0), SearchAborted);
  node_limit = 0;
  EXPECT_NO_THROW(poll_search(w, 0));

  // Mate in 2 moves or fewer, for the side to move only.
  mate_limit = 2;
  struct Case {
    int score;
    bool stops;
  };
  const Case cases[] = {{MATE - 1, true}, {MATE - 3, true}, {MATE - 5, false}, {300, false}, {3 - MATE, false}};
  for (const Case &c : cases) {
    w.best_score = c.score;
    if (c.stops) EXPECT_THROW(poll_search(w, 5), SearchAborted) << c.score;
    else EXPECT_NO_THROW(poll_search(w, 5)) << c.score;
  }
  mate_limit = 0;
  w.best_score = 0;
}

} // namespace

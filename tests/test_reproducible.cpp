// Reproducibility of the real binary: the same search gives the same output
// in another build of the same sources, in a game replayed after
// "ucinewgame", and at every table size. Timing fields are the only
// permitted difference.
#include "tests/uci_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string bestmove_of(const std::string &answer) {
  size_t at = answer.rfind("bestmove ");
  if (at == std::string::npos) return "";
  size_t end = answer.find_first_of(" \n", at + 9);
  return answer.substr(at + 9, end - at - 9);
}

// The engine plays `plies` moves against itself from `start` (a "position"
// argument) at a fixed depth; returns its whole output, clock fields removed.
std::string self_play(Session &engine, const std::string &start, int plies, int depth) {
  std::string moves, transcript;
  for (int ply = 0; ply < plies; ++ply) {
    engine.send("position " + start + (moves.empty() ? "" : " moves" + moves));
    engine.send("go depth " + std::to_string(depth));
    std::string answer = engine.until_line("bestmove ");
    if (answer.empty()) return transcript + "(no answer)\n";
    transcript += without_times(answer);
    std::string move = bestmove_of(answer);
    if (move == "NULL") break;
    moves += " " + move;
  }
  return transcript;
}

void new_game(Session &engine) {
  engine.send("ucinewgame");
  engine.send("isready");
  ASSERT_NE(engine.until_line("readyok"), "");
}

TEST(Reproducible, GameReplaysIdenticallyAfterUcinewgame) {
  // Between the two replays another game fills every table the search
  // keeps (transposition, pv, history, gain, evaluation and pawn caches).
  Session engine;
  new_game(engine);
  const std::string first = self_play(engine, "startpos", 12, 6);
  ASSERT_NE(first.find("bestmove"), std::string::npos) << first;
  new_game(engine);
  self_play(engine, "fen r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 8, 6);
  new_game(engine);
  EXPECT_EQ(self_play(engine, "startpos", 12, 6), first);
}

TEST(Reproducible, ClearHashSearchesAsAfterUcinewgame) {
  const std::string game = "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
  const std::string other = "fen r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1";
  Session engine;
  new_game(engine);
  const std::string first = self_play(engine, game, 4, 7);
  ASSERT_NE(first.find("bestmove"), std::string::npos) << first;

  // The button clears the tables that the other game filled, and leaves
  // the position on the board: no position command comes after it.
  self_play(engine, other, 6, 7);
  engine.send("position " + game);
  engine.send("setoption name Clear Hash");
  engine.send("go depth 7");
  EXPECT_EQ(without_times(engine.until_line("bestmove ")), first.substr(0, first.find('\n', first.find("bestmove ")) + 1));
  engine.send("setoption name Clear Hash");
  EXPECT_EQ(self_play(engine, game, 4, 7), first);

  // Without it the warm tables change the search, so the checks above can
  // tell a button that clears nothing.
  self_play(engine, other, 6, 7);
  EXPECT_NE(self_play(engine, game, 4, 7), first);
}

// With every option at its default, fixed-depth searches print what the
// engine printed before its options beyond Hash existed (clock fields
// aside). The expected text comes from that build; a change to the search
// that alters it must be deliberate, as with the bench node count.
TEST(Reproducible, DefaultsPrintAsBeforeAtFixedDepth) {
  const std::string dir = VESPIN_TEST_DATA;
  const std::string script = read_file(dir + "/fixed_depth.in"), expected = read_file(dir + "/fixed_depth.out");
  ASSERT_FALSE(script.empty());
  Session engine;
  std::string transcript;
  for (size_t start = 0, end; start < script.size(); start = end + 1) {
    end = script.find('\n', start);
    const std::string line = script.substr(start, end - start);
    engine.send(line);
    // Lines sent during a search would be ignored (or, ucinewgame, stop it).
    if (line.rfind("go", 0) == 0) transcript += without_times(engine.until_line("bestmove "));
  }
  EXPECT_EQ(transcript, expected);
}

TEST(Reproducible, EveryTableSizeSearchesAndReplays) {
  // After a resize and after the clear of a table that searches have
  // written, the same search gives the same output.
  Session engine;
  for (int megabytes : {4, 64, 1024}) {
    SCOPED_TRACE(megabytes);
    engine.send("setoption name Hash value " + std::to_string(megabytes));
    new_game(engine);
    const std::string game = "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
    const std::string first = self_play(engine, game, 3, 7);
    ASSERT_EQ(first.find("(no answer)"), std::string::npos) << first;
    new_game(engine);
    EXPECT_EQ(self_play(engine, game, 3, 7), first);
  }
}

// "N nodes M nps", the last line of the bench command, of the binary at
// `path`.
uint64_t bench_nodes(const std::string &path, int depth) {
  int out[2];
  if (pipe(out) != 0) return 0;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const std::string d = std::to_string(depth);
    execl(path.c_str(), path.c_str(), "bench", d.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  // The count is the first number of the last line.
  size_t last = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
  last = last == std::string::npos ? 0 : last + 1;
  if (text.find(" nodes ", last) == std::string::npos) return 0;
  return std::strtoull(text.c_str() + last, nullptr, 10);
}

TEST(Reproducible, BenchMatchesReferenceBuild) {
  // The test script points this at the Release engine while it runs the
  // sanitizer build's tests: both must search exactly the same tree.
  const char *reference = std::getenv("VESPIN_REFERENCE_BINARY");
  if (reference == nullptr || *reference == '\0') GTEST_SKIP() << "VESPIN_REFERENCE_BINARY not set";
  const uint64_t expected = bench_nodes(reference, 8);
  ASSERT_GT(expected, 0u) << "no bench result from " << reference;
  EXPECT_EQ(bench_nodes(VESPIN_BINARY, 8), expected);
}

} // namespace

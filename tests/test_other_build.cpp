// Another build of the same sources, named by VESPIN_ENGINE (the Windows
// executable under Wine, say), against this build's binary: the same bytes
// for "uci", the same searches and bench count, and the published perft
// counts. Without VESPIN_ENGINE there is nothing to compare and the tests
// skip; the other build also runs the session tests of test_uci and
// test_reproducible (scripts/test.sh windows).
#include "tests/movegen_helpers.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Output of this build's own binary for the same input.
std::string run_this_build(const std::string &input) {
  const std::string other = std::getenv("VESPIN_ENGINE");
  unsetenv("VESPIN_ENGINE");
  std::string out = run_engine(input, "", 300);
  setenv("VESPIN_ENGINE", other.c_str(), 1);
  return out;
}

class OtherBuild : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testing_other_build()) GTEST_SKIP() << "VESPIN_ENGINE names no other build";
  }
};

// The last line of a bench, "N nodes M nps", without its speed.
std::string bench_nodes(const std::string &out) {
  const size_t at = out.rfind(" nodes ");
  if (at == std::string::npos) return "(no bench result)";
  const size_t start = out.rfind('\n', at);
  return out.substr(start + 1, at - start - 1);
}

TEST_F(OtherBuild, PrintsWhatThisBuildPrints) {
  // Line ends as a Windows GUI sends them; the reply to "uci" must be the
  // same bytes. The default bench is the search's signature: the same node
  // count, and the same searches line by line, clock fields aside.
  const std::string session = "uci\r\nisready\r\nbench\r\n";
  const std::string mine = run_this_build(session), theirs = run_engine(session, "", 300);
  const size_t uciok = mine.find("uciok\n");
  ASSERT_NE(uciok, std::string::npos) << mine;
  EXPECT_EQ(theirs.substr(0, uciok), mine.substr(0, uciok));
  EXPECT_EQ(bench_nodes(theirs), bench_nodes(mine));
  EXPECT_EQ(without_times(theirs), without_times(mine));
}

#ifdef VESPIN_SYZYGY
TEST_F(OtherBuild, ProbesTablesAsThisBuildDoes) {
  // The same tables give the same searches: moves, scores and tbhits.
  const std::string session = "setoption name SyzygyPath value " + std::string(VESPIN_TEST_DATA) +
                              "/syzygy\nposition fen 8/K7/8/8/4k3/6r1/3Q4/8 w - - 0 1\ngo depth 10\n"
                              "position fen 8/4P3/8/8/8/2k5/8/K7 w - - 0 1\ngo depth 10\n";
  const std::string mine = without_times(run_this_build(session)), theirs = without_times(run_engine(session, "", 300));
  ASSERT_NE(mine.find(" tbhits "), std::string::npos) << mine;
  EXPECT_EQ(theirs, mine);
}
#endif

TEST_F(OtherBuild, PerftOfThePublishedPositions) {
  // The deepest published depth of each position up to a few million
  // paths: seconds in all, and every special move at least once.
  const auto cases = load_perft_cases();
  ASSERT_EQ(cases.size(), 6u);
  std::string session, expected;
  for (const PerftCase &c : cases) {
    int depth = 1;
    while (depth < static_cast<int>(c.counts.size()) && c.counts[depth] <= 5000000) ++depth;
    session += "position fen " + c.fen + "\nperft " + std::to_string(depth) + "\n";
    expected += "Nodes searched: " + std::to_string(c.counts[depth - 1]) + "\n";
  }
  const std::string out = run_engine(session, "", 300);
  std::string got;
  for (size_t at = out.find("Nodes searched: "); at != std::string::npos; at = out.find("Nodes searched: ", at + 1))
    got += out.substr(at, out.find('\n', at) - at + 1);
  EXPECT_EQ(got, expected);
}

} // namespace

// The test script builds the tests whatever an earlier configure of the same
// folder chose (scripts/run.sh configures build/ without them), and no ctest
// step passes on finding nothing to run.
TEST(TestScript, EveryBuildHasItsTestsAndEveryRunFindsSome) {
  const std::string script = read_file(std::string(VESPIN_TEST_DATA) + "/../../scripts/test.sh");
  ASSERT_FALSE(script.empty());
  int configures = 0, runs = 0;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    SCOPED_TRACE(line);
    // The Windows executable is built alone; its tests run in build-wine.
    if (line.find("cmake -S") != std::string::npos && line.find("build-windows") == std::string::npos) {
      ++configures;
      EXPECT_NE(line.find("-DVESPIN_TESTS=ON"), std::string::npos);
    }
    if (line.find("ctest ") != std::string::npos) {
      ++runs;
      EXPECT_NE(line.find("--no-tests=error"), std::string::npos);
    }
  }
  EXPECT_EQ(configures, 4);
  EXPECT_EQ(runs, 4);
}

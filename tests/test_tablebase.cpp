// Endgame tablebases: whole sessions through the real binary with a few
// small Syzygy tables from tests/data/syzygy. The other side's moves, and
// every verdict, come from the probing library itself, read in this process.
#include "driver/driver.h"
#include "search/search.h"
// The engine headers come before test_support.h, whose global `w` their
// parameters would otherwise shadow.
#include "tests/uci_session.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#ifdef VESPIN_SYZYGY
#include <tbprobe.h>
#endif

namespace {

const std::string TABLES = std::string(VESPIN_TEST_DATA) + "/syzygy";

// The final info line of a search (the one just before its bestmove).
std::string last_info(const std::string &out) {
  const size_t b = out.rfind("\nbestmove ");
  if (b == std::string::npos) return "";
  const size_t a = out.rfind("\ninfo time ", b);
  return a == std::string::npos ? "" : out.substr(a + 1, b - a - 1);
}

std::string word_after(const std::string &line, const std::string &key) {
  const size_t p = line.find(" " + key + " ");
  if (p == std::string::npos) return "";
  const size_t from = p + key.size() + 2;
  return line.substr(from, line.find_first_of(" \n", from) - from);
}

// "cp N" or "mate N".
std::string score_of(const std::string &line) {
  std::smatch m;
  return std::regex_search(line, m, std::regex("score ((cp|mate) -?\\d+)")) ? m[1].str() : "";
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What separates folders in SyzygyPath for the engine under test: the
// Windows build takes Windows' own, since its paths have drive colons.
std::string separator() {
  const char *engine = std::getenv("VESPIN_ENGINE");
  return engine != nullptr && std::string(engine).find(".exe") != std::string::npos ? ";" : ":";
}

} // namespace

#ifdef VESPIN_SYZYGY

namespace {

// ---- The library's view of a position ---------------------------------------

struct TbBoard : TbPosition {
  unsigned fifty;
  bool white_to_move;
};

// "fen ... [moves ...]" set up by the engine's own position command.
TbBoard board_of(const std::string &position) {
  init_engine_tables();
  position_command(w, position.c_str());
  return {tb_position(w), w.cur_ply->fifty_count, w.side_to_move == WHITE};
}

void init_library() {
  static bool done = false;
  if (!done) {
    ASSERT_TRUE(tb_init(TABLES.c_str()));
    done = true;
  }
  ASSERT_EQ(TB_LARGEST, 4u);
}

// The library's result for the position and, in `moves`, for each move.
unsigned root_result(const TbBoard &b, unsigned *moves) {
  return tb_probe_root(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, b.fifty, 0, b.ep,
                       b.white_to_move, moves);
}

std::string tb_move_text(unsigned from, unsigned to, unsigned promotes) {
  std::string t = {static_cast<char>('a' + from % 8), static_cast<char>('1' + from / 8),
                   static_cast<char>('a' + to % 8), static_cast<char>('1' + to / 8)};
  if (promotes != TB_PROMOTES_NONE) t += "?qrbn"[promotes];
  return t;
}

// The result (TB_LOSS .. TB_WIN, for the side that moves) of `move`, or -1
// when the move is not legal there.
int result_of_move(const TbBoard &b, const std::string &move) {
  static unsigned moves[TB_MAX_MOVES];
  root_result(b, moves);
  for (int i = 0; moves[i] != TB_RESULT_FAILED; ++i)
    if (tb_move_text(TB_GET_FROM(moves[i]), TB_GET_TO(moves[i]), TB_GET_PROMOTES(moves[i])) == move)
      return static_cast<int>(TB_GET_WDL(moves[i]));
  return -1;
}

// ---- Play-outs against the tables -----------------------------------------

struct PlayOut {
  bool engine_mated_them = false;
  bool engine_was_mated = false;
  int plies = 0;
  std::string moves;
  std::string fault; // a move of the engine's that gave up its result
};

// The engine plays the side to move of `fen` against the tables' own
// choice for the other side (the move that keeps its result longest), until
// a mate, a stalemate, the fifty-move rule or `max_plies`. Each engine move
// must keep the result the tables give the start position.
PlayOut play_out(Session &s, const std::string &fen, const std::string &go, int max_plies) {
  PlayOut r;
  const TbBoard start = board_of("fen " + fen);
  const int owed = static_cast<int>(TB_GET_WDL(root_result(start, nullptr)));
  for (bool engine = true; r.plies < max_plies; engine = !engine, ++r.plies) {
    const std::string position = "fen " + fen + (r.moves.empty() ? "" : " moves" + r.moves);
    const TbBoard b = board_of(position);
    if (b.fifty >= 100) break;
    const unsigned here = root_result(b, nullptr);
    if (here == TB_RESULT_CHECKMATE) {
      (engine ? r.engine_was_mated : r.engine_mated_them) = true;
      break;
    }
    if (here == TB_RESULT_STALEMATE || here == TB_RESULT_FAILED) break; // bare kings fail: a draw
    std::string move;
    if (engine) {
      s.send("position " + position);
      s.send(go);
      if (!s.wait_for("bestmove ", 20000)) {
        r.fault = "no bestmove";
        break;
      }
      s.wait_for("\n");
      move = last_bestmove(s.output);
      const int kept = result_of_move(b, move);
      // The library gives each move's result for the side that plays it.
      if (kept != owed) {
        r.fault = "after" + r.moves + ": " + move + " gives " + std::to_string(kept) + " for " + std::to_string(owed);
        break;
      }
    } else {
      move = tb_move_text(TB_GET_FROM(here), TB_GET_TO(here), TB_GET_PROMOTES(here));
    }
    r.moves += " " + move;
  }
  return r;
}

void load_tables(Session &s) {
  s.send("setoption name SyzygyPath value " + TABLES);
  s.send("isready");
  EXPECT_TRUE(s.wait_for("readyok"));
}

// A short clock, so that a lone move keeping the result is played at once.
const char *const CLOCK_GO = "go wtime 3000 btime 3000";

} // namespace

TEST(Tablebase, ConvertsWinsAgainstPerfectDefence) {
  init_library();
  struct Case {
    const char *label, *fen;
  };
  const Case cases[] = {
      {"king and rook against king", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1"},
      // The defender's rook checks and pins for a long time (51 plies to the capture).
      {"king and queen against king and rook", "8/K7/8/8/4k3/6r1/3Q4/8 w - - 0 1"},
      // Only the double step outruns the king.
      {"pawn race", "8/8/6k1/8/8/8/P7/1K6 w - - 0 1"},
      // A queen stalemates; only the rook wins.
      {"under-promotion", "8/1P6/k7/8/K7/8/8/8 w - - 0 1"},
      {"black to move", "8/8/8/8/4K3/8/8/3rk3 b - - 0 1"},
  };
  Session s;
  load_tables(s);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    s.send("ucinewgame");
    const PlayOut r = play_out(s, c.fen, CLOCK_GO, 300);
    EXPECT_EQ(r.fault, "");
    EXPECT_TRUE(r.engine_mated_them) << "moves:" << r.moves;
  }
}

TEST(Tablebase, ConvertsWithSeveralThreadsProbing) {
  // The helpers probe the tables at once with the main thread and search
  // the same narrowed root moves.
  init_library();
  Session s;
  s.send("setoption name Threads value 3");
  load_tables(s);
  const PlayOut r = play_out(s, "8/K7/8/8/4k3/6r1/3Q4/8 w - - 0 1", CLOCK_GO, 300);
  EXPECT_EQ(r.fault, "");
  EXPECT_TRUE(r.engine_mated_them) << "moves:" << r.moves;
  EXPECT_NE(s.output.find(" tbhits "), std::string::npos);
}

TEST(Tablebase, HoldsDrawsAgainstPerfectAttack) {
  init_library();
  const char *const fens[] = {
      // Every bishop move loses; only Kc8 holds.
      "3k4/8/3K4/8/8/5b2/8/4R3 b - - 0 1",
      "8/8/8/8/2k5/8/1b1R4/5K2 b - - 0 1",
  };
  Session s;
  load_tables(s);
  for (const char *fen : fens) {
    SCOPED_TRACE(fen);
    ASSERT_EQ(TB_GET_WDL(root_result(board_of(std::string("fen ") + fen), nullptr)), TB_DRAW);
    s.send("ucinewgame");
    const PlayOut r = play_out(s, fen, CLOCK_GO, 80);
    EXPECT_EQ(r.fault, "");
    EXPECT_FALSE(r.engine_was_mated) << "moves:" << r.moves;
  }
}

TEST(Tablebase, RootRankingFollowsTheFiftyMoveRule) {
  init_library();
  // 27 plies from mate: within the rule at a fresh counter, past it after 80.
  // The win/draw/loss figures are the tables' result: a spoilt win or loss
  // is a draw.
  struct Case {
    const char *fen;
    bool rule50;
    const char *score, *figures;
  };
  const Case cases[] = {
      {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", true, "cp 27973", "wdl 1000 0 0"},
      {"8/8/8/4k3/8/8/8/R3K3 w - - 80 41", true, "cp 1", "wdl 0 1000 0"},
      {"8/8/8/4k3/8/8/8/R3K3 w - - 80 41", false, "cp 27973", "wdl 1000 0 0"},
      // The losing side, likewise.
      {"8/8/8/4k3/8/8/8/R3K3 b - - 80 41", true, "cp -1", "wdl 0 1000 0"},
      {"8/8/8/4k3/8/8/8/R3K3 b - - 80 41", false, "cp -27972", "wdl 0 0 1000"},
      {"8/8/8/4k3/8/8/8/2B1K3 w - - 0 1", true, "cp 0", "wdl 0 1000 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fen) + (c.rule50 ? " with" : " without") + " the rule");
    const std::string out = run_engine("setoption name SyzygyPath value " + TABLES +
                                       "\nsetoption name UCI_ShowWDL value true\nsetoption name Syzygy50MoveRule value " +
                                       (c.rule50 ? "true" : "false") + "\nposition fen " + c.fen + "\ngo depth 6\n");
    EXPECT_EQ(score_of(last_info(out)), c.score) << out;
    EXPECT_NE(last_info(out).find(std::string(" ") + c.figures + " depth "), std::string::npos) << out;
    // The move is one of the library's best-ranked for the same rule.
    const TbBoard b = board_of(std::string("fen ") + c.fen);
    static TbRootMoves ranked;
    ASSERT_TRUE(tb_probe_root_dtz(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, b.fifty,
                                  0, b.ep, b.white_to_move, true, c.rule50, &ranked));
    int best = -100000;
    for (unsigned i = 0; i < ranked.size; ++i) best = std::max(best, ranked.moves[i].tbRank);
    std::vector<std::string> allowed;
    for (unsigned i = 0; i < ranked.size; ++i)
      if (ranked.moves[i].tbRank == best)
        allowed.push_back(tb_move_text(TB_MOVE_FROM(ranked.moves[i].move), TB_MOVE_TO(ranked.moves[i].move),
                                       TB_MOVE_PROMOTES(ranked.moves[i].move)));
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), last_bestmove(out)), allowed.end()) << last_bestmove(out);
  }
}

TEST(Tablebase, WinDrawLossTablesAloneStillRankTheRoot) {
  init_library();
  const std::string dir = temp_dir("vespin_tb");
  for (const char *t : {"KRvKB", "KRvK", "KBvK", "KQvKR", "KQvK"})
    write_file(dir + "/" + t + ".rtbw", read_file(TABLES + "/" + t + ".rtbw"));
  struct Case {
    const char *fen, *score;
  };
  const Case cases[] = {
      // Every bishop move loses; only Kc8 holds.
      {"3k4/8/3K4/8/8/5b2/8/4R3 b - - 0 1", "cp 0"},
      // Without distances a win scores as if its zeroing move came at once.
      {"8/8/1r6/3k4/8/8/8/K5Q1 w - - 0 1", "cp 28000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fen);
    const std::string out =
        run_engine("setoption name SyzygyPath value " + dir + "\nposition fen " + c.fen + "\ngo depth 2\n");
    EXPECT_EQ(score_of(last_info(out)), c.score) << out;
    const TbBoard b = board_of(std::string("fen ") + c.fen);
    EXPECT_EQ(result_of_move(b, last_bestmove(out)), static_cast<int>(TB_GET_WDL(root_result(b, nullptr))));
  }
}

TEST(Tablebase, ProbeLimitAndDepthRestrictTheSearch) {
  // The root's own ranking counts one hit; the search's probes the rest.
  struct Case {
    const char *label, *options;
    bool search_probes;
  };
  const Case cases[] = {
      {"defaults", "", true},
      {"men limit 3: three men after a capture still probe", "setoption name SyzygyProbeLimit value 3\n", true},
      {"men limit 0", "setoption name SyzygyProbeLimit value 0\n", false},
      {"probe depth 100", "setoption name SyzygyProbeDepth value 100\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = run_engine("setoption name SyzygyPath value " + TABLES + "\n" + c.options +
                                       "position fen 8/K7/8/8/4k3/6r1/3Q4/8 w - - 0 1\ngo depth 9\n");
    const std::string hits = word_after(last_info(out), "tbhits");
    ASSERT_NE(hits, "") << out;
    if (c.search_probes) EXPECT_GT(std::stoll(hits), 1);
    else EXPECT_EQ(hits, "1");
  }
}

TEST(Tablebase, UnusableTablesLeaveTheSearchWithout) {
  const std::string krvk = read_file(TABLES + "/KRvK.rtbw");
  ASSERT_GT(krvk.size(), 100u);
  const std::string truncated = temp_dir("vespin_tb"), damaged = temp_dir("vespin_tb"), empty = temp_dir("vespin_tb");
  write_file(truncated + "/KRvK.rtbw", krvk.substr(0, 100));
  std::string bad = krvk;
  for (int i = 0; i < 4; ++i) bad[i] = 0; // the magic number
  write_file(damaged + "/KRvK.rtbw", bad);

  struct Case {
    std::string label, path;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"tables", TABLES, {"info string Syzygy tables of up to 4 men found in " + TABLES + "\n"}},
      {"a missing folder beside tables",
       "/nonexistent/tb" + separator() + TABLES,
       {"info string Syzygy tables of up to 4 men found in /nonexistent/tb" + separator() + TABLES +
        " (no such folder: /nonexistent/tb)\n"}},
      {"a missing folder",
       "/nonexistent/tb",
       {"info string no Syzygy tables found in /nonexistent/tb (no such folder: /nonexistent/tb)"}},
      {"no tables", empty, {"info string no Syzygy tables found in " + empty + "; searching without tables\n"}},
      {"a truncated file",
       truncated,
       {"info string Incomplete tablebase file KRvK.rtbw\n", "info string no Syzygy tables found"}},
      // The header passes, so the file loads; its probes then fail.
      {"a damaged file", damaged, {"info string Syzygy tables of up to 3 men", "info string tablebase probe failed"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = run_engine("setoption name SyzygyPath value " + c.path +
                                       "\nposition fen 8/8/8/4k3/8/8/8/R3K3 w - - 0 1\ngo depth 8\n");
    for (const std::string &e : c.expected) EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
    EXPECT_EQ(last_bestmove(out).size(), 4u) << out;
    EXPECT_NE(last_info(out), "");
  }
}

// Plays `lines` in one session, waiting for the bestmove of each "go", then
// isready and quit. Returns the output; the engine must have answered
// readyok and ended with status 0 (which a sanitizer's report spoils).
std::string survive(const std::vector<std::string> &lines) {
  Session s;
  for (const std::string &line : lines) {
    s.send(line);
    if (line.rfind("go ", 0) == 0) {
      EXPECT_TRUE(s.wait_for("bestmove ", 60000)) << s.output;
      s.wait_for("\n");
    }
  }
  s.send("isready");
  EXPECT_TRUE(s.wait_for("readyok", 30000)) << s.output;
  s.send("quit");
  EXPECT_EQ(s.wait_exit(30000), 0) << s.output;
  return s.output;
}

TEST(Tablebase, NoSequenceOfPathsTakesTheEngineDown) {
  const std::string none = temp_dir("vespin_tb"), incomplete = temp_dir("vespin_tb");
  write_file(incomplete + "/KQvK.rtbw", read_file(TABLES + "/KQvK.rtbw").substr(0, 100));
  const std::string sep = separator();
  struct Case {
    const char *label;
    std::vector<std::string> paths;
    bool tables;
  };
  const Case cases[] = {
      {"a wrong path, then the right one", {"/nonexistent", TABLES}, true},
      {"a folder without tables twice", {none, none}, false},
      {"tables, unloaded, tables", {TABLES, "<empty>", TABLES}, true},
      {"tables, an empty value, tables", {TABLES, "", TABLES}, true},
      {"an incomplete file, then tables", {incomplete, TABLES}, true},
      {"tables, then unloaded", {TABLES, "<empty>"}, false},
      {"unloaded before anything, then a folder without tables", {"<empty>", none}, false},
      {"the same tables twice", {TABLES, TABLES}, true},
      {"a trailing separator", {TABLES + sep}, true},
      {"a separator alone", {sep}, false},
      {"leading and doubled separators", {sep + TABLES + sep + sep + none + sep}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> lines;
    for (const std::string &p : c.paths) lines.push_back("setoption name SyzygyPath value " + p);
    lines.push_back("position fen 8/8/8/4k3/8/8/8/K6Q w - - 0 1");
    lines.push_back("go depth 6");
    const std::string out = survive(lines);
    const std::string hits = word_after(last_info(out), "tbhits");
    if (c.tables) EXPECT_NE(hits, "0") << out;
    else EXPECT_TRUE(hits == "" || hits == "0") << out;
  }
}

TEST(Tablebase, DamagedTablesAreLeftOutOnceAndTheSearchGoesOn) {
  // Both files of two tables damaged alike, and probed at the root and
  // after a promotion: the engine says once what it left out, searches on
  // without it, and lives. A table that is wrong only in places far from
  // the probed positions may go unnoticed.
  std::mt19937 random(24);
  auto garbage = [&](std::string bytes, size_t from) {
    for (size_t i = from; i < bytes.size(); ++i) bytes[i] = static_cast<char>(random());
    return bytes;
  };
  struct Damage {
    const char *label;
    std::function<std::string(const std::string &table, const std::string &bytes)> make;
    bool noticed;
  };
  const Damage damages[] = {
      {"zeroed body", [](const std::string &, std::string b) { return b.replace(16, b.size() - 16, b.size() - 16, '\0'); },
       true},
      {"garbage body", [&](const std::string &, const std::string &b) { return garbage(b, 16); }, true},
      {"garbage over the second half", [&](const std::string &, const std::string &b) { return garbage(b, b.size() / 2); },
       false},
      {"truncated", [](const std::string &, const std::string &b) { return b.substr(0, 100); }, true},
      // Of a length the loader takes for a whole table.
      {"truncated to whole blocks", [](const std::string &, const std::string &b) { return b.substr(0, 16 + (b.size() - 16) / 128 * 64); },
       true},
      {"another table under its name",
       [](const std::string &table, const std::string &) {
         return read_file(TABLES + "/" + (table.rfind("KQvKR", 0) == 0 ? "KRvKB" : "KRvK") + table.substr(table.find('.')));
       },
       true},
  };
  const char *const fens[] = {
      "8/8/8/4k3/8/8/8/K6Q w - - 0 1",
      "8/8/1r6/3k4/8/8/8/K5Q1 w - - 0 1",
      "8/4P3/8/8/8/2k5/8/K7 w - - 0 1",
      "8/1P6/8/8/8/2kr4/8/K7 w - - 0 1",
  };
  for (const Damage &d : damages) {
    const std::string dir = temp_dir("vespin_tb");
    for (const char *t : {"KBvK", "KNvK", "KPvK", "KQvK", "KQvKR", "KRvK", "KRvKB"})
      for (const char *suffix : {".rtbw", ".rtbz"}) {
        const std::string name = std::string(t) + suffix, bytes = read_file(TABLES + "/" + name);
        const bool damaged = name.rfind("KQvK.", 0) == 0 || name.rfind("KQvKR.", 0) == 0;
        write_file(dir + "/" + name, damaged ? d.make(name, bytes) : bytes);
      }
    for (const char *fen : fens) {
      SCOPED_TRACE(std::string(d.label) + ": " + fen);
      const std::string out = survive({"setoption name SyzygyPath value " + dir, std::string("position fen ") + fen,
                                       "go depth 10", "go depth 10"});
      std::vector<std::string> told;
      for (size_t at = out.find("info string "); at != std::string::npos; at = out.find("info string ", at + 1)) {
        const std::string line = out.substr(at, out.find('\n', at) - at);
        if (line.find("damaged tablebase file") == std::string::npos && line.find("Incomplete") == std::string::npos)
          continue;
        EXPECT_EQ(std::find(told.begin(), told.end(), line), told.end()) << "told twice: " << line;
        told.push_back(line);
      }
      if (d.noticed) EXPECT_FALSE(told.empty()) << out;
      EXPECT_TRUE(is_legal(std::string("fen ") + fen, last_bestmove(out))) << out;
    }
  }
}

TEST(Tablebase, MiddleGameSearchIsUnchangedByTables) {
  // Never probed there: the same nodes and lines, with only "tbhits 0" added
  // while a path is set, and nothing at all once it is unloaded again.
  const std::string search = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6\ngo depth 11\n";
  auto masked = [](const std::string &out) {
    return std::regex_replace(without_times(out), std::regex("info string [^\n]*\n"), "");
  };
  const std::string plain = run_engine(search);
  ASSERT_EQ(plain.find("tbhits"), std::string::npos);
  const std::string with_tables = run_engine("setoption name SyzygyPath value " + TABLES + "\n" + search);
  EXPECT_EQ(std::regex_replace(masked(with_tables), std::regex(" tbhits 0"), ""), masked(plain));
  EXPECT_NE(with_tables.find(" nps "), std::string::npos);
  EXPECT_NE(with_tables.find(" tbhits 0 score "), std::string::npos);
  const std::string unloaded = run_engine("setoption name SyzygyPath value " + TABLES +
                                          "\nsetoption name SyzygyPath value <empty>\n" + search);
  EXPECT_NE(unloaded.find("info string Syzygy tables unloaded\n"), std::string::npos);
  EXPECT_EQ(masked(unloaded), masked(plain));
}

#else

TEST(Tablebase, OptionsAbsentWithoutTheLibrary) {
  const std::string out = run_engine("setoption name SyzygyPath value " + TABLES + "\nuci\n");
  EXPECT_NE(out.find("info string no such option: SyzygyPath"), std::string::npos);
  EXPECT_EQ(out.find("option name Syzygy"), std::string::npos);
}

#endif

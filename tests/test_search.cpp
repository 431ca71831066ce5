// The node searches: forced mates found with the right distance and first
// move, terminal positions scored by every routine of both colours, the draw
// rules, the pruning thresholds near the horizon, the exclusion searches,
// and whole searches that must repeat exactly.
#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "search/colour_sets.h"
#include "search/search.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- Whole searches through the real binary ---------------------------------

struct SearchResult {
  std::string bestmove;
  std::string score; // "cp 12", "mate 3", ...
  std::string nodes;
};

// One result per "bestmove" line, with the score and node count of the last
// info line before it.
std::vector<SearchResult> parse_searches(const std::string &out) {
  std::vector<SearchResult> results;
  SearchResult cur;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string w;
    words >> w;
    if (w == "bestmove") {
      words >> cur.bestmove;
      results.push_back(cur);
      cur = SearchResult{};
    } else if (w == "info" && line.find(" score ") != std::string::npos) {
      std::string kind, value;
      while (words >> w) {
        if (w == "score") {
          words >> kind >> value;
          cur.score = kind + " " + value;
        } else if (w == "nodes") {
          words >> cur.nodes;
        }
      }
    }
  }
  return results;
}

struct MateCase {
  const char *fen;
  int depth;
  const char *score;
  std::set<std::string> first_moves; // every move that mates in the given number
};

// Mates in 1 to 4 for both colours; the move sets were checked with an
// independent engine.
const MateCase MATES[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 4, "mate 1", {"d1d8"}},
    {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 4, "mate 1", {"d8d1"}},
    {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", 6, "mate 2", {"d5f6"}},
    {"r1bq2r1/b4pk1/p1pp1p2/1p2pP2/1P2P1PB/3P4/1PPQ2P1/R3K2R w - - 0 1", 6, "mate 2", {"d2h6"}},
    {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", 6, "mate 2", {"g2g1"}},
    {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 8, "mate 3", {"f6a6"}},
    // Quiet mates need more depth: shallow nodes of the defender stand on
    // their static evaluation unless in check.
    {"2k5/8/8/3K4/8/8/8/7R w - - 0 1", 12, "mate 3", {"d5c6"}},
    {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 8, "mate 3", {"f8c5"}},
    {"6k1/5p1p/6p1/8/8/1Q6/5PPP/4R1K1 w - - 0 1", 10, "mate 4", {"b3c3", "b3b2", "e1e7"}},
    {"4r1k1/5ppp/1q6/8/8/6P1/5P1P/6K1 b - - 0 1", 10, "mate 4", {"b6c6", "b6b7", "e8e2"}},
};

// One engine per search: lines sent while a search runs are not queued.
TEST(SearchMates, FindsForcedMatesWithDistanceAndFirstMove) {
  for (const MateCase &c : MATES) {
    SCOPED_TRACE(c.fen);
    const std::string out =
        run_engine(std::string("position fen ") + c.fen + "\ngo depth " + std::to_string(c.depth) + "\n");
    const std::vector<SearchResult> got = parse_searches(out);
    ASSERT_EQ(got.size(), 1u) << out;
    EXPECT_EQ(got[0].score, c.score);
    EXPECT_TRUE(c.first_moves.count(got[0].bestmove)) << "bestmove " << got[0].bestmove;
  }
}

TEST(Bench, NodeCountIsDeterministicAndEveryPositionAnswers) {
  auto run = [] { return run_engine("bench 4\n", "", 120); };
  const std::string a = run(), b = run();
  auto summary = [](const std::string &out) {
    const size_t at = out.rfind(" nodes ");
    EXPECT_NE(at, std::string::npos);
    const size_t start = out.rfind('\n', at);
    return out.substr(start + 1, at - start - 1);
  };
  EXPECT_EQ(summary(a), summary(b));
  EXPECT_GT(std::stoull(summary(a)), 0u);
  EXPECT_GE(parse_searches(a).size(), 40u);
  EXPECT_NE(a.find(" nps\n"), std::string::npos);
}

// ---- In-process node searches --------------------------------------------

// Puts a position at the search root (record 1) the way the driver does,
// with the game's keys as repetition history and the root evaluated.
void set_root(const std::string &fen, const std::string &moves = "") {
  init_engine_tables();
  new_game(w);
  position_command(w, ("fen " + fen + (moves.empty() ? "" : " moves " + moves)).c_str());
  w.rep_count = -1;
  for (PlyState *p = w.ply_stack; p <= w.cur_ply; ++p) w.rep_history[++w.rep_count] = p->key;
  const PlyState root = *w.cur_ply;
  std::memset(static_cast<void *>(w.ply_stack), 0, sizeof w.ply_stack);
  w.ply_stack[1] = root;
  w.cur_ply = w.ply_stack + 1;
  no_time_limit = true;
  evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, 0);
}

struct TerminalCase {
  const char *fen;
  bool mated; // else stalemated
};

// White and black each mated and stalemated, without pieces to pass with.
const TerminalCase TERMINALS[] = {
    {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", true},
    {"8/8/8/8/8/6k1/6q1/7K w - - 0 1", true},
    {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false},
    {"8/8/8/8/8/6k1/5q2/7K w - - 0 1", false},
};

template <Colour Us> void expect_terminal(bool mated) {
  const int se = w.cur_ply->static_eval;
  if (mated) {
    // Mated at the root: the score of being mated zero plies down.
    EXPECT_EQ(pv_search<Us>(w, -MATE, MATE, 6, true), -MATE);
    EXPECT_EQ(cut_search_in_check<Us>(w, 0, 10), -MATE);
    EXPECT_EQ(all_search_in_check<Us>(w, 0, 10), -MATE);
    EXPECT_EQ(shallow_search_in_check<Us>(w, 0, 4), -MATE);
    EXPECT_EQ(exclusion_search_in_check<Us>(w, 0, 12, make_move_word(A1, A2)), -MATE);
  } else {
    // A bound at the static evaluation keeps every shortcut out of the way.
    EXPECT_EQ(pv_search<Us>(w, -MATE, MATE, 6, false), 0);
    EXPECT_EQ(cut_search<Us>(w, se, 10), 0);
    EXPECT_EQ(all_search<Us>(w, se, 10), 0);
    EXPECT_EQ(shallow_search<Us>(w, se, 4), 0);
  }
}

TEST(SearchNodes, MateAndStalemateScoresForBothColours) {
  for (const TerminalCase &c : TERMINALS) {
    SCOPED_TRACE(c.fen);
    set_root(c.fen);
    with_side_to_move(w, [&]<Colour Us> { expect_terminal<Us>(c.mated); });
  }
}

TEST(SearchNodes, FiftyMoveRuleDrawsAWonPosition) {
  // No capture or pawn move is left, so every child reaches the 100th ply.
  set_root("7k/8/8/8/8/8/8/KQ6 w - - 99 80");
  EXPECT_EQ(pv_search<WHITE>(w, -MATE, MATE, 4, false), 0);
  set_root("7k/8/8/8/8/8/8/KQ6 w - - 0 80");
  EXPECT_GT(pv_search<WHITE>(w, -MATE, MATE, 4, false), 500);
}

TEST(SearchNodes, RepetitionRescuesTheLosingSide) {
  // Black, a queen down, can go back to the position four plies earlier.
  const std::string fen = "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  set_root(fen, "g1f3 g8f6 f3g1");
  EXPECT_EQ(pv_search<BLACK>(w, -MATE, MATE, 4, false), 0);
  // The same position without that history is simply lost.
  set_root("rnb1kb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 3 2");
  EXPECT_LT(pv_search<BLACK>(w, -MATE, MATE, 4, false), -500);
}

TEST(SearchNodes, ShallowRazorComesBeforeTheTableProbe) {
  set_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  const int se = w.cur_ply->static_eval;
  const uint64_t key = w.cur_ply->key;
  tt_store_lower(static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32), 0, 20, 20000);
  EXPECT_EQ(shallow_search<WHITE>(w, se + 1126, 4), se + 1125);
  EXPECT_EQ(shallow_search<WHITE>(w, se + 1125, 4), 20000);
}

TEST(SearchNodes, ShallowStaticCutoffMargin) {
  // At depth 4 the margin is 10 x 4 + 70.
  set_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  const int se = w.cur_ply->static_eval;
  EXPECT_EQ(shallow_search<WHITE>(w, se - 110, 4), se);
}

TEST(SearchNodes, ExcludingTheOnlyMoveMakesItSingular) {
  // Not in check: Kxb2 is the only legal move.
  set_root("k7/8/8/8/8/8/1r6/K7 w - - 0 1");
  EXPECT_EQ(exclusion_search<WHITE>(w, -50, 12, make_move_word(A1, B2)), -51);
  // In check: Kb1 is the only evasion; the mirrored case for black.
  set_root("k7/R7/1K6/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(exclusion_search_in_check<BLACK>(w, 0, 12, make_move_word(A8, B8)), -MATE);
}

TEST(SearchNodes, ExclusionResultsLiveUnderTheirOwnKey) {
  set_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  const Move excluded = make_move_word(F1, B5);
  exclusion_search<WHITE>(w, w.cur_ply->static_eval + 300, 12, excluded);
  auto stored_under = [](uint64_t key) {
    const TTSlot *b = tt_bucket(key);
    for (int k = 0; k < 4; ++k)
      if (b[k].load().key_high == static_cast<uint32_t>(key >> 32) && (b[k].load().lower_depth || b[k].load().upper_depth)) return true;
    return false;
  };
  EXPECT_TRUE(stored_under(exclusion_key<WHITE>(w, excluded)));
  EXPECT_FALSE(stored_under(w.cur_ply->key));
  EXPECT_NE(exclusion_key<WHITE>(w, excluded), exclusion_key<WHITE>(w, make_move_word(F1, C4)));
}

// A PV node extends a passed pawn's step to the 6th or 7th rank by two
// half-plies and a promotion only by one: the deepest entry stored for the
// child position shows the depth it was searched at.
TEST(SearchNodes, PassedPawnExtensionStopsShortOfPromotion) {
  struct Case {
    const char *fen;
    Move move;
    int child_depth;
  };
  const Case cases[] = {
      {"8/8/4P3/8/8/8/k7/4K3 w - - 0 1", make_move_word(E6, E7), 6},
      {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", make_move_word(E7, E8, MOVE_PROMOTE_QUEEN), 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fen);
    set_root(c.fen);
    pv_search<WHITE>(w, -MATE, MATE, 6, false);
    make_move<WHITE>(w, c.move);
    const uint64_t key = w.cur_ply->key;
    unmake_move<WHITE>(w, c.move);
    int deepest = 0;
    const TTSlot *b = tt_bucket(key);
    for (int k = 0; k < 4; ++k)
      if (b[k].load().key_high == static_cast<uint32_t>(key >> 32))
        deepest = std::max({deepest, int(b[k].load().lower_depth), int(b[k].load().upper_depth)});
    EXPECT_EQ(deepest, c.child_depth);
  }
}

TEST(SearchNodes, StoredCastlingIsNotPlayedOutOfCheck) {
  // The rook on e8 checks; a stored castling word would be made first and,
  // the bound being low, cut off at once (making a move writes it into the
  // next record).
  set_root("4r1k1/8/8/8/8/8/8/4K2R w K - 0 1");
  const Move castle = make_move_word(E1, G1, MOVE_CASTLE);
  const uint64_t key = w.cur_ply->key;
  for (int depth : {4, 10}) {
    SCOPED_TRACE(depth);
    tt_clear();
    tt_store_lower(static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32), castle, 1, -20000);
    if (depth <= 7) shallow_search_in_check<WHITE>(w, -10000, depth);
    else cut_search_in_check<WHITE>(w, -10000, depth);
    EXPECT_NE(w.cur_ply[1].last_move, castle);
    EXPECT_NE(w.cur_ply[1].last_move, 0);
  }
}

// ---- Whole searches in process -----------------------------------------------

void command(const std::string &line) {
  std::string copy = line;
  dispatch_command(copy.data());
}

struct Outcome {
  uint64_t nodes;
  uint32_t move;
  int score;
  bool operator==(const Outcome &) const = default;
};

Outcome search(const std::string &fen, int depth) {
  command("position fen " + fen);
  command("go depth " + std::to_string(depth));
  return {w.white_nodes + w.black_nodes + w.null_nodes, w.best_move, w.best_score};
}

TEST(SearchDeterminism, RepeatsExactlyAfterNewGame) {
  init_engine_tables();
  const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  command("ucinewgame");
  const Outcome first = search(kiwipete, 9);
  // Leave history, killers, tables and caches dirty with another game.
  command("ucinewgame");
  search("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 8);
  command("ucinewgame");
  const Outcome again = search(kiwipete, 9);
  EXPECT_GT(first.nodes, 0u);
  EXPECT_EQ(first, again);
}

TEST(SearchLegality, BestMovesAreLegal) {
  const char *fens[] = {
      "rnbqk1nr/pppp1ppp/8/4p3/1b1P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 3",  // in check
      "r1bqk2r/pppp1Bpp/2n2n2/2b1p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 0 5", // in check
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",   // promotions
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",     // en passant
      "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",                               // castling
      "8/8/8/8/5kp1/P7/8/1K1N4 w - - 0 1",
      "7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", // most moves stalemate
  };
  init_engine_tables();
  for (const char *fen : fens) {
    SCOPED_TRACE(fen);
    command("ucinewgame");
    const Outcome got = search(fen, 7);
    ASSERT_NE(got.move, 0u);
    const std::string text = move_text(got.move);
    new_game(w);
    position_command(w, (std::string("fen ") + fen + " moves " + text).c_str());
    // Illegal or unreadable moves are skipped by the move list reader.
    EXPECT_EQ(w.cur_ply, w.ply_stack + 1) << "bestmove " << text;
  }
}

// A search ended inside its first root move (a spent clock, the node limit
// or a "stop" seen at the first poll) still answers with a legal move: a GUI
// takes "bestmove NULL" in a position with moves for a forfeit.
TEST(SearchLegality, AnAnswerWhenEndedInsideTheFirstRootMove) {
  init_engine_tables();
  for (const char *lines : {"1", "3"}) {
    SCOPED_TRACE(std::string("MultiPV ") + lines);
    command(std::string("setoption name MultiPV value ") + lines);
    command("ucinewgame");
    command("position startpos moves g1f3");
    // With every quiet move a gainer, quiescence follows quiet moves far below
    // the first root move, past the first poll at the 1024th white move.
    std::fill(std::begin(w.gain_table), std::end(w.gain_table), int16_t{1000});
    command("go nodes 1");
    EXPECT_GE(w.white_nodes, 1024u);
    ASSERT_NE(w.best_move, 0u);
    const std::string text = move_text(w.best_move);
    command("position startpos moves g1f3 " + text);
    EXPECT_EQ(w.cur_ply, w.ply_stack + 2) << "bestmove " << text;
  }
  command("setoption name MultiPV value 1");
  command("ucinewgame");
}

// Black mates in ten here, first seen in an iteration that searches an
// aspiration window (depth 7): it fails high again and again as the window
// widens towards the mate. Stopped in the middle of that (these node counts,
// from a fresh table), the answer's score must still be one the position
// can have.
TEST(SearchLegality, AStopWhileTheWindowWidensReportsAPossibleScore) {
  init_engine_tables();
  for (const int nodes : {920000, 960000, 1000000, 1040000}) {
    SCOPED_TRACE(nodes);
    command("ucinewgame");
    command("position fen 8/8/2kp1p2/2p5/4P1R1/4n2K/8/3r4 b - - 2 81");
    command("go nodes " + std::to_string(nodes));
    EXPECT_LE(w.best_score, MATE);
    EXPECT_GE(w.best_score, -MATE_BOUND); // black is not the side mated
    if (w.best_score > MATE_BOUND) EXPECT_LE(w.best_score, MATE + 1 - 2 * 10); // no mate in fewer than ten
  }
  command("ucinewgame");
}

// A helper searches from copy_root's copy: it must count the same move
// paths as the main worker, castling (standard and Chess960) included.
TEST(SearchThreads, HelperRootIsTheMainPositionWithItsCastlingGeometry) {
  init_engine_tables();
  Worker *helper = new_worker();
  struct Case {
    bool chess960;
    const char *position;
  };
  const Case cases[] = {
      {false, "fen r3k2r/pppq1ppp/2n2n2/3pp3/3PP3/2N2N2/PPPQ1PPP/R3K2R w KQkq - 0 1 moves e1g1"},
      {true, "fen 2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/2R1K1R1 w GCgc - 0 1"},
      {true, "fen brkqnnrb/pppppppp/8/8/8/8/PPPPPPPP/BRKQNNRB w GBgb - 0 1 moves d2d4 d7d5 d1d3 d8d6"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.position);
    chess960 = c.chess960;
    position_command(w, c.position);
    copy_root(*helper, w);
    EXPECT_EQ(helper->cur_ply->key, w.cur_ply->key);
    EXPECT_EQ(perft(*helper, 3), perft(w, 3));
  }
  chess960 = false;
  delete_worker(helper);
}

} // namespace

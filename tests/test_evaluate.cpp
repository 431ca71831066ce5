// The evaluation frame, piece terms and passed-pawn terms: exact values of
// the documented examples (full, lazy and cached paths, scalings, passers),
// and two cross-checks over random game positions: a position and its
// colour-flipped twin evaluate the same, and the full evaluation's attack
// sets agree with the attack pass.
#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "eval/eval_terms.h"
#include "movegen/movegen.h"
#include "tests/position_fixture.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

void set_fen(const std::string &fen) {
  init_engine_tables();
  position_command(w, ("fen " + fen).c_str());
}

void set_startpos_moves(const std::string &moves) {
  init_engine_tables();
  position_command(w, ("startpos moves " + moves).c_str());
}

// Full evaluation of the current position, bypassing the cache.
void evaluate_fresh() {
  eval_cache_clear(w);
  evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, NO_MOVE);
}

using fixture::mirror_fen;

Bitboard flip(Bitboard b) { return __builtin_bswap64(b); }

// ---- The frame ------------------------------------------------------------

TEST(Evaluate, InitialPositionIsBalancedAndAttacksRanksTwoAndThree) {
  set_startpos_moves("");
  evaluate_fresh();
  EXPECT_EQ(w.cur_ply->static_eval, 0);
  EXPECT_EQ(w.cur_ply->positional_eval, 0);
  EXPECT_EQ(w.cur_ply->lazy_evals, 0);
  EXPECT_EQ(w.cur_ply->white_attacks, RANK_2 | RANK_3 | 0x7Eull);
  EXPECT_EQ(w.cur_ply->black_attacks, flip(RANK_2 | RANK_3 | 0x7Eull));
  EXPECT_EQ(w.cur_ply->white_king_checkers | w.cur_ply->black_king_checkers, 0u);
  EXPECT_EQ(w.cur_ply->xray_white_king | w.cur_ply->xray_black_king, 0u);
}

TEST(Evaluate, AfterE4FullLazyAndCachedPaths) {
  const Move e2e4 = make_move_word(E2, E4);
  set_startpos_moves("e2e4");
  ASSERT_EQ(w.cur_ply, w.ply_stack + 1);
  PlyState &parent = w.ply_stack[0];

  // White gains: pawn square (2, 1); f1 bishop's forward mobility e2, d3,
  // c4, b5 (20, 20); d1 queen's e2-h5 (8, 8); g1 knight's e2 (6, 8); the
  // light pawn weight hems the f1 bishop (-3, -3) and, halved, the c8
  // bishop (+1, +1): (34, 35), blended at phase 32. The king shelters
  // (e1 40, e8 20) both give way to the castling squares' 15 and cancel.
  const int after_e4 = 34;
  eval_cache_clear(w);
  evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, e2e4);
  EXPECT_EQ(w.cur_ply->static_eval, -after_e4);
  EXPECT_EQ(w.cur_ply->positional_eval, after_e4);

  // Parent at 7 after two lazy plies: estimate 7 + 2 = 9, margin 32.
  parent.positional_eval = 7;
  parent.lazy_evals = 2;
  eval_cache_clear(w);
  evaluate(w, 100, 200, e2e4);
  EXPECT_EQ(w.cur_ply->static_eval, -9);
  EXPECT_EQ(w.cur_ply->positional_eval, 9);
  EXPECT_EQ(w.cur_ply->lazy_evals, 3);
  // Lazy exits cache nothing and still fill the attack sets.
  EXPECT_EQ(w.cur_ply->black_attacks, flip(RANK_2 | RANK_3 | 0x7Eull));

  // Above the window by more than the margin: lazy too.
  evaluate(w, -100, -50, e2e4);
  EXPECT_EQ(w.cur_ply->lazy_evals, 3);
  // Just inside the widened window: the full evaluation runs and caches.
  evaluate(w, 41, 50, e2e4); // 9 >= 41 - 32
  EXPECT_EQ(w.cur_ply->static_eval, -after_e4);
  EXPECT_EQ(w.cur_ply->lazy_evals, 0);
  evaluate(w, -10, 10, e2e4);
  EXPECT_EQ(w.cur_ply->static_eval, -after_e4);

  // The cache answers before the lazy test is tried.
  w.cur_ply->positional_eval = 999;
  w.cur_ply->lazy_evals = 5;
  evaluate(w, 100, 200, e2e4);
  EXPECT_EQ(w.cur_ply->static_eval, -after_e4);
  EXPECT_EQ(w.cur_ply->positional_eval, after_e4);
  EXPECT_EQ(w.cur_ply->lazy_evals, 0);
  parent.positional_eval = 0;
  parent.lazy_evals = 0;
}


// Without castling rights the kings keep their own shelters (e1 40 against
// e8 20), which costs white 20 of the gain above.
TEST(Evaluate, AfterE4WithoutCastlingRights) {
  set_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - - 0 1");
  eval_cache_clear(w);
  evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, 0);
  EXPECT_EQ(w.cur_ply->static_eval, -14);
  EXPECT_EQ(w.cur_ply->positional_eval, 14);
}

TEST(Evaluate, CacheWordHoldsSignedSixteenBitScore) {
  set_fen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  evaluate_fresh();
  const int v = w.cur_ply->static_eval;
  const uint64_t key = w.cur_ply->key;
  EXPECT_EQ(w.eval_cache[key & 0x7FFF], (key & ~0xFFFFull) | static_cast<uint16_t>(v));

  // A planted word is believed, negative values included.
  w.eval_cache[key & 0x7FFF] = (key & ~0xFFFFull) | static_cast<uint16_t>(-1234);
  w.cur_ply->lazy_evals = 3;
  evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, NO_MOVE);
  EXPECT_EQ(w.cur_ply->static_eval, -1234);
  const int value = w.cur_ply->static_eval - w.cur_ply->positional_eval; // white to move: x - (x - V)
  EXPECT_EQ(w.cur_ply->lazy_evals, 0);
  // A word whose upper key bits differ is a miss.
  w.eval_cache[key & 0x7FFF] = ((key ^ 0x10000) & ~0xFFFFull) | 55;
  evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, NO_MOVE);
  EXPECT_EQ(w.cur_ply->static_eval, v);
  EXPECT_EQ(w.cur_ply->static_eval - w.cur_ply->positional_eval, value);
}

TEST(Evaluate, TwoQueensUseFallbackMaterialAndKeepTheOutOfTableMark) {
  set_fen("4k3/8/8/8/8/8/8/QQ2K3 w - - 0 1");
  evaluate_fresh();
  EXPECT_EQ(w.cur_ply->static_eval - w.cur_ply->positional_eval, 1950);
  EXPECT_EQ(w.cur_ply->material_flags, 2);
  EXPECT_TRUE(w.cur_ply->material & MATERIAL_OUT_OF_TABLE);
}

TEST(Evaluate, FiftyMoveCounterFadesTheScore) {
  const std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - ";
  set_fen(fen + "0 10");
  evaluate_fresh();
  const int base = w.cur_ply->static_eval;
  ASSERT_NE(base, 0);
  struct Case {
    int fifty, expected;
  };
  // At 115 and more the factor would be negative; it stops at zero.
  for (Case c : {Case{50, base}, Case{51, base * 63 / 64}, Case{100, base * 14 / 64}, Case{114, 0}, Case{120, 0},
                 Case{255, 0}}) {
    set_fen(fen + std::to_string(c.fifty) + " 60");
    evaluate_fresh(); // the key ignores the counter, so the cache must not answer
    EXPECT_EQ(w.cur_ply->static_eval, c.expected) << "fifty " << c.fifty;
  }
}

TEST(Evaluate, BishopKnightMateDrivesTowardTheBishopsCorner) {
  set_fen("7k/8/8/8/8/8/8/K4BN1 w - - 0 1"); // f1: light bishop
  EXPECT_EQ(mate_corner_distance(w, H8), 14);
  EXPECT_EQ(mate_corner_distance(w, A8), 0);
  EXPECT_EQ(mate_corner_distance(w, H1), 0);
  EXPECT_EQ(mate_corner_distance(w, E4), 9);  // h1: three files and three ranks
  set_fen("7k/8/8/8/8/8/8/K3B1N1 w - - 0 1"); // e1: dark bishop
  EXPECT_EQ(mate_corner_distance(w, A8), 14);
  EXPECT_EQ(mate_corner_distance(w, H8), 0);
  EXPECT_EQ(mate_corner_distance(w, B2), 3);
}

TEST(Evaluate, LoneMinorDrawRules) {
  struct Case {
    const char *fen;
    bool draw;
  };
  const Case cases[] = {
      {"7k/8/8/8/8/8/7P/K4B2 w - - 0 1", true},       // light bishop, h-pawn, king in the h8 corner
      {"7k/8/8/8/8/8/7P/K3B3 w - - 0 1", false},      // dark bishop controls h8
      {"8/8/8/6k1/8/8/7P/K4B2 w - - 0 1", false},     // king not near h8
      {"6k1/8/8/8/8/8/6PP/K4B2 w - - 0 1", false},    // a g-pawn too
      {"7k/6p1/7p/7P/8/8/8/K4B2 w - - 0 1", false},   // h5 against h6 and g7: zugzwang wins
      {"7k/6p1/7p/8/7P/8/8/K4B2 w - - 0 1", true},    // the same with the pawn on h4
      {"k7/8/8/8/8/8/P7/K1B5 w - - 0 1", true},       // dark bishop, a-pawn, a8 corner
      {"k7/P7/8/8/8/8/8/K5N1 w - - 0 1", true},       // knight, pawn on a7
      {"7k/7P/8/8/8/8/8/K5N1 w - - 0 1", true},       // knight, pawn on h7
      {"7k/7P/8/8/8/8/7P/K5N1 w - - 0 1", false},     // two pawns
  };
  for (const Case &c : cases) {
    for (bool mirrored : {false, true}) {
      set_fen(mirrored ? mirror_fen(c.fen) : c.fen);
      evaluate_fresh();
      if (c.draw) EXPECT_EQ(w.cur_ply->static_eval, 0) << c.fen << (mirrored ? " mirrored" : "");
      else EXPECT_GT(w.cur_ply->static_eval, 0) << c.fen << (mirrored ? " mirrored" : ""); // the strong side moves
    }
  }
}

// ---- Piece terms and attack sets -------------------------------------------

TEST(PieceTerms, CheckAlongAFileRecordsCheckerAndTheSquaresBetween) {
  set_fen("4k3/8/8/8/8/8/8/4QK2 b - - 0 1");
  evaluate_fresh();
  EXPECT_EQ(w.cur_ply->black_king_checkers, square_bit[E1]);
  EXPECT_EQ(w.cur_ply->xray_black_king, FILE_E & ~(RANK_1 | RANK_8));
  EXPECT_EQ(w.cur_ply->white_king_checkers, 0u);
}

TEST(PieceTerms, PinnedAndDiscoveringPiecesAreXrayedWithTheirPinner) {
  // The black knight on c6 is pinned by the b5 bishop; the white d2 pawn
  // stands between the black queen on a5 and the white king.
  set_fen("4k3/8/2n5/qB6/8/8/3P4/4K3 w - - 0 1");
  evaluate_fresh();
  EXPECT_EQ(w.cur_ply->xray_black_king & square_bit[C6], square_bit[C6]);
  EXPECT_EQ(w.white_pinner[C6], B5);
  EXPECT_EQ(w.cur_ply->xray_white_king, square_bit[D2]);
  EXPECT_EQ(w.black_pinner[D2], A5);
}

TEST(PieceTerms, InitialPositionTermsCancel) {
  set_startpos_moves("");
  evaluate_fresh();
  PawnHashEntry *pawns = probe_pawn_hash(w);
  EXPECT_EQ(evaluate_pieces(w, 0, *pawns), 0);
}

// Small positions whose piece terms are summed by hand; the black king's
// shelter comes from the pawn entry and weighs in at n / 8 for the n white
// minors and rooks, as the attacker has no queen.
TEST(PieceTerms, HandSummedPositions) {
  struct Case {
    const char *fen;
    PackedScore expected; // without the black shelter term
  };
  const Case cases[] = {
      // Bishop a7 shut in by b6 and c7: mobility b8 (5, 5), dark pawn
      // weight of black halved (-2, -2), the trap twice (-80, -80).
      {"7k/B1p5/1p6/8/8/8/8/K7 w - - 0 1", pack(5 - 2 - 80, 5 - 2 - 80)},
      // Rook h1 behind its king on g1 and pawn h2: defends the king zone
      // (3, 1), one mobility square (2, 3), shut in by the pawn (-50, 0).
      {"7k/8/8/8/8/8/7P/6KR w - - 0 1", pack(3 + 2 - 50, 1 + 3)},
  };
  for (const Case &c : cases) {
    for (bool mirrored : {false, true}) {
      set_fen(mirrored ? mirror_fen(c.fen) : c.fen);
      evaluate_fresh();
      PawnHashEntry *pawns = probe_pawn_hash(w);
      const int shelter = opening_part(mirrored ? pawns->white_king_shelter : pawns->black_king_shelter);
      const PackedScore expected = c.expected + pack(shelter / 8, 0);
      const PackedScore v = evaluate_pieces(w, 0, *pawns);
      EXPECT_EQ(v, mirrored ? -expected : expected)
          << c.fen << (mirrored ? " mirrored" : "") << ": (" << opening_part(v) << ", " << endgame_part(v) << ")";
    }
  }
}

// ---- Passed pawns -----------------------------------------------------------

TEST(PassedPawns, PathTermsAndEndgameClasses) {
  struct Case {
    const char *fen;
    PackedScore expected;
  };
  const Case cases[] = {
      {"7k/8/4P3/8/8/8/8/K7 w - - 0 1", pack(31, 60)},                   // free, empty, safe path on e6
      {"4R3/8/4P2k/8/8/1r6/8/K7 w - - 0 1", pack(3, 30)},                // rook ending, own rook on e8
      {"7k/8/8/8/8/4P3/8/K7 w - - 0 1", 0},                              // the third rank earns nothing
      {"4k3/8/4P3/8/8/8/8/K7 w - - 0 1", pack(6, 10)},                   // the king ahead covers e7
      {"3q3k/4P3/8/8/8/8/8/K3Q3 w - - 0 1", pack(75, 110)},              // queen ending, e8 covered by black
  };
  for (const Case &c : cases) {
    for (bool mirrored : {false, true}) {
      set_fen(mirrored ? mirror_fen(c.fen) : c.fen);
      evaluate_fresh();
      PawnHashEntry *pawns = probe_pawn_hash(w);
      evaluate_pieces(w, 0, *pawns); // the passers read the finished attack sets
      PackedScore v = evaluate_passers(w, 0, *pawns, endgame_class(w.cur_ply->material_flags));
      EXPECT_EQ(v, mirrored ? -c.expected : c.expected)
          << c.fen << (mirrored ? " mirrored" : "") << ": (" << opening_part(v) << ", " << endgame_part(v) << ")";
    }
  }
}

// ---- Cross-checks over random game positions ------------------------------

struct Snapshot {
  PieceCode squares[64];
  uint8_t stm, castling, ep, fifty;
};

Snapshot take_snapshot() {
  Snapshot s;
  std::memcpy(s.squares, w.board, sizeof w.board);
  s.stm = w.side_to_move;
  s.castling = w.cur_ply->castling;
  s.ep = w.cur_ply->ep_square;
  s.fifty = w.cur_ply->fifty_count;
  return s;
}

// The twin: every piece on the mirrored square in the other colour. A
// bishop changes its square colour with the mirror.
Snapshot mirrored(const Snapshot &s) {
  Snapshot m{};
  for (int sq = 0; sq < 64; ++sq) {
    PieceCode p = s.squares[sq];
    if (p) {
      p ^= 8;
      if ((p & 7) == W_LIGHT_BISHOP || (p & 7) == W_DARK_BISHOP) p ^= 1;
    }
    m.squares[sq ^ 56] = p;
  }
  m.stm = !s.stm;
  m.castling = static_cast<uint8_t>(((s.castling & 3) << 2) | (s.castling >> 2));
  m.ep = s.ep ? static_cast<uint8_t>(s.ep ^ 56) : 0;
  m.fifty = s.fifty;
  return m;
}

void load(const Snapshot &s) {
  std::memset(w.ply_stack, 0, sizeof w.ply_stack);
  w.cur_ply = w.ply_stack;
  std::memcpy(w.board, s.squares, sizeof w.board);
  w.side_to_move = s.stm;
  w.cur_ply->castling = s.castling;
  w.cur_ply->ep_square = s.ep;
  w.cur_ply->fifty_count = s.fifty;
  eval_cache_clear(w);
  setup_position(w);
}

// Random legal walks from a few varied positions; every position on the
// way is recorded.
std::vector<Snapshot> random_positions() {
  const char *starts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      "2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "6k1/5ppp/8/8/8/8/1B3PPP/3N2K1 w - - 0 1",
  };
  std::mt19937 rng(20240611);
  std::vector<Snapshot> out;
  for (const char *fen : starts) {
    set_fen(fen);
    for (int ply = 0; ply < 60; ++ply) {
      out.push_back(take_snapshot());
      MoveList list;
      uint32_t *end = gen_captures(w, list, ~Bitboard{0});
      end = gen_quiet(w, end);
      std::vector<Move> moves(list, end);
      std::shuffle(moves.begin(), moves.end(), rng);
      bool moved = false;
      for (Move m : moves) {
        m &= MOVE_BITS;
        const bool white = w.side_to_move;
        white ? make_move_white(w, m) : make_move_black(w, m);
        evaluate(w, -EVAL_WIDEST, EVAL_WIDEST, m);
        const bool illegal = white ? (w.cur_ply->black_attacks & square_bit[w.white_king_square])
                                   : (w.cur_ply->white_attacks & square_bit[w.black_king_square]);
        if (!illegal) {
          moved = true;
          break;
        }
        white ? unmake_move_white(w, m) : unmake_move_black(w, m);
      }
      if (!moved || w.cur_ply - w.ply_stack > 200) break;
    }
  }
  return out;
}

const std::vector<Snapshot> &positions() {
  init_engine_tables();
  static const std::vector<Snapshot> all = random_positions();
  return all;
}

// Colour symmetry holds everywhere but for the two-knights rule of the
// material table (a white pair of knights against pawns keeps 3 tenths, a
// black pair nothing); the walks' material never gets there.
TEST(EvaluateCrossCheck, MirroredPositionsEvaluateTheSame) {
  int compared = 0;
  for (const Snapshot &s : positions()) {
    load(s);
    const PlyState a = *w.cur_ply;
    load(mirrored(s));
    const PlyState &b = *w.cur_ply;
    SCOPED_TRACE(compared);
    EXPECT_EQ(a.static_eval, b.static_eval);
    EXPECT_EQ(a.positional_eval, -b.positional_eval);
    EXPECT_EQ(a.white_attacks, flip(b.black_attacks));
    EXPECT_EQ(a.black_attacks, flip(b.white_attacks));
    EXPECT_EQ(a.white_king_checkers, flip(b.black_king_checkers));
    EXPECT_EQ(a.xray_black_king, flip(b.xray_white_king));
    EXPECT_EQ(a.xray_white_king, flip(b.xray_black_king));
    ++compared;
  }
  EXPECT_GT(compared, 200);
}

// The cheap paths run the attack pass instead; it must build the same sets.
// The x-rays differ only for a slider that gives check.
TEST(EvaluateCrossCheck, AttackPassAgreesWithTheFullEvaluation) {
  for (const Snapshot &s : positions()) {
    load(s);
    const PlyState full = *w.cur_ply;
    attack_pass(w);
    EXPECT_EQ(w.cur_ply->white_attacks, full.white_attacks);
    EXPECT_EQ(w.cur_ply->black_attacks, full.black_attacks);
    EXPECT_EQ(w.cur_ply->white_king_checkers, full.white_king_checkers);
    EXPECT_EQ(w.cur_ply->black_king_checkers, full.black_king_checkers);
    if (!full.white_king_checkers && !full.black_king_checkers) {
      EXPECT_EQ(w.cur_ply->xray_white_king, full.xray_white_king);
      EXPECT_EQ(w.cur_ply->xray_black_king, full.xray_black_king);
    }
  }
}

// ---- The command ----------------------------------------------------------

TEST(EvalCommand, PrintsTheSideToMovesScore) {
  // Nothing to evaluate without a king.
  EXPECT_EQ(run_engine("position fen 8/8/8/8/8/8/8/K7 w - - 0 1\neval\nquit\n").find("eval"), std::string::npos);
  EXPECT_NE(run_engine("position startpos\neval\nquit\n").find("eval 0\n"), std::string::npos);
  set_startpos_moves("e2e4");
  evaluate_fresh();
  const std::string expected = "eval " + std::to_string(w.cur_ply->static_eval) + "\n";
  EXPECT_NE(run_engine("position startpos moves e2e4\neval\nquit\n").find(expected), std::string::npos);
}

} // namespace
